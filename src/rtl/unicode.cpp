/*
 * Maps letter case and compares UTF-16 text with ICU, with a direct per-letter path for pure
 * ASCII, the common case. UpperCase and LowerCase use the root locale. UpperCasedName and
 * UpperNameKey reproduce UpperCase's spelling, so a looked-up name hashes and matches like a key
 * stored as UpperCase(name), with UpperNameHash as the shared hash. The locale-aware comparisons
 * use two collators built once from the environment's collation locale. They fall back to ordinal
 * CompareStr when no collator could be made or ICU reports an error.
 */
#include "rtl/unicode.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qob {

namespace {

// Valid only while text's characters live; SameText uses both aliases inside one expression.
icu::UnicodeString AliasOf(std::u16string_view text) {
  // Read-only alias: no copy of the caller's characters.
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

WideString ToWide(const icu::UnicodeString& s) {
  return WideString(std::u16string_view(s.getBuffer(), static_cast<size_t>(s.length())));
}

// The collation locale of the user ("de_DE.UTF-8" -> "de_DE"); the C locale collates by root.
icu::Locale UserCollationLocale() {
  // LC_ALL outranks LC_COLLATE, which outranks LANG; unset or empty ones are skipped.
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    std::string tag(value);
    tag = tag.substr(0, tag.find_first_of(".@"));
    // Breaks rather than continues, so a C or POSIX setting also hides lower-ranked variables;
    // "C.UTF-8" trims to "C" and collates by root.
    if (tag == "C" || tag == "POSIX") break;
    return icu::Locale(tag.c_str());
  }
  return icu::Locale::getRoot();
}

// Collators are built once; ICU allows concurrent compare() on a shared instance.
struct Collators {
  std::unique_ptr<icu::Collator> CaseSensitive;
  std::unique_ptr<icu::Collator> CaseInsensitive;

