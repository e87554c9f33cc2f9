// Tokens of the VB-like language and the texts that messages use for them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qob {

enum class TQOBVbToken : uint8_t {
  ptIdentifier,
  ptCString,
  ptCInteger,
  ptCFloat,
  ptCDate,
  ptImp,
  ptEqv,
  ptXor,
  ptOr,
  ptAnd,
  ptNot,
  ptTypeOf,
  ptIs,
  ptGreater,
  ptGreaterEqual,
  ptLess,
  ptLessEqual,
  ptEqual,
  ptAssignment,  // never scanned: "=" is always ptEqual
  ptNotEqual,
  ptStrConcat,
  ptPlus,
  ptMinus,
  ptMultiply,
  ptDivide,
  ptIntDivide,
  ptMod,
  ptExp,
  ptOpenRound,
  ptCloseRound,
  ptComma,
  ptColon,
  ptDot,
  ptTrue,
  ptFalse,
  ptNothing,
  ptEmpty,
  ptNull,
  ptDim,
  ptSet,
  ptRedim,
  ptPreserve,
  ptFor,
  ptTo,
  ptStep,
  ptNext,
  ptIf,
  ptThen,
  ptElse,
  ptElseIf,
  ptEnd,
  ptDo,
  ptLoop,
  ptWhile,
  ptUntil,
  ptFunction,
  ptSub,
  ptByRef,
  ptByVal,
  ptErase,
  ptCall,
  prSelect,
  ptCase,
  ptExit,
  ptTry,
  ptCatch,
  ptAs,
  ptFinally,
  ptThrow,
  ptReturn,
  ptNew,
  ptComment,
  ptHiddenEOl,  // a line continuation; never reaches the parser
  ptEOl,
  ptEOf,
};

inline constexpr int kVbTokenCount = static_cast<int>(TQOBVbToken::ptEOf) + 1;

struct TQOBVbTokenDescription {
  const char16_t* S;  // the text used in messages; for keywords the keyword itself
  bool IsKeyword;
};

const TQOBVbTokenDescription& VbTokenDescription(TQOBVbToken AToken) noexcept;

// The keyword token whose text equals AText ignoring ASCII letter case;
// ptIdentifier when AText is no keyword.
TQOBVbToken VbKeywordToken(std::u16string_view AText) noexcept;

// A set of token kinds, for the parser's expectations.
class TQOBVbTokenSet {
 public:
  constexpr TQOBVbTokenSet() = default;
  constexpr TQOBVbTokenSet(std::initializer_list<TQOBVbToken> ATokens) {
    for (TQOBVbToken t : ATokens) FBits[Word(t)] |= Bit(t);
  }
  constexpr bool Contains(TQOBVbToken AToken) const {
    return (FBits[Word(AToken)] & Bit(AToken)) != 0;
  }
  constexpr TQOBVbTokenSet operator+(TQOBVbTokenSet AOther) const {
    TQOBVbTokenSet s;
    s.FBits[0] = FBits[0] | AOther.FBits[0];
    s.FBits[1] = FBits[1] | AOther.FBits[1];
    return s;
  }
  constexpr TQOBVbTokenSet operator-(TQOBVbTokenSet AOther) const {
    TQOBVbTokenSet s;
    s.FBits[0] = FBits[0] & ~AOther.FBits[0];
    s.FBits[1] = FBits[1] & ~AOther.FBits[1];
    return s;
  }

 private:
  static constexpr int Word(TQOBVbToken t) { return static_cast<int>(t) / 64; }
  static constexpr uint64_t Bit(TQOBVbToken t) { return uint64_t{1} << (static_cast<int>(t) % 64); }
  uint64_t FBits[2] = {0, 0};
};

}  // namespace qob
