#include "vb/vb_tokens.h"

#include <array>

namespace qob {
namespace {

constexpr std::array<TQOBVbTokenDescription, kVbTokenCount> kDescriptions{{
    {u"identifier", false},
    {u"string constant", false},
    {u"number", false},
    {u"real constant", false},
    {u"date constant", false},
    {u"Imp", true},
    {u"Eqv", true},
    {u"Xor", true},
    {u"Or", true},
    {u"And", true},
    {u"Not", true},
    {u"TypeOf", true},
    {u"Is", true},
    {u">", false},
    {u">=", false},
    {u"<", false},
    {u"<=", false},
    {u"=", false},
    {u"=", false},
    {u"<>", false},
    {u"&", false},
    {u"+", false},
    {u"-", false},
    {u"*", false},
    {u"/", false},
    {u"\\", false},
    {u"Mod", true},
    {u"^", false},
    {u"(", false},
    {u")", false},
    {u",", false},
    {u":", false},
    {u".", false},
    {u"True", true},
    {u"False", true},
    {u"Nothing", true},
    {u"Empty", true},
    {u"Null", true},
    {u"Dim", true},
    {u"Set", true},
    {u"Redim", true},
    {u"Preserve", true},
    {u"For", true},
    {u"To", true},
    {u"Step", true},
    {u"Next", true},
    {u"If", true},
    {u"Then", true},
    {u"Else", true},
    {u"ElseIf", true},
    {u"End", true},
    {u"Do", true},
    {u"Loop", true},
    {u"While", true},
    {u"Until", true},
    {u"Function", true},
    {u"Sub", true},
    {u"ByRef", true},
    {u"ByVal", true},
    {u"Erase", true},
    {u"Call", true},
    {u"Select", true},
    {u"Case", true},
    {u"Exit", true},
    {u"Try", true},
    {u"Catch", true},
    {u"As", true},
    {u"Finally", true},
    {u"Throw", true},
    {u"Return", true},
    {u"New", true},
    {u"comment", false},
    {u"hidden end of line", false},
    {u"end of line", false},
    {u"end of file", false},
}};

char16_t AsciiUpper(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

bool EqualsKeyword(std::u16string_view AText, std::u16string_view AKeyword) noexcept {
  if (AText.size() != AKeyword.size()) return false;
  for (size_t i = 0; i < AText.size(); ++i)
    if (AsciiUpper(AText[i]) != AsciiUpper(AKeyword[i])) return false;
  return true;
}

}  // namespace

const TQOBVbTokenDescription& VbTokenDescription(TQOBVbToken AToken) noexcept {
  return kDescriptions[static_cast<size_t>(AToken)];
}

TQOBVbToken VbKeywordToken(std::u16string_view AText) noexcept {
  for (size_t i = 0; i < kDescriptions.size(); ++i)
    if (kDescriptions[i].IsKeyword && EqualsKeyword(AText, kDescriptions[i].S))
      return static_cast<TQOBVbToken>(i);
  return TQOBVbToken::ptIdentifier;
}

}  // namespace qob
