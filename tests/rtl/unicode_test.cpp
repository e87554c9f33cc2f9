/*
 * Tests the runtime's string routines. It checks full case mapping under a Turkish default locale,
 * that upper-cased name spellings, hashes and key matches agree with UpperCase, ordinal versus
 * collated versus case-insensitive comparison, and trimming. The casing test swaps the ICU default
 * locale and puts the saved one back at its end.
 */
#include "rtl/unicode.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <string>

namespace qob {
namespace {

// A source text with its expected full upper- and lower-case forms; the views point at string
// literals.
struct CaseMapping {
  std::u16string_view Text;
  std::u16string_view Upper;
  std::u16string_view Lower;
};

TEST(UnicodeCasing, FullMappingsIndependentOfTheDefaultLocale) {
  // A Turkish default locale must not turn i into dotted capital I.
  UErrorCode status = U_ZERO_ERROR;
  // Saved so that later tests run under the default locale they had before.
  const icu::Locale previous = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  // Results may change length: ß upper-cases to SS, and İ lower-cases to i plus U+0307. The
  // supplementary pair needs mapping by code point, not by UTF-16 unit. Empty maps to empty.
  const CaseMapping cases[] = {
      {u"straße", u"STRASSE", u"straße"},
      {u"Title i", u"TITLE I", u"title i"},
      {u"ı", u"I", u"ı"},
      {u"İ", u"İ", u"i\u0307"},
      {u"ǅ", u"Ǆ", u"ǆ"},
      {u"\U0001D400\U00010400", u"\U0001D400\U00010400", u"\U0001D400\U00010428"},
      {u"", u"", u""},
  };
  for (const CaseMapping& c : cases) {
    SCOPED_TRACE(WideString(c.Text).ToUtf8());
    EXPECT_EQ(UpperCase(c.Text).view(), c.Upper);
    EXPECT_EQ(LowerCase(c.Text).view(), c.Lower);
  }
  const std::u16string longName(100, u'q');
  EXPECT_EQ(UpperCase(longName).view(), std::u16string(100, u'Q'));
  // The spellings and keys of name lookups agree with UpperCase.
  const std::u16string longSharpS(40, u'ß');
  // An unpaired high surrogate between two letters must pass through the same way in every
  // routine.
  const std::u16string lone = {u'a', char16_t{0xD800}, u'b'};
  for (std::u16string_view text :
       {std::u16string_view(u"Title i"), std::u16string_view(u"straße"), std::u16string_view(u"ǅ"),
        std::u16string_view(u"ı"), std::u16string_view(longName), std::u16string_view(longSharpS),
        std::u16string_view(lone), std::u16string_view(u"")}) {
    SCOPED_TRACE(WideString(text).ToUtf8());
    EXPECT_EQ(UpperCasedName(text).View(), UpperCase(text).view());
    const WideString upper = UpperCase(text);
    const UpperNameKey key(text);
    EXPECT_EQ(key.Hash(), UpperNameHash(upper.view()));
    EXPECT_TRUE(key.Matches(upper.view()));
    // Appending X checks that Matches rejects a longer text, not only a different one.
    EXPECT_FALSE(key.Matches(upper.str() + u"X"));
  }
  icu::Locale::setDefault(previous, status);
}

TEST(UnicodeCompare, OrdinalCollatedAndCaseInsensitive) {
  // Compares UTF-16 code units, so 'B' (0x42) sorts before 'a' (0x61) and é (0xE9) after f (0x66).
  EXPECT_LT(CompareStr(u"B", u"a"), 0);  // code units: 'B' < 'a'
  EXPECT_GT(CompareStr(u"abc", u"ab"), 0);
  EXPECT_EQ(CompareStr(u"abc", u"abc"), 0);
  EXPECT_GT(CompareStr(u"é", u"f"), 0);

  EXPECT_LT(AnsiCompareStr(u"a", u"B"), 0);  // collation: letters before case
  EXPECT_LT(AnsiCompareStr(u"é", u"f"), 0);
  EXPECT_NE(AnsiCompareStr(u"abc", u"ABC"), 0);
  EXPECT_EQ(AnsiCompareStr(u"abc", u"abc"), 0);
  EXPECT_EQ(AnsiCompareText(u"abc", u"ABC"), 0);
  EXPECT_NE(AnsiCompareText(u"abc", u"abd"), 0);
  EXPECT_NE(AnsiCompareText(u"e", u"é"), 0);  // accents still count

  // Uses full case mapping, since ß only equals SS after upper-casing.
  EXPECT_TRUE(SameText(u"STRASSE", u"straße"));
  EXPECT_TRUE(SameText(u"", u""));
  EXPECT_FALSE(SameText(u"a", u"b"));
  EXPECT_FALSE(SameText(u"ab", u"a"));
}

TEST(UnicodeTrim, ControlsAndBlanksAtBothEnds) {
  EXPECT_EQ(TrimView(u" \t x y \r\n"), u"x y");
  EXPECT_EQ(TrimView(u" \x01 "), u"");
  // The no-break space is above U+0020, so it is kept.
  EXPECT_EQ(TrimView(u"\u00A0x"), u"\u00A0x");  // only characters up to U+0020
}

}  // namespace
}  // namespace qob
