// The VB-like token table: descriptions and keywords.
#include "vb/vb_tokens.h"

#include <array>

namespace qob {
namespace {

// One entry per token, in enum order, so a token's value is its index. The flag is true on exactly
// the word entries, and VbKeywordToken searches this table through QOBFindKeyword.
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

}  // namespace

const TQOBVbTokenDescription& VbTokenDescription(TQOBVbToken AToken) noexcept {
  // There is no range check; every enum value is a valid index because the array has kVbTokenCount
  // entries.
  return kDescriptions[static_cast<size_t>(AToken)];
}

TQOBVbToken VbKeywordToken(std::u16string_view AText) noexcept {
  // A negative index means no keyword matched: `dim` gives ptDim, while `Dimx` gives ptIdentifier.
  const int index = QOBFindKeyword(kDescriptions, AText);
  return index < 0 ? TQOBVbToken::ptIdentifier : static_cast<TQOBVbToken>(index);
}

}  // namespace qob
