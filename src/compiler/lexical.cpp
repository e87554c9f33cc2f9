// Values of number literals, quoted tokens and string literals; see lexical.h.
#include "compiler/lexical.h"

#include <charconv>
#include <string>

namespace qob {

// The digits are taken to be 0..9 only. An empty view gives 0 and true.
bool QOBDecimalToInt32(std::u16string_view ADigits, int32_t& AValue) noexcept {
  int64_t value = 0;
  for (const char16_t c : ADigits) {
    value = value * 10 + (c - u'0');
    // The check follows each digit, so the 64-bit value can never grow past 2147483647 * 10 + 9;
    // for example "2147483648" fails on its last digit.
    if (value > std::numeric_limits<int32_t>::max()) return false;
  }
  AValue = static_cast<int32_t>(value);
  return true;
}

bool QOBHexToUInt32(std::u16string_view ADigits, uint32_t& AValue) noexcept {
  uint32_t value = 0;
  for (const char16_t c : ADigits) {
    // The check comes before the shift, so no bits are lost. Leading zeros keep the value 0, so
    // "00000000FF" fits, but "100000000" fails on its ninth digit because the value is then
    // 0x10000000.
    if (value > 0x0FFFFFFFu) return false;
    value = (value << 4) | static_cast<uint32_t>(QOBHexValue(c));
  }
  AValue = value;
  return true;
}

bool QOBTextToDouble(std::u16string_view AText, double& AValue) {
  // Each UTF-16 unit is narrowed to a char, so the text is taken to be ASCII. The parse fails
  // unless it consumes the whole text, and an out-of-range result fails too.
  const std::string text(AText.begin(), AText.end());
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), AValue);
  return error == std::errc() && end == text.data() + text.size();
}

WideString QOBQuotedToken(std::u16string_view ADescription) {
  std::u16string text(1, u'\'');
  text += ADescription;
  text += u'\'';
  return WideString(text);
}

// For example, it's with AQuote ' becomes 'it''s'.
WideString QOBQuoteDoubled(std::u16string_view AText, char16_t AQuote) {
  std::u16string quoted(1, AQuote);
  for (const char16_t c : AText) {
    quoted += c;
    if (c == AQuote) quoted += c;
  }
  quoted += AQuote;
  return WideString(quoted);
}

}  // namespace qob
