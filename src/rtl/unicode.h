// Unicode text helpers (ICU): casing and comparison.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ole/widestring.h"

namespace qob {

// Full Unicode casing, the same in every locale (no Turkish dotted i).
WideString UpperCase(std::u16string_view text);
WideString LowerCase(std::u16string_view text);
// The upper-case spelling of a name, exactly as UpperCase spells it, for
// lookups that run on every call: names up to the inline length (nearly all)
// are mapped on the stack, without a heap allocation.
class UpperCasedName {
 public:
  explicit UpperCasedName(std::u16string_view AName);
  UpperCasedName(const UpperCasedName&) = delete;
  UpperCasedName& operator=(const UpperCasedName&) = delete;

  std::u16string_view View() const noexcept { return FView; }

 private:
  static constexpr size_t kInlineLength = 64;

  char16_t FInline[kInlineLength];
  std::u16string FHeap;
  std::u16string_view FView;
};

// The hash that tables keyed by upper-case spellings use (over code units).
size_t UpperNameHash(std::u16string_view AUpper) noexcept;

// A name looked up, letter case ignored, among upper-case keys: its hash is
// UpperNameHash(UpperCase(name)) and it matches the key UpperCase(name).
// Pure ASCII names (nearly all) are folded on the fly, not copied.
class UpperNameKey {
 public:
  explicit UpperNameKey(std::u16string_view AName);

  size_t Hash() const noexcept { return FHash; }
  bool Matches(std::u16string_view AUpper) const noexcept;

 private:
  std::u16string_view FName;             // the name itself while it is ASCII
  std::optional<UpperCasedName> FUpper;  // otherwise its full upper-case spelling
  size_t FHash = 0;
};

// Ordinal comparison of code units: <0, 0, >0.
int CompareStr(std::u16string_view a, std::u16string_view b) noexcept;
// Locale-aware comparison (the user's collation), case-sensitive and insensitive.
int AnsiCompareStr(std::u16string_view a, std::u16string_view b);
int AnsiCompareText(std::u16string_view a, std::u16string_view b);
bool SameText(std::u16string_view a, std::u16string_view b);
// Leading and trailing characters up to U+0020 removed.
std::u16string_view TrimView(std::u16string_view text) noexcept;

}  // namespace qob
