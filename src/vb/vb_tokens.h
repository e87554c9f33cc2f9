// Tokens of the VB-like language and the texts that messages use for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/token_table.h"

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

using TQOBVbTokenDescription = TQOBTokenDescription;

const TQOBVbTokenDescription& VbTokenDescription(TQOBVbToken AToken) noexcept;

// The keyword token whose text equals AText ignoring ASCII letter case;
// ptIdentifier when AText is no keyword.
TQOBVbToken VbKeywordToken(std::u16string_view AText) noexcept;

// A set of token kinds, for the parser's expectations.
using TQOBVbTokenSet = TQOBTokenSet<TQOBVbToken>;

}  // namespace qob
