// The Pascal-like token table: descriptions and keywords.
#include "pascal/pas_tokens.h"

#include <array>

namespace qob {
namespace {

// The entries follow the order of TQOBPasToken, because PasTokenDescription indexes by the enum
// value and PasKeywordToken turns a found index back into a token. The flag is true on the word
// entries, from "array" to "xor", and false on symbols, literal kinds, comment and end of file.
constexpr std::array<TQOBPasTokenDescription, kPasTokenCount> kDescriptions{{
    {u"identifier", false}, {u"string constant", false},
    {u"number", false},     {u"real constant", false},
    {u"array", true},       {u"begin", true},
    {u"case", true},        {u"const", true},
    {u"do", true},          {u"downto", true},
    {u"else", true},        {u"end", true},
    {u"except", true},      {u"finally", true},
    {u"for", true},         {u"function", true},
    {u"if", true},          {u"nil", true},
    {u"of", true},          {u"on", true},
    {u"out", true},         {u"procedure", true},
    {u"raise", true},       {u"repeat", true},
    {u"then", true},        {u"to", true},
    {u"try", true},         {u"until", true},
    {u"uses", true},        {u"var", true},
    {u"while", true},       {u"and", true},
    {u"div", true},         {u"/", false},
    {u"=", false},          {u">", false},
    {u">=", false},         {u"in", true},
    {u"is", true},          {u"<", false},
    {u"<=", false},         {u"-", false},
    {u"mod", true},         {u"*", false},
    {u"not", true},         {u"<>", false},
    {u"or", true},          {u"+", false},
    {u"shl", true},         {u"shr", true},
    {u"xor", true},         {u":=", false},
    {u"]", false},          {u")", false},
    {u":", false},          {u",", false},
    {u"[", false},          {u"(", false},
    {u".", false},          {u"..", false},
    {u";", false},          {u"@", false},
    {u"comment", false},    {u"end of file", false},
}};

}  // namespace

// There is no range check: the token must be a TQOBPasToken value below kPasTokenCount.
const TQOBPasTokenDescription& PasTokenDescription(TQOBPasToken token) noexcept {
  return kDescriptions[static_cast<size_t>(token)];
}

TQOBPasToken PasKeywordToken(std::u16string_view text) noexcept {
  const int index = QOBFindKeyword(kDescriptions, text);
  // A negative index means no match and gives ptIdentifier. Otherwise the index is the enum value,
  // because the table follows the enum order.
  return index < 0 ? TQOBPasToken::ptIdentifier : static_cast<TQOBPasToken>(index);
}

}  // namespace qob
