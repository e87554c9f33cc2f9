/*
 * Tests the Variant operators through tables of operands and expected results: arithmetic, integer
 * division, logical and bitwise operators, shifts, concatenation and comparison. Binary and Unary
 * map an operator token to the function under test, so rows stay plain data, and each row states
 * the expected type through the constructor it uses. Results widen when a value leaves its type's
 * range, Null mostly propagates, + joins two strings but otherwise parses text as Double, and
 * operands are read through references.
 */
#include "ole/variant_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ole/safearray.h"
#include "rtl/exceptions.h"
#include "support/invariant_settings.h"
#include "support/variant_values.h"

namespace qob {
namespace {

using namespace testing;

using BinaryOp = Variant (*)(const Variant&, const Variant&);
using UnaryOp = Variant (*)(const Variant&);

struct BinaryCase {
  const char* op;
  Variant left, right, expected;
};

struct UnaryCase {
  const char* op;
  Variant operand, expected;
};

// Linear search of a fixed table. An unknown token records a failure and returns VarAdd, so the
// loop goes on without calling a null function pointer.
BinaryOp Binary(std::string_view name) {
  static const std::pair<std::string_view, BinaryOp> ops[] = {
      {"+", VarAdd},   {"-", VarSub},   {"*", VarMul},   {"/", VarDiv},   {"\\", VarIdiv},
      {"mod", VarMod}, {"^", VarPow},   {"&", VarCat},   {"and", VarAnd}, {"or", VarOr},
      {"xor", VarXor}, {"eqv", VarEqv}, {"imp", VarImp}, {"shl", VarShl}, {"shr", VarShr}};
  for (const auto& [n, op] : ops)
    if (n == name) return op;
  ADD_FAILURE() << "no operator " << name;
  return VarAdd;
}

UnaryOp Unary(std::string_view name) {
  static const std::pair<std::string_view, UnaryOp> ops[] = {
      {"neg", VarNeg}, {"not", VarNot}, {"abs", VarAbs}, {"int", VarInt}, {"fix", VarFix}};
  for (const auto& [n, op] : ops)
    if (n == name) return op;
  ADD_FAILURE() << "no operator " << name;
  return VarNeg;
}

// On failure both operands are printed through Describe, together with the operator token.
void Check(const std::vector<BinaryCase>& cases) {
  for (const BinaryCase& c : cases)
    EXPECT_TRUE(Same(Binary(c.op)(c.left, c.right), c.expected))
        << Describe(c.left) << " " << c.op << " " << Describe(c.right);
}

void CheckUnary(const std::vector<UnaryCase>& cases) {
  for (const UnaryCase& c : cases)
    EXPECT_TRUE(Same(Unary(c.op)(c.operand), c.expected)) << c.op << " " << Describe(c.operand);
}

const Variant kNull = Variant::Null();
const Variant kEmpty;
const Variant kTrue(true);
const Variant kFalse(false);
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

using VariantOpsTest = InvariantSettingsTest;

// Small(32767) + Small(1) widens to the Integer 32768. Byte 255 + 255 becomes the Smallint 510,
// and Integer max + max becomes the Double 4294967294. Int64 max + 1 becomes Decimal. "12" +
// Small(4) parses the text and gives the Double 16.0, but two strings concatenate. A Date plus a
// number stays a Date unless it leaves the Date range, and Null on either side gives Null.
TEST_F(VariantOpsTest, AdditionAndSubtractionResultTypes) {
  Check({
      {"+", Small(4), Small(2), Small(6)},
      {"+", Small(32767), Small(1), Variant(32768)},
      {"+", Small(-13), Variant(5), Variant(-8)},
      {"+", Byte(255), Byte(255), Small(510)},
      {"+", Byte(1), Byte(2), Byte(3)},
      {"+", Variant(kIntMax), Variant(kIntMax), Variant(4294967294.0)},
      {"+", Small(7), Sgl(0.5f), Sgl(7.5f)},
      {"+", Sgl(0.5f), Variant(5), Variant(5.5)},
      {"+", Variant(7.1), kFalse, Variant(7.1)},
      {"+", kTrue, kTrue, Small(-2)},
      {"+", kEmpty, kEmpty, Small(0)},
      {"+", kEmpty, Byte(3), Byte(3)},
      {"+", Variant(u"12"), Small(4), Variant(16.0)},
      {"+", Variant(u"12"), Variant(u"34"), Variant(u"1234")},
      {"+", kEmpty, Variant(u"ab"), Variant(u"ab")},
      {"+", Date(2.25), Variant(7), Date(9.25)},
      {"+", Date(2958465), Variant(1), Variant(2958466.0)},  // leaves the Date range
      {"+", Cur(47110000), Byte(9), Cur(47200000)},
      {"+", Cur(15000), Variant(0.25), Cur(17500)},
      {"+", Variant(-11), Dec(u"-4.2"), Dec(u"-15.2")},
      {"+", I64(kInt64Max), I64(1), Dec(u"9223372036854775808")},
      {"+", Short(100), Short(100), Small(200)},
      {"+", Word(65535), Word(1), Variant(65536)},
      {"+", LongWord(4294967295u), Variant(1), I64(4294967296)},
      {"+", kNull, Variant(1), kNull},
      {"+", Variant(u"x"), kNull, kNull},
      {"-", Date(200000), Date(100000), Variant(100000.0)},
      {"-", Date(5.5), Variant(1), Date(4.5)},
      {"-", Variant(u"5"), Variant(u"3"), Variant(2.0)},
      {"-", Small(-32768), Small(1), Variant(-32769)},
      {"-", Variant(kIntMin), Variant(1), Variant(-2147483649.0)},
      {"-", Cur(10000), Cur(1), Cur(9999)},
      {"-", I64(kInt64Min), I64(1), Dec(u"-9223372036854775809")},
      {"-", kEmpty, Variant(u"2"), Variant(-2.0)},
  });
}

// 1.5 × 1.5 gives Cur(22500). Cur(3) × Cur(5000) is 0.0003 × 0.5 = 0.00015, a tie that rounds to
// the even 0.0002, or Cur(2); Cur(1) × Cur(5000) gives 0. Currency × Double gives Double. / gives
// Double unless Single meets a small integer or Decimal is involved, and ^ gives Double.
TEST_F(VariantOpsTest, MultiplicationAndDivisionResultTypes) {
  Check({
      {"*", Byte(255), Byte(255), Variant(65025)},
      {"*", Small(-32768), Small(-1), Variant(32768)},
      {"*", Variant(kIntMax), Variant(2), Variant(4294967294.0)},
      {"*", Small(7), Sgl(0.5f), Sgl(3.5f)},
      {"*", Sgl(0.5f), Variant(5), Variant(2.5)},
      {"*", Sgl(3e38f), Sgl(10.0f), Variant(double{3e38f} * 10)},  // leaves the Single range
      {"*", Date(2.25), Variant(7), Variant(15.75)},
      {"*", Variant(u"12"), Small(4), Variant(48.0)},
      {"*", Cur(47110000), Byte(9), Cur(423990000)},
      {"*", Cur(15000), Cur(15000), Cur(22500)},
      {"*", Cur(3), Cur(5000), Cur(2)},  // 0.00015 rounds half to even
      {"*", Cur(1), Cur(5000), Cur(0)},
      {"*", Cur(10000), Variant(0.5), Variant(0.5)},
      {"*", Variant(-11), Dec(u"-4.2"), Dec(u"46.2")},
      {"*", I64(kInt64Max), I64(2), Dec(u"18446744073709551614")},
      {"/", Small(1), Small(2), Variant(0.5)},
      {"/", Sgl(1), Small(2), Sgl(0.5f)},
      {"/", Sgl(1), Variant(2), Variant(0.5)},
      {"/", kTrue, Variant(1), Variant(-1.0)},
      {"/", Cur(10000), Byte(2), Variant(0.5)},
      {"/", Variant(100), Dec(u"2"), Dec(u"50")},
      {"/", Dec(u"1"), Dec(u"3"), Dec(u"0.3333333333333333333333333333")},
      {"/", Variant(u"1"), Variant(u"4"), Variant(0.25)},
      {"/", kNull, Variant(0), kNull},
      {"^", Variant(2), Variant(10), Variant(1024.0)},
      {"^", kEmpty, kEmpty, Variant(1.0)},
      {"^", kTrue, Small(3), Variant(-1.0)},
      {"^", Variant(u"2"), Variant(3), Variant(8.0)},
      {"^", Cur(20000), Dec(u"2"), Variant(4.0)},
      {"^", kNull, Variant(2), kNull},
  });
}

TEST_F(VariantOpsTest, IntegerDivisionAndModulus) {
  Check({
      {"\\", Variant(7), Variant(2), Variant(3)},
      {"\\", Variant(-7), Variant(2), Variant(-3)},
      {"\\", Byte(7), Byte(2), Byte(3)},
      {"\\", kEmpty, Byte(2), Small(0)},
      {"\\", kTrue, Small(1), Small(-1)},
      {"\\", Variant(7.5), Variant(2), Variant(4)},  // 7.5 rounds to 8 first
      {"\\", Variant(6.5), Small(1), Variant(6)},
      {"\\", Cur(25000), Small(1), Variant(2)},
      {"\\", Small(-32768), Small(-1), Variant(32768)},
      {"\\", Variant(kIntMin), Variant(-1), I64(2147483648)},
      {"\\", I64(7), Variant(2.0), I64(3)},
      {"\\", Variant(u"9"), Variant(2), Variant(4)},
      {"\\", Dec(u"100"), Dec(u"2"), Variant(50)},
      {"\\", kNull, Variant(0), kNull},
      {"mod", Variant(-7), Variant(2), Variant(-1)},
      {"mod", Variant(7), Variant(-2), Variant(1)},
      {"mod", Variant(5.5), Variant(4), Variant(2)},
      {"mod", Variant(kIntMin), Variant(-1), Variant(0)},
      {"mod", I64(kInt64Min), I64(-1), I64(0)},
      {"mod", Byte(200), Byte(7), Byte(4)},
  });
}

// Negating True gives the Smallint 1. A negated Byte becomes a Smallint and a negated Word an
// Integer, and negating a type's minimum widens it. int floors and fix truncates: int(-1.5) = -2
// and fix(-1.5) = -1. Cur(-11000), which is -1.1, floors to Cur(-20000).
TEST_F(VariantOpsTest, UnaryOperations) {
  CheckUnary({
      {"neg", kTrue, Small(1)},
      {"neg", Byte(5), Small(-5)},
      {"neg", Small(-32768), Variant(32768)},
      {"neg", Variant(kIntMin), Variant(2147483648.0)},
      {"neg", I64(kInt64Min), Dec(u"9223372036854775808")},
      {"neg", Word(5), Variant(-5)},
      {"neg", Sgl(1.5f), Sgl(-1.5f)},
      {"neg", Date(1), Date(-1)},
      {"neg", Cur(10000), Cur(-10000)},
      {"neg", Dec(u"1.5"), Dec(u"-1.5")},
      {"neg", Variant(u"1"), Variant(-1.0)},
      {"neg", kEmpty, Small(0)},
      {"neg", kNull, kNull},
      {"abs", Small(-5), Small(5)},
      {"abs", kTrue, Small(1)},
      {"abs", Variant(kIntMin), Variant(2147483648.0)},
      {"abs", Cur(-15000), Cur(15000)},
      {"abs", Short(-128), Small(128)},
      {"abs", Dec(u"-2.5"), Dec(u"2.5")},
      {"int", Sgl(-1.5f), Sgl(-2)},
      {"fix", Sgl(-1.5f), Sgl(-1)},
      {"int", Variant(1.6), Variant(1.0)},
      {"int", Cur(-11000), Cur(-20000)},
      {"fix", Cur(-16000), Cur(-10000)},
      {"int", Dec(u"-1.5"), Dec(u"-2")},
      {"fix", Dec(u"-1.5"), Dec(u"-1")},
      {"int", Variant(u"-1.5"), Variant(-2.0)},
      {"fix", kTrue, Small(-1)},
      {"int", kEmpty, Small(0)},
      {"fix", Byte(7), Byte(7)},
      {"int", kNull, kNull},
  });
}

// Null acts as unknown: False and Null is False, True or Null is True. With integers, 0 and Null
// is 0 and a non-zero value or Null is that value. a imp Null gives not a when not a is non-zero
// (Byte 0 gives 255, and 2 gives -3); when not a is zero, it gives Null.
TEST_F(VariantOpsTest, LogicalOperationsUseThreeValuedNull) {
  Check({
      {"and", kTrue, kFalse, kFalse},
      {"and", kFalse, kNull, kFalse},
      {"and", kTrue, kNull, kNull},
      {"or", kTrue, kNull, kTrue},
      {"or", kFalse, kNull, kNull},
      {"xor", kNull, kTrue, kNull},
      {"and", kNull, Variant(0), Variant(0)},
      {"and", kNull, Variant(1), kNull},
      {"or", kNull, Byte(1), Byte(1)},
      {"and", kEmpty, kNull, Small(0)},
      {"or", kEmpty, kNull, kNull},
      {"eqv", kTrue, kFalse, kFalse},
      {"eqv", kNull, kTrue, kNull},
      {"eqv", Variant(12), Variant(10), Variant(~(12 ^ 10))},
      {"imp", kNull, kTrue, kTrue},
      {"imp", kNull, kFalse, kNull},
      {"imp", kTrue, kNull, kNull},
      {"imp", kFalse, kNull, kTrue},
      {"imp", Byte(0), kNull, Byte(255)},
      {"imp", Variant(2), kNull, Variant(-3)},
      {"imp", Byte(0), Sgl(0), Variant(-1)},
      {"imp", kTrue, kEmpty, Small(0)},
  });
}

// Byte with Byte stays Byte. Byte with Smallint, and Boolean with Byte, give Smallint, and Boolean
// with Integer gives Integer. "True" and "False" are read as Booleans, while "6" and 3 give the
// Integer 2. Shift counts wrap at the operand width: 1 shl 33 = 2, and shl -1 acts as a shift by
// 31, giving Integer min. shr fills with zeros: -1 shr 28 = 15.
TEST_F(VariantOpsTest, BitwiseResultClasses) {
  Check({
      {"and", Variant(12), Variant(10), Variant(8)},
      {"and", Byte(255), Byte(15), Byte(15)},
      {"and", Byte(255), Small(-1), Small(255)},
      {"and", kTrue, Byte(255), Small(255)},
      {"and", kTrue, Variant(5), Variant(5)},
      {"or", kEmpty, Byte(1), Small(1)},
      {"and", Variant(2.5), Variant(3), Variant(2)},  // 2.5 rounds to 2
      {"and", Cur(10000), kTrue, Variant(1)},
      {"and", I64(kInt64Max), Variant(-1), I64(kInt64Max)},
      {"and", Variant(u"True"), Variant(u"False"), kFalse},
      {"or", Variant(u"true"), kFalse, kTrue},
      {"and", Variant(u"6"), Variant(3), Variant(2)},
      {"xor", Variant(12), Variant(10), Variant(6)},
      {"shl", Variant(1), Variant(33), Variant(2)},
      {"shl", Variant(1), Variant(-1), Variant(kIntMin)},
      {"shr", Variant(-1), Variant(28), Variant(15)},
      {"shl", I64(1), Variant(40), I64(int64_t{1} << 40)},
      {"shr", I64(-1), Variant(60), I64(15)},
      {"shl", kNull, Variant(1), kNull},
  });
  // Floating and Currency operands are rounded to integers first: 2.6 becomes 3 and not 3 = -4.
  // Cur(10000) is 1, and not 1 gives the Integer -2.
  CheckUnary({
      {"not", kTrue, kFalse},
      {"not", Variant(0), Variant(-1)},
      {"not", Byte(1), Byte(254)},
      {"not", kEmpty, Small(-1)},
      {"not", Variant(2.6), Variant(-4)},
      {"not", Variant(u"1"), Variant(-2)},
      {"not", Cur(10000), Variant(-2)},
      {"not", I64(0), I64(-1)},
      {"not", kNull, kNull},
  });
}

// & turns both operands into text. Null counts as empty text unless both operands are Null, and
// Cur(25000) & Dec(u"0.5") gives "2.5" followed by "0.5".
TEST_F(VariantOpsTest, ConcatenationTurnsOperandsIntoText) {
  Check({
      {"&", Variant(u"ab"), Variant(u"cd"), Variant(u"abcd")},
      {"&", Variant(u"ab"), kNull, Variant(u"ab")},
      {"&", kEmpty, Variant(u"ab"), Variant(u"ab")},
      {"&", kNull, kNull, kNull},
      {"&", kEmpty, kEmpty, Variant(u"")},
      {"&", Variant(12), Variant(34), Variant(u"1234")},
      {"&", kTrue, Variant(u""), Variant(u"True")},
      {"&", Variant(1.5), Variant(u"x"), Variant(u"1.5x")},
      {"&", Cur(25000), Dec(u"0.5"), Variant(u"2.50.5")},
  });
  // Joining with empty text shares the other string instead of copying it.
  const Variant text(u"shared");
  // Compares string pointers, not contents, so these checks fail if the result is a copy.
  EXPECT_EQ(VarCat(text, Variant(u"")).VOleStr, text.VOleStr);
  EXPECT_EQ(VarCat(kNull, text).VOleStr, text.VOleStr);
}

// flags 0 means ordinal comparison that is case-sensitive; kCompareIgnoreCase turns on case
// folding.
struct CompareCase {
  Variant left, right;
  int expected;
  unsigned flags = 0;
};

TEST_F(VariantOpsTest, ComparisonOrdersNumbersStringsAndNull) {
  // Text compares by code unit, so 'a' (0x61) sorts after 'B' (0x42). Ignoring case, "ß" matches
  // "SS" and "Ä" matches "ä". Numeric text compares as a number against numbers, and non-numeric
  // text sorts above any number. Single operands are compared at Single precision, so 1 + 1e-8
  // rounds to 1.
  const std::vector<CompareCase> cases = {
      {Variant(1), Variant(1.0), VARCMP_EQ},
      {Small(1), Small(2), VARCMP_LT},
      {Variant(2), kEmpty, VARCMP_GT},
      {kNull, Variant(1), VARCMP_NULL},
      {Variant(u"x"), kNull, VARCMP_NULL},
      {Variant(u"abc"), Variant(u"abd"), VARCMP_LT},
      {Variant(u"a"), Variant(u"B"), VARCMP_GT},  // ordinal by code unit
      {Variant(u"a"), Variant(u"B"), VARCMP_LT, kCompareIgnoreCase},
      {Variant(u"Stra\u00DFe"), Variant(u"STRASSE"), VARCMP_EQ, kCompareIgnoreCase},
      {Variant(u"\u00C4rger"), Variant(u"\u00E4RGER"), VARCMP_EQ, kCompareIgnoreCase},
      {Variant(u""), kEmpty, VARCMP_EQ},
      {Variant(u"0"), kEmpty, VARCMP_GT},
      {Variant(u"7"), Variant(42), VARCMP_LT},  // numeric, not textual
      {Variant(42), Variant(u" 7 "), VARCMP_GT},
      {Variant(u"abc"), Variant(1), VARCMP_GT},
      {Variant(1), Variant(u"abc"), VARCMP_LT},
      {kTrue, Variant(0), VARCMP_LT},  // True is -1
      {Cur(15000), Variant(1), VARCMP_GT},
      {Cur(10000), Byte(1), VARCMP_EQ},
      {Dec(u"1.00000000000000000001"), Variant(1.0), VARCMP_GT},
      {Dec(u"79228162514264337593543950335"), Variant(1e300), VARCMP_LT},
      {Sgl(1), Variant(1 + 1e-8), VARCMP_EQ},  // Single precision, as OLE compares
      {I64(kInt64Max), I64(kInt64Max - 1), VARCMP_GT},
      {LongWord(4000000000u), Variant(-1), VARCMP_GT},
      {Date(36526), Variant(u"36526"), VARCMP_EQ},
      {Variant::FromError(3), Variant::FromError(3), VARCMP_EQ},
  };
  for (const CompareCase& c : cases)
    EXPECT_EQ(VarCmp(c.left, c.right, c.flags), c.expected)
        << Describe(c.left) << " vs " << Describe(c.right);
}

TEST_F(VariantOpsTest, OperandsAreFollowedThroughReferences) {
  Variant a(40), b(u"2");
  const Variant ra = Variant::RefTo(&a), rb = Variant::RefTo(&b);
  // 40 + "2" gives the Double 42.0, because the text is parsed as Double, as with "12" + 4.
  EXPECT_TRUE(Same(VarAdd(ra, rb), Variant(42.0)));
  EXPECT_TRUE(Same(VarAnd(ra, Variant::RefTo(&a)), Variant(40)));
  EXPECT_EQ(VarCmp(rb, Variant(u"2")), VARCMP_EQ);
  EXPECT_TRUE(Same(VarNeg(ra), Variant(-40)));
  EXPECT_TRUE(Same(VarCat(ra, rb), Variant(u"402")));
}

// The expected exception is named by its ClassName text, so one catch of Exception covers every
// row. An empty message skips the message check.
struct ErrorCase {
  const char* op;
  Variant left, right;
  const char* exceptionClass;
  std::u16string message;
};

TEST_F(VariantOpsTest, FaultsRaiseTheRuntimeExceptions) {
  const Variant array = VarArrayOf(std::vector<Variant>{Variant(1)});
  // 1.0 / 0.0 is EZeroDivide, but 0 / Empty is 0 / 0 and raises EInvalidOp. 0 ^ -1 divides by
  // zero, and -8 ^ 0.5 is invalid. Arrays raise EVariantInvalidOpError even for &.
  const std::vector<ErrorCase> cases = {
      {"\\", Variant(1), Variant(0), "EIntDivByZero", u"Division by zero"},
      {"mod", Variant(1), kEmpty, "EIntDivByZero", u""},
      {"/", Variant(1.0), Variant(0.0), "EZeroDivide", u"Floating point division by zero"},
      {"/", Variant(0), kEmpty, "EInvalidOp", u"Invalid floating point operation"},
      {"/", Dec(u"1"), Dec(u"0"), "EZeroDivide", u""},
      {"*", Variant(1e308), Variant(10.0), "EOverflow", u"Floating point overflow"},
      {"+", Variant(1.7e308), Variant(1.7e308), "EOverflow", u""},
      {"^", Variant(0), Variant(-1), "EZeroDivide", u""},
      {"^", Variant(-8), Variant(0.5), "EInvalidOp", u""},
      {"^", Variant(10), Variant(400), "EOverflow", u""},
      {"+", Variant(u"abc"), Variant(1), "EVariantTypeCastError",
       u"Could not convert variant of type (String) into type (Double)"},
      {"+", Variant::FromError(1), Variant(1), "EVariantTypeCastError", u""},
      {"+", Cur(kInt64Max), Cur(1), "EVariantOverflowError", u""},
      {"+", Dec(u"79228162514264337593543950335"), Variant(1), "EVariantOverflowError", u""},
      {"\\", I64(kInt64Min), I64(-1), "EVariantOverflowError", u""},
      {"\\", Variant(1e10), Variant(1), "EVariantOverflowError", u""},
      {"and", Variant(1e10), Variant(1), "EVariantOverflowError", u""},
      {"and", Variant(u"x"), Variant(1), "EVariantTypeCastError", u""},
      {"+", array, Variant(1), "EVariantInvalidOpError", u"Invalid variant operation"},
      {"&", array, Variant(u"x"), "EVariantInvalidOpError", u""},
      {"and", Variant::FromError(1), kTrue, "EVariantTypeCastError", u""},
  };
  for (const ErrorCase& c : cases) {
    const std::string label = Describe(c.left) + " " + c.op + " " + Describe(c.right);
    try {
      const Variant result = Binary(c.op)(c.left, c.right);
      ADD_FAILURE() << label << " gave " << Describe(result);
    } catch (const Exception& e) {
      EXPECT_EQ(Utf16ToUtf8(e.ClassName()), c.exceptionClass) << label;
      if (!c.message.empty()) {
        EXPECT_EQ(e.Message().view(), c.message) << label;
      }
    }
  }
  // VarCmp applies the same checks: an array operand is an invalid operation and an error value is
  // a cast error.
  EXPECT_THROW(VarCmp(array, Variant(1)), EVariantInvalidOpError);
  EXPECT_THROW(VarCmp(Variant::FromError(1), Variant(1)), EVariantTypeCastError);
  // Currency has no positive counterpart to its minimum, so negating it overflows.
  EXPECT_THROW(VarNeg(Cur(kInt64Min)), EVariantOverflowError);
  EXPECT_THROW(VarInt(Cur(kInt64Min)), EVariantOverflowError);  // the whole part leaves the range
  EXPECT_THROW(VarNot(Variant(1e20)), EVariantOverflowError);
}

// The same object is passed as both operands and then receives the result: "4" + "4" concatenates
// to "44", and "44" - 2 parses the text and gives the Double 42.0.
TEST_F(VariantOpsTest, ResultMayReplaceAnOperand) {
  Variant total(u"4");
  total = VarAdd(total, total);  // "44": two strings concatenate
  EXPECT_TRUE(Same(total, Variant(u"44")));
  total = VarSub(total, Variant(2));
  EXPECT_TRUE(Same(total, Variant(42.0)));
}

}  // namespace
}  // namespace qob
