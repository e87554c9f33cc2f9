// Tokens of the Pascal-like language and the texts that messages use for them.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/token_table.h"
#include "ole/widestring.h"

namespace qob {

enum class TQOBPasToken : uint8_t {
  ptIdentifier,
  ptCString,
  ptCInteger,
  ptCFloat,
  ptArray,
  ptBegin,
  ptCase,
  ptConst,
  ptDo,
  ptDownto,
  ptElse,
  ptEnd,
  ptExcept,
  ptFinally,
  ptFor,
  ptFunction,
  ptIf,
  ptNil,
  ptOf,
  ptOn,
  ptOut,
  ptProcedure,
  ptRaise,
  ptRepeat,
  ptThen,
  ptTo,
  ptTry,
  ptUntil,
  ptUses,
  ptVar,
  ptWhile,
  ptAnd,
  ptDiv,
  ptDivide,
  ptEqual,
  ptGreater,
  ptGreaterEqual,
  ptIn,
  ptIs,
  ptLess,
  ptLessEqual,
  ptMinus,
  ptMod,
  ptMultiply,
  ptNot,
  ptNotEqual,
  ptOr,
  ptPlus,
  ptShl,
  ptShr,
  ptXor,
  ptAssignment,
  ptCloseBlock,
  ptCloseRound,
  ptColon,
  ptComma,
  ptOpenBlock,
  ptOpenRound,
  ptPeriod,
  ptDoublePeriod,
  ptSemiColon,
  ptReference,
  ptComment,
  ptEOf,
};

inline constexpr int kPasTokenCount = static_cast<int>(TQOBPasToken::ptEOf) + 1;

using TQOBPasTokenDescription = TQOBTokenDescription;

const TQOBPasTokenDescription& PasTokenDescription(TQOBPasToken token) noexcept;

// The keyword token whose text equals `text` ignoring ASCII letter case;
// ptIdentifier when `text` is no keyword.
TQOBPasToken PasKeywordToken(std::u16string_view text) noexcept;

// A set of token kinds, for the parser's expectations.
using TQOBPasTokenSet = TQOBTokenSet<TQOBPasToken>;

}  // namespace qob
