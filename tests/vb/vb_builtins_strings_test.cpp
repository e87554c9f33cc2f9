// The string built-ins: ANSI codes, casing, parts of texts, comparison and
// searching, with their Null handling and argument ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/safearray.h"
#include "vb/vb_builtins_test_support.h"

namespace qob {
namespace {

using namespace testing;
using vb_test::kParamCountError;
using vb_test::kValueError;
using vb_test::VbBuiltinsTest;

// Outcome text for a count or result too large to allocate, shared by the Space, String and
// Replace cases.
const std::string kOutOfMemory = "error EOutOfMemory: Out of memory";

// The elements of a one-dimensional array with its bounds, as "[lo..hi] a|b|c".
std::string Elements(const Variant& AArray) {
  // A non-array is reported as text, so the comparison fails showing the actual value instead of
  // dereferencing VArray.
  if (!AArray.IsArray()) return "not an array: " + Describe(AArray);
  const TSafeArray& array = *AArray.VArray;
  // Bounds of dimension 1. An empty array has its high bound below its low one, as in [0..-1], so
  // the loop adds nothing.
  const int32_t low = SafeArrayLowBound(array, 1);
  const int32_t high = SafeArrayHighBound(array, 1);
  std::string text = "[" + std::to_string(low) + ".." + std::to_string(high) + "]";
  for (int32_t i = low; i <= high; ++i) {
    const Variant element = SafeArrayGetElement(array, std::span(&i, 1));
    // The first element follows a space and the rest follow a bar, so an empty first piece still
    // shows: ",a," gives "[0..2] |a|".
    text += (i == low ? " " : "|") + U8(element.StringView());
  }
  return text;
}

// 0x80 to 0x9F hold characters such as € and Ÿ, and codes outside 0..255 raise. Asc of a number
// uses its text, so 7 gives 55, the code of "7". String takes its code modulo 256, so 65 + 256
// gives "A". It converts "66" as a number and passes Null through in either argument.
TEST_F(VbBuiltinsTest, ChrAscAndStringUseTheWindows1252CodePage) {
  CheckCases({
      {"Chr", {Int(65)}, "String \"A\""},
      {"Chr", {Int(0x80)}, "String \"€\""},
      {"Chr", {Int(0x9F)}, "String \"Ÿ\""},
      {"Chr", {Int(0xE9)}, "String \"é\""},
      {"Chr", {Int(256)}, kValueError},
      {"Chr", {Int(-1)}, kValueError},
      {"Asc", {Str(u"Abc")}, "Integer 65"},
      {"Asc", {Str(u"€")}, "Integer 128"},
      {"Asc", {Str(u"é")}, "Integer 233"},
      {"Asc", {Str(u"ā")}, "Integer 63"},  // not in the code page: '?'
      {"Asc", {Str(u"")}, kValueError},
      {"Asc", {Int(7)}, "Integer 55"},
      {"String", {Int(3), Int(0x80)}, "String \"€€€\""},
      {"String", {Int(2), Int(65 + 256)}, "String \"AA\""},
      {"String", {Int(2), Str(u"66")}, "String \"BB\""},
      {"String", {Int(0), Int(65)}, "String \"\""},
      {"String", {Int(-1), Int(65)}, kValueError},
      {"String", {Null(), Int(65)}, "Null"},
      {"String", {Int(1), Null()}, "Null"},
      {"String",
       {Int(1), Str(u"A")},
       "error EVariantTypeCastError: Could not convert variant of type (String) into type "
       "(Integer)"},
  });
}

// A huge count is refused before any memory is taken.
TEST_F(VbBuiltinsTest, SpaceAndStringRefuseHugeCounts) {
  // A negative count raises the Null-variant error, while a count too large raises out of memory:
  // two different faults.
  CheckCases({
      {"Space", {Int(3)}, "String \"   \""},
      {"Space", {Int(0)}, "String \"\""},
      {"Space", {Int(-1)}, kValueError},
      {"Space", {Int(INT32_MAX)}, kOutOfMemory},
      {"String", {Int(2000000000), Int(65)}, kOutOfMemory},
  });
}

// Casing uses full Unicode mappings: ß becomes SS, dotless ı becomes I, and İ lowers to i with a
// combining dot. Len counts UTF-16 units, so an emoji counts 2. It measures 12 as "12" and gives 0
// for Empty. The trims remove tabs, carriage returns and line feeds as well as spaces. StrReverse
// keeps a surrogate pair in its order.
TEST_F(VbBuiltinsTest, CasingLengthAndTrimmingPassNullThrough) {
  CheckCases({
      {"UCase", {Str(u"straße ıi")}, "String \"STRASSE II\""},
      {"LCase", {Str(u"ÀBİ")}, "String \"àbi̇\""},
      {"UCase", {Null()}, "Null"},
      {"LCase", {Null()}, "Null"},
      {"Len", {Str(u"abc")}, "Integer 3"},
      {"Len", {Int(12)}, "Integer 2"},
      {"Len", {Str(u"😀")}, "Integer 2"},
      {"Len", {Null()}, "Null"},
      {"Len", {Variant()}, "Integer 0"},
      {"LTrim", {Str(u" \t a b \r\n")}, "String \"a b \r\n\""},
      {"RTrim", {Str(u" \t a b \r\n")}, "String \" \t a b\""},
      {"Trim", {Str(u" \t a b \r\n")}, "String \"a b\""},
      {"Trim", {Null()}, "Null"},
      {"LTrim", {Null()}, "Null"},
      {"RTrim", {Null()}, "Null"},
      {"StrReverse", {Str(u"abc")}, "String \"cba\""},
      {"StrReverse", {Str(u"a😀b")}, "String \"b😀a\""},
  });
}

// Lengths past the text clamp to it, and negative lengths raise. Mid's start is 1-based, so 0
// raises, and INT32_MAX as both start and length gives empty text without overflowing. Null is
// checked before the range, so Right(Null, -1) gives Null.
TEST_F(VbBuiltinsTest, LeftMidAndRightTakePartsAndCheckTheirRanges) {
  CheckCases({
      {"Left", {Str(u"abc"), Int(2)}, "String \"ab\""},
      {"Left", {Str(u"abc"), Int(5)}, "String \"abc\""},
      {"Left", {Str(u"abc"), Int(-1)}, kValueError},
      {"Left", {Null(), Int(1)}, "Null"},
      {"Right", {Str(u"abc"), Int(2)}, "String \"bc\""},
      {"Right", {Str(u"abc"), Int(5)}, "String \"abc\""},
      {"Right", {Str(u"abc"), Int(0)}, "String \"\""},
      {"Right", {Str(u"abc"), Int(-1)}, kValueError},
      {"Right", {Null(), Int(-1)}, "Null"},
      {"Mid", {Str(u"abc"), Int(2)}, "String \"bc\""},
      {"Mid", {Str(u"abc"), Int(2), Int(1)}, "String \"b\""},
      {"Mid", {Str(u"abc"), Int(4)}, "String \"\""},
      {"Mid", {Str(u"abc"), Int(INT32_MAX), Int(INT32_MAX)}, "String \"\""},
      {"Mid", {Str(u"abc"), Int(2), Int(INT32_MAX)}, "String \"bc\""},
      {"Mid", {Str(u"abc"), Int(0)}, kValueError},
      {"Mid", {Str(u"abc"), Int(1), Int(-1)}, kValueError},
      {"Mid", {Null(), Int(0)}, "Null"},
      {"Mid", {Str(u"abc")}, kParamCountError},
  });
}

// StrComp answers 1 when the first text sorts first: the opposite of the
// usual sign.
TEST_F(VbBuiltinsTest, StrCompComparesOrdinallyOrIgnoringCase) {
  // With compare 1, case is ignored with full folding, so STRASSE equals straße. Without it, or
  // with 0, the comparison is ordinal and "A" sorts before "a". A longer text with the same start,
  // "ab" against "a", sorts after and gives -1.
  CheckCases({
      {"StrComp", {Str(u"a"), Str(u"b")}, "Integer 1"},
      {"StrComp", {Str(u"b"), Str(u"a")}, "Integer -1"},
      {"StrComp", {Str(u"A"), Str(u"a")}, "Integer 1"},
      {"StrComp", {Str(u"A"), Str(u"a"), Int(1)}, "Integer 0"},
      {"StrComp", {Str(u"STRASSE"), Str(u"straße"), Int(1)}, "Integer 0"},
      {"StrComp", {Str(u"A"), Str(u"a"), Int(0)}, "Integer 1"},
      {"StrComp", {Str(u"ab"), Str(u"a")}, "Integer -1"},
      {"StrComp", {Null(), Str(u"a")}, "Null"},
      {"StrComp", {Str(u"a"), Null()}, "Null"},
      {"StrComp", {Str(u"a")}, kParamCountError},
  });
}

TEST_F(VbBuiltinsTest, InStrAndInStrRevFindFirstAndLastOccurrences) {
  // With three or four arguments the first is the 1-based start, and 0 acts as 1 here. A start
  // past the end gives 0; empty search text gives the start, but two empty texts give 0. For
  // InStrRev, -1 or a start past the end means the end, and a match must end at or before the
  // start. In "abcabc", "bc" at 5 ends at 6, so start 5 finds the one at 2, and start 2 finds
  // none.
  CheckCases({
      {"InStr", {Str(u"abc"), Str(u"c")}, "Integer 3"},
      {"InStr", {Int(0), Str(u"abc"), Str(u"c")}, "Integer 3"},
      {"InStr", {Str(u"abc"), Str(u"d")}, "Integer 0"},
      {"InStr", {Int(2), Str(u"abcabc"), Str(u"a")}, "Integer 4"},
      {"InStr", {Int(7), Str(u"abcabc"), Str(u"a")}, "Integer 0"},
      {"InStr", {Int(1), Str(u"ABC"), Str(u"b"), Int(1)}, "Integer 2"},
      {"InStr", {Int(1), Str(u"ABC"), Str(u"b"), Int(0)}, "Integer 0"},
      {"InStr", {Int(1), Str(u"xÄÖ"), Str(u"ö"), Int(1)}, "Integer 3"},
      {"InStr", {Int(2), Str(u"abc"), Str(u"")}, "Integer 2"},
      {"InStr", {Str(u""), Str(u"")}, "Integer 0"},
      {"InStr", {Str(u"abc")}, kParamCountError},
      {"InStrRev", {Str(u"abcabc"), Str(u"bc"), Int(5)}, "Integer 2"},
      {"InStrRev", {Str(u"abcabc"), Str(u"bc")}, "Integer 5"},
      {"InStrRev", {Str(u"abcabc"), Str(u"bc"), Int(-1)}, "Integer 5"},
      {"InStrRev", {Str(u"abcabc"), Str(u"bc"), Int(100)}, "Integer 5"},
      {"InStrRev", {Str(u"abcabc"), Str(u"bc"), Int(2)}, "Integer 0"},
      {"InStrRev", {Str(u"abcabc"), Str(u"bc"), Int(0)}, "Integer 0"},
      {"InStrRev", {Str(u"abcabc"), Str(u"BC"), Int(-1), Int(1)}, "Integer 5"},
      {"InStrRev", {Str(u"abc"), Str(u""), Int(2)}, "Integer 2"},
      {"InStrRev", {Str(u"abc")}, kParamCountError},
  });
}

// Pieces past the count are dropped, not joined into the last one, so 2 gives a|b. A count of -1
// or a larger count gives all pieces, and 0 gives an empty array. The delimiter defaults to a
// space, and empty text gives an empty array. An empty delimiter gives the whole text. Matching is
// case-sensitive unless the fourth argument is 1.
TEST_F(VbBuiltinsTest, SplitMakesPiecesUpToItsCount) {
  struct SplitCase {
    std::vector<Variant> Args;
    std::string Expected;
  };
  const SplitCase cases[] = {
      {{Str(u"a,b,c"), Str(u",")}, "[0..2] a|b|c"},
      {{Str(u"a,b,c"), Str(u","), Int(2)}, "[0..1] a|b"},
      {{Str(u"a,b,c"), Str(u","), Int(-1)}, "[0..2] a|b|c"},
      {{Str(u"a,b,c"), Str(u","), Int(5)}, "[0..2] a|b|c"},
      {{Str(u"a,b,c"), Str(u","), Int(0)}, "[0..-1]"},
      {{Str(u"a b")}, "[0..1] a|b"},
      {{Str(u"")}, "[0..-1]"},
      {{Str(u"abc"), Str(u"")}, "[0..0] abc"},
      {{Str(u",a,"), Str(u",")}, "[0..2] |a|"},
      {{Str(u"aXbxc"), Str(u"x")}, "[0..1] aXb|c"},
      {{Str(u"aXbxc"), Str(u"x"), Int(-1), Int(1)}, "[0..2] a|b|c"},
      {{Str(u"a<>b"), Str(u"<>")}, "[0..1] a|b"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(Describe(c.Args[0]));
    EXPECT_EQ(Elements(Call("Split", c.Args)), c.Expected);
  }
  CheckCases({
      {"Split", {Str(u"a"), Str(u","), Int(-2)}, kValueError},
      {"Split", {}, kParamCountError},
  });
}

// The result begins at the start position and drops the text before it: Replace("aaa", "a", "b",
// 2) gives "bb", and a start past the end gives "". Inserted text is not searched again, so "a" to
// "xa" turns "abab" into "xabxab". The count limits replacements from the left: -1 means all and 0
// none. Compare 1 ignores case.
TEST_F(VbBuiltinsTest, ReplaceWorksFromStartAndNeverSearchesInsertedText) {
  CheckCases({
      {"Replace", {Str(u"aaa"), Str(u"a"), Str(u"b"), Int(2)}, "String \"bb\""},
      {"Replace", {Str(u"abab"), Str(u"a"), Str(u"xa")}, "String \"xabxab\""},
      {"Replace", {Str(u"abab"), Str(u"a"), Str(u"")}, "String \"bb\""},
      {"Replace", {Str(u"aaaa"), Str(u"a"), Str(u"b"), Int(1), Int(2)}, "String \"bbaa\""},
      {"Replace", {Str(u"aaaa"), Str(u"a"), Str(u"b"), Int(1), Int(-1)}, "String \"bbbb\""},
      {"Replace", {Str(u"aaaa"), Str(u"a"), Str(u"b"), Int(1), Int(0)}, "String \"aaaa\""},
      {"Replace", {Str(u"aAa"), Str(u"a"), Str(u"b"), Int(1), Int(-1), Int(1)}, "String \"bbb\""},
      {"Replace", {Str(u"aAa"), Str(u"a"), Str(u"b"), Int(1), Int(-1), Int(0)}, "String \"bAb\""},
      {"Replace", {Str(u"abc"), Str(u""), Str(u"x"), Int(2)}, "String \"bc\""},
      {"Replace", {Str(u"abc"), Str(u"b"), Str(u"x"), Int(4)}, "String \"\""},
      {"Replace", {Str(u"abc"), Str(u"b"), Str(u"x"), Int(0)}, kValueError},
      {"Replace", {Str(u"abc"), Str(u"b"), Str(u"x"), Int(1), Int(-2)}, kValueError},
      {"Replace", {Str(u"abc"), Str(u"b")}, kParamCountError},
  });
}

// Growing a text past the limit raises before the result is built.
TEST_F(VbBuiltinsTest, ReplaceRefusesAResultPastTheTextLimit) {
  // 2^20 spaces, each replaced by the whole 2^20-character text, would give 2^40 characters.
  const Variant big = Call("Space", {Int(1 << 20)});
  EXPECT_EQ(Outcome("Replace", {big, Str(u" "), big}), kOutOfMemory);
}

}  // namespace
}  // namespace qob