  Collators() {
    const icu::Locale locale = UserCollationLocale();
    UErrorCode status = U_ZERO_ERROR;
    CaseSensitive.reset(icu::Collator::createInstance(locale, status));
    // When the user's locale fails, root is tried; if that fails too, both collators stay null and
    // Compare uses code-unit order.
    if (U_FAILURE(status) || !CaseSensitive) {
      status = U_ZERO_ERROR;
      CaseSensitive.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (CaseSensitive) {
      CaseInsensitive.reset(CaseSensitive->clone());
      // Secondary strength ignores case but keeps accents: "a" equals "A" yet differs from "á".
      CaseInsensitive->setStrength(icu::Collator::SECONDARY);
    }
  }
};

const Collators& UserCollators() {
  static const Collators collators;
  return collators;
}

int Compare(const icu::Collator* collator, std::u16string_view a, std::u16string_view b) {
  if (!collator) return CompareStr(a, b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = collator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  if (U_FAILURE(status)) return CompareStr(a, b);
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace

namespace {

bool IsAscii(std::u16string_view text) {
  for (const char16_t c : text)
    if (c >= 0x80) return false;
  return true;
}

// FNV-1a over code units, with an optional mapping of each unit.
constexpr size_t kFnvOffset = sizeof(size_t) == 8 ? 14695981039346656037ull : 2166136261u;
constexpr size_t kFnvPrime = sizeof(size_t) == 8 ? 1099511628211ull : 16777619u;

char16_t AsciiUpper(char16_t c) noexcept {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Each unit goes through AMap before the XOR, so hashing while upper-casing needs no copy; empty
// text hashes to kFnvOffset.
template <class TMap>
size_t Fnv(std::u16string_view AText, TMap AMap) noexcept {
  size_t hash = kFnvOffset;
  for (const char16_t c : AText) hash = (hash ^ AMap(c)) * kFnvPrime;
  return hash;
}

// ASCII text (most names) maps letter by letter; full casing of anything else may change
// the length (ß -> SS), which ICU handles.
WideString MapAscii(std::u16string_view text, char16_t from, char16_t to) {
  auto map = [&](char16_t c) -> char16_t {
    // With from = 'a' and to = 'A', 'c' gives 'c' - 'a' + 'A' = 'C'; units outside the 26 letters
    // pass unchanged.
    return c >= from && c <= from + 25 ? c - from + to : c;
  };
  char16_t small[64];
  if (text.size() <= std::size(small)) {
    for (size_t i = 0; i < text.size(); ++i) small[i] = map(text[i]);
    return WideString(small, text.size());
  }
  std::u16string mapped(text);
  for (char16_t& c : mapped) c = map(c);
  return WideString(mapped);
}

}  // namespace

WideString UpperCase(std::u16string_view text) {
  if (IsAscii(text)) return MapAscii(text, u'a', u'A');
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  // The root locale keeps the mapping the same everywhere, so 'i' never becomes a dotted capital.
  s.toUpper(icu::Locale::getRoot());
  return ToWide(s);
}

WideString LowerCase(std::u16string_view text) {
  if (IsAscii(text)) return MapAscii(text, u'A', u'a');
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  s.toLower(icu::Locale::getRoot());
  return ToWide(s);
}

UpperCasedName::UpperCasedName(std::u16string_view AName) {
  if (IsAscii(AName) && AName.size() <= kInlineLength) {
    for (size_t i = 0; i < AName.size(); ++i) FInline[i] = AsciiUpper(AName[i]);
    FView = std::u16string_view(FInline, AName.size());
    return;
  }
  // Non-ASCII names still try the inline buffer. u_strToUpper fails with an overflow status when
  // the upper spelling exceeds 64 units, as 40 'ß' becoming 80 letters would, and the heap path
  // takes over. Exactly 64 units only warns of a missing terminator, which counts as success.
  if (AName.size() <= kInlineLength) {
    // The root locale ("") is the one UpperCase maps with; a result longer
    // than the buffer (ß -> SS) takes the heap below.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strToUpper(FInline, static_cast<int32_t>(kInlineLength), AName.data(),
                                        static_cast<int32_t>(AName.size()), "", &status);
    if (U_SUCCESS(status)) {
      FView = std::u16string_view(FInline, static_cast<size_t>(length));
      return;
    }
  }
  // FView points into FHeap or FInline, which is why copying is deleted.
  FHeap = UpperCase(AName).str();
  FView = FHeap;
}

size_t UpperNameHash(std::u16string_view AUpper) noexcept {
  return Fnv(AUpper, [](char16_t c) { return c; });
}

UpperNameKey::UpperNameKey(std::u16string_view AName) {
  // One pass hashes and checks for ASCII; anything else is hashed again once spelt out.
  char16_t any = 0;
  // any ORs every unit, so it stays below 0x80 only when all are ASCII; the hash then already
  // equals UpperNameHash over MapAscii's upper spelling.
  FHash = Fnv(AName, [&any](char16_t c) {
    any |= c;
    return AsciiUpper(c);
  });
  if (any < 0x80) {
    // The key views the caller's text and must not outlive it.
    FName = AName;
  } else {
    FUpper.emplace(AName);
    // Full casing may change the length, so the per-unit hash is discarded and recomputed over the
    // real spelling.
    FHash = UpperNameHash(FUpper->View());
  }
}

bool UpperNameKey::Matches(std::u16string_view AUpper) const noexcept {
  if (FUpper) return FUpper->View() == AUpper;
  if (FName.size() != AUpper.size()) return false;
  for (size_t i = 0; i < FName.size(); ++i)
    if (AsciiUpper(FName[i]) != AUpper[i]) return false;
  return true;
}

int CompareStr(std::u16string_view a, std::u16string_view b) noexcept {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int AnsiCompareStr(std::u16string_view a, std::u16string_view b) {
  return Compare(UserCollators().CaseSensitive.get(), a, b);
}

int AnsiCompareText(std::u16string_view a, std::u16string_view b) {
  return Compare(UserCollators().CaseInsensitive.get(), a, b);
}

// Full folding also equates expansions, so "straße" matches "STRASSE".
bool SameText(std::u16string_view a, std::u16string_view b) {
  // Full case folding, the same in every locale (like name matching).
  return AliasOf(a).caseCompare(AliasOf(b), U_FOLD_CASE_DEFAULT) == 0;
}

// Every unit up to U+0020, control characters included, is trimmed. All-blank text yields an empty
// view, and the result views text itself.
std::u16string_view TrimView(std::u16string_view text) noexcept {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  return text.substr(begin, end - begin);
}

}  // namespace qob
