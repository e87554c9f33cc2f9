// Keyword lookup in a token table; see token_table.h.
#include "compiler/token_table.h"

namespace qob {
namespace {

// Only a..z are mapped; every other character compares as it is.
char16_t AsciiUpper(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c;
}

bool EqualsIgnoringAsciiCase(std::u16string_view A, std::u16string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
  return true;
}

}  // namespace

int QOBFindKeyword(std::span<const TQOBTokenDescription> ARows,
                   std::u16string_view AText) noexcept {
  // A linear scan in row order: the first matching row wins, and a non-keyword row never matches
  // even when its text is equal.
  for (size_t i = 0; i < ARows.size(); ++i)
    if (ARows[i].IsKeyword && EqualsIgnoringAsciiCase(AText, ARows[i].S))
      return static_cast<int>(i);
  return -1;
}

}  // namespace qob
