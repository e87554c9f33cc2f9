// What the scanners of both languages read alike: character classes, the
// values of number literals, how a token is quoted in a message and a string
// literal spelt, and the lexical errors every language raises the same way.
// TError is a front end's compile error class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "compiler/compile_error.h"
#include "ole/widestring.h"

namespace qob {

inline bool QOBIsDigit(char16_t c) noexcept {
  return c >= u'0' && c <= u'9';
}
inline bool QOBIsAsciiLetter(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
// The digit's value, or -1 for a character that is no hexadecimal digit.
inline int QOBHexValue(char16_t c) noexcept {
  if (QOBIsDigit(c)) return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}
inline bool QOBIsLineEnd(char16_t c) noexcept {
  return c == u'\r' || c == u'\n';
}

// Decimal digits to a non-negative Int32; false when the value is larger.
bool QOBDecimalToInt32(std::u16string_view ADigits, int32_t& AValue) noexcept;
// Hexadecimal digits to 32 bits (leading zeros do not count); false when
// more are needed.
bool QOBHexToUInt32(std::u16string_view ADigits, uint32_t& AValue) noexcept;
// A real-number text of ASCII digits, '.', 'E'/'e' and signs to a Double;
// false when it is malformed or out of range (never an infinite constant).
bool QOBTextToDouble(std::u16string_view AText, double& AValue);

// A token's description in single quotes, as messages show it.
WideString QOBQuotedToken(std::u16string_view ADescription);
// AText as a string literal: between AQuote characters, each AQuote in it doubled.
WideString QOBQuoteDoubled(std::u16string_view AText, char16_t AQuote);

// Positions are 32-bit; a text they cannot address is refused up front.
template <class TError>
void QOBCheckSourceLength(const WideString& ASource) {
  if (ASource.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw TError(WideString(kQOBSourceTooLongMsg), 0);
}

// The character c at the 1-based position APos is not allowed there.
template <class TError>
[[noreturn]] void QOBThrowIllegalCharacter(char16_t c, int32_t APos) {
  // A NUL is shown by its code only: as a character it would cut the message
  // short wherever the text is handed on as a C string.
  const std::u16string_view shown(&c, c == 0 ? 0 : 1);
  throw TError(kQOBMsgIllegalCharacter, APos, {shown, uint32_t{c}});
}

}  // namespace qob
