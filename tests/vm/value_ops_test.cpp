/*
 * Checks the value operations against tables of operands and expected answers: QOBBinaryOp for
 * arithmetic, logic, shifts and concatenation, QOBCompare for comparisons, and QOBNegate and
 * QOBNot for unary operations. Results are matched with Same against an expected Variant built
 * with a given type, and failure messages spell the operation with OpName and Describe. Overflow
 * rows accept either an EVariantOverflowError or the exact widened value, while fault rows compare
 * the raised exception's ClassType. A second form of QOBBinaryOp hands some faults back through an
 * exception_ptr. Further tests cover a result slot that aliases an operand, and operands reached
 * through references.
 */
#include "vm/value_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <string>

#include "ole/safearray.h"
#include "ole/variant_convert.h"
#include "rtl/exception_object.h"
#include "rtl/exceptions.h"
#include "support/empty_dispatch.h"
#include "support/variant_values.h"
#include "vm/operator_names.h"

namespace qob {
namespace {

using namespace testing;
using vmtest::OpName;

// One table row: the operands, the operator code, and the Variant the operation should produce.
struct BinaryCase {
  Variant left;
  TQOBOperator op;
  Variant right;
  Variant expected;
};

// Runs the four-argument QOBBinaryOp into a fresh Variant and reports a mismatch with both
// operands, the operator's spelling and the two results.
void ExpectBinary(const BinaryCase& c) {
  Variant result;
  QOBBinaryOp(c.left, c.right, result, c.op);
  EXPECT_TRUE(Same(result, c.expected))
      << Describe(c.left) << " " << OpName(c.op) << " " << Describe(c.right) << " gave "
      << Describe(result) << ", expected " << Describe(c.expected);
}

// ---- Binary operations ----

TEST(ValueOpsBinaryTest, IntegerPathsKeepTheirResultTypes) {
  // Integer division truncates toward zero and mod takes the left operand's sign: -7 div 2 = -3,
  // -7 mod 2 = -1, 7 mod -2 = 1. Shift counts use only their low bits, so 1 shl 33 = 2 and 1 shl
  // -1 shifts by 31. Shr is logical, so -16 (0xFFFFFFF0) shr 28 = 15. Eqv is not (a xor b): 12 xor
  // 10 = 6, not 6 = -7. Imp is (not a) or b: -13 or 10 = -5.
  const BinaryCase cases[] = {
      {Int(7), opIntDivide, Int(2), Int(3)},
      {Int(-7), opIntDivide, Int(2), Int(-3)},
      {Int(-7), opModulus, Int(2), Int(-1)},
      {Int(7), opModulus, Int(-2), Int(1)},
      {Int(40), opSubtract, Int(50), Int(-10)},
      {Int(-6), opMultiply, Int(7), Int(-42)},
      {Byte(200), opAdd, Byte(100), Int(300)},
      {Small(32767), opAdd, Small(1), Int(32768)},
      {Short(-100), opSubtract, Byte(200), Int(-300)},
      {Int(1), opShl, Int(33), Int(2)},
      {Int(1), opShl, Int(-1), Int(std::numeric_limits<int32_t>::min())},
      {Int(-16), opShr, Int(28), Int(15)},
      {Int(12), opAnd, Int(10), Int(8)},
      {Int(12), opOr, Int(10), Int(14)},
      {Int(12), opXor, Int(10), Int(6)},
      {Int(12), opEqv, Int(10), Int(-7)},
      {Int(12), opImp, Int(10), Int(-5)},
      {Word(1), opAdd, Int(1), I64(2)},
      {LongWord(4000000000u), opAdd, Int(1), I64(4000000001)},
      {LongWord(4000000000u), opSubtract, Small(-1), I64(4000000001)},
      {I64(int64_t{1} << 40), opIntDivide, Int(-1024), I64(-(int64_t{1} << 30))},
      {I64(-7), opModulus, Word(2), I64(-1)},
      {I64(1), opShl, Int(65), I64(2)},
      {I64(-1), opShr, Int(60), I64(15)},
      {Word(0xF0F0), opXor, LongWord(0xFFFFFFFF), I64(0xFFFF0F0F)},
      {I64(12), opEqv, I64(10), I64(-7)},
  };
  // Narrow operands widen to Int, as Byte 200 + Byte 100 = 300 shows. A Word or LongWord operand
  // moves the result to Int64, even for Word 1 + Int 1. The Int64 rows take shift counts within 64
  // bits, so 1 shl 65 = 2.
  for (const BinaryCase& c : cases) ExpectBinary(c);
}

TEST(ValueOpsBinaryTest, BooleansAndDoubles) {
  // With both sides Boolean, the logic operators answer Boolean, while arithmetic and shifts count
  // True as 1 (True + True = 2). Beside an integer True is -1, so True + 1 = 0, True and 5 = -1
  // and 5 = 5, and 5 eqv True = not (5 xor -1) = not -6 = 5.
  const BinaryCase cases[] = {
      // Both Boolean: logic gives Boolean, arithmetic counts True as 1.
      {Bool(true), opAnd, Bool(false), Bool(false)},
      {Bool(true), opOr, Bool(false), Bool(true)},
      {Bool(true), opXor, Bool(true), Bool(false)},
      {Bool(true), opEqv, Bool(false), Bool(false)},
      {Bool(false), opEqv, Bool(false), Bool(true)},
      {Bool(true), opImp, Bool(false), Bool(false)},
      {Bool(false), opImp, Bool(false), Bool(true)},
      {Bool(true), opAdd, Bool(true), Int(2)},
      {Bool(true), opShl, Bool(true), Int(2)},
      // Mixed with an integer, True is -1.
      {Bool(true), opAdd, Int(1), Int(0)},
      {Bool(true), opAnd, Int(5), Int(5)},
      {Int(5), opEqv, Bool(true), Int(5)},
      // Either side floating: Double.
      {Sgl(1.5f), opAdd, Int(1), Dbl(2.5)},
      {Int(7), opDivide, Dbl(2), Dbl(3.5)},
      {Dbl(0.5), opMultiply, LongWord(4000000000u), Dbl(2000000000)},
      {Bool(true), opSubtract, Dbl(0.25), Dbl(-1.25)},
      {I64(int64_t{1} << 53), opAdd, Dbl(2), Dbl(9007199254740994.0)},
  };
  // A Single or Double on either side makes the result Double. So does True - 0.25, with True
  // counted as -1: -1 - 0.25 = -1.25.
  for (const BinaryCase& c : cases) ExpectBinary(c);
}

TEST(ValueOpsBinaryTest, GeneralPathOperators) {
  // Division and power give Double here, 7 / 2 = 3.5 and 2 ^ 10 = 1024, and text is converted
  // first: '4' ^ 0.5 = 2. Concatenation renders each side as text, True as 'True'. Eqv rows
  // without Null work on integers: 2.0 eqv True is not (2 xor -1) = 2, and '3' eqv 5 is not (3 xor
  // 5) = -7.
  const BinaryCase cases[] = {
      {Int(7), opDivide, Int(2), Dbl(3.5)},
      {Int(2), opPower, Int(10), Dbl(1024)},
      {Str(u"4"), opPower, Dbl(0.5), Dbl(2)},
      // Concatenation: Empty and Null are empty text.
      {Str(u"ab"), opConcat, Null(), Str(u"ab")},
      {Variant(), opConcat, Str(u"ab"), Str(u"ab")},
      {Null(), opConcat, Null(), Str(u"")},
      {Int(12), opConcat, Int(34), Str(u"1234")},
      {Str(u"x"), opConcat, Int(-5), Str(u"x-5")},
      {Bool(true), opConcat, Str(u"!"), Str(u"True!")},
      {Str(u"ab"), opConcat, Str(u"cd"), Str(u"abcd")},
      // Eqv and Imp with Null are three-valued.
      {Null(), opEqv, Bool(true), Null()},
      {Int(3), opEqv, Null(), Null()},
      {Dbl(2.0), opEqv, Bool(true), Int(2)},
      {Str(u"3"), opEqv, Dbl(5), Int(-7)},
      {Null(), opImp, Bool(true), Bool(true)},
      {Null(), opImp, Bool(false), Null()},
      {Bool(true), opImp, Null(), Null()},
      {Bool(false), opImp, Null(), Bool(true)},
      {Null(), opImp, Null(), Null()},
      {Null(), opImp, Int(5), Int(5)},
      {Int(5), opImp, Null(), Int(-6)},
      {Dbl(5), opImp, Bool(false), Int(-6)},
      {Bool(false), opImp, Dbl(5), Int(-1)},
  };
  // In these Null rows Imp answers True when the left is False or the right is True, and otherwise
  // Null. An integer beside Null gives a number instead: Null imp 5 = 5, and 5 imp Null = not 5 =
  // -6.
  for (const BinaryCase& c : cases) ExpectBinary(c);
}

// Overflowing integer arithmetic is handed to the general operation, which
// widens the result or raises its overflow error; it never wraps.
TEST(ValueOpsBinaryTest, IntegerOverflowIsNeverWrapped) {
  // The exact field holds the true result as a Double; in each row it lies outside the range of
  // the operands' integer type. The one exception is kMin32 mod -1, whose exact answer 0 fits
  // while kMin32 div -1 does not.
  constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
  const struct {
    Variant left;
    TQOBOperator op;
    Variant right;
    double exact;
  } cases[] = {
      {Int(kMax32), opAdd, Int(1), 2147483648.0},
      {Int(kMin32), opSubtract, Int(1), -2147483649.0},
      {Int(65536), opMultiply, Int(65536), 4294967296.0},
      {Int(kMin32), opIntDivide, Int(-1), 2147483648.0},
      {Int(kMin32), opModulus, Int(-1), 0},
      {I64(kMax64), opAdd, Int(1), 9223372036854775808.0},
      {I64(kMin64), opSubtract, Word(1), -9223372036854775809.0},
      {I64(kMin64), opMultiply, I64(-1), 9223372036854775808.0},
      {I64(kMin64), opIntDivide, I64(-1), 9223372036854775808.0},
  };
  for (const auto& c : cases) {
    Variant result;
    try {
      // Either the operation refuses with EVariantOverflowError, or its result, read as a Double,
      // must equal the exact value; a wrapped kMax32 + 1 would read as -2147483648 and fail.
      QOBBinaryOp(c.left, c.right, result, c.op);
    } catch (const EVariantOverflowError&) {
      continue;  // refusing is as good as widening; wrapping is the fault
    }
    EXPECT_EQ(VarToDouble(result), c.exact) << Describe(c.left) << " " << OpName(c.op) << " "
                                            << Describe(c.right) << " gave " << Describe(result);
  }
}

// Runs action and requires it to throw an Exception whose ClassType equals expected. Finishing
// without a throw is a failure, and exceptions of other types are not caught here.
void ExpectRaises(const std::function<void()>& action, TClass expected, const std::string& what) {
  try {
    action();
    ADD_FAILURE() << what << ": no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassType(), expected) << what << " raised " << Utf16ToUtf8(e.ClassName());
  }
}

TEST(ValueOpsBinaryTest, FaultsRaiseTheRuntimeExceptions) {
  // A one-dimensional variant array with bounds 0 to 2, used as an operand the operations must
  // refuse.
  Variant array = VarArrayCreate(std::vector<TSafeArrayBound>{{0, 2}});
  // Division by zero is told apart by operator. Integer div and mod raise EIntDivByZero, even with
  // False as the divisor, while / raises EZeroDivide, or EInvalidOp for 0 / 0. opEqual is a
  // comparison handled by QOBCompare, so QOBBinaryOp refuses it, as it refuses code 12, which
  // OpName spells as ?12.
  const struct {
    Variant left;
    TQOBOperator op;
    Variant right;
    TClass error;
  } cases[] = {
      {Int(1), opIntDivide, Int(0), EIntDivByZero::StaticClass()},
      {Byte(1), opModulus, Bool(false), EIntDivByZero::StaticClass()},
      {I64(1), opIntDivide, Word(0), EIntDivByZero::StaticClass()},
      {Dbl(1), opDivide, Int(0), EZeroDivide::StaticClass()},
      {Dbl(-1), opDivide, Dbl(0), EZeroDivide::StaticClass()},
      {Int(0), opDivide, Dbl(0), EInvalidOp::StaticClass()},
      {Dbl(1e308), opMultiply, Int(10), EOverflow::StaticClass()},
      {Dbl(-1e308), opSubtract, Dbl(1e308), EOverflow::StaticClass()},
      {Int(0), opPower, Int(-1), EZeroDivide::StaticClass()},
      {Int(-8), opPower, Dbl(0.5), EInvalidOp::StaticClass()},
      {Int(10), opPower, Int(400), EOverflow::StaticClass()},
      {array, opEqv, Bool(true), EVariantTypeCastError::StaticClass()},
      {Null(), opImp, array, EVariantTypeCastError::StaticClass()},
      {array, opConcat, Str(u"x"), EVariantTypeCastError::StaticClass()},
      {Int(1), opEqual, Int(1), EVariantInvalidOpError::StaticClass()},
      {Str(u"a"), static_cast<TQOBOperator>(12), Str(u"b"), EVariantInvalidOpError::StaticClass()},
  };
  for (const auto& c : cases) {
    Variant result;
    ExpectRaises([&] { QOBBinaryOp(c.left, c.right, result, c.op); }, c.error,
                 Describe(c.left) + " " + OpName(c.op) + " " + Describe(c.right));
  }
}

// The dispatch loop raises the faults the direct paths find without a
// throw; the general operations' errors still arrive thrown.
TEST(ValueOpsBinaryTest, TheDispatchLoopsFormReturnsDirectPathFaultsAndThrowsGeneralErrors) {
  Variant array = VarArrayCreate(std::vector<TSafeArrayBound>{{0, 2}});
  // returned tells where the fault should surface: through the return value and fault, or as a
  // throw. The integer division and floating faults fall in the first group. Power overflow, array
  // + 1 and 'x' * 2 come from the general operations and are thrown.
  const struct {
    Variant left;
    TQOBOperator op;
    Variant right;
    TClass error;
    bool returned;  // false: thrown
  } cases[] = {
      {Int(1), opIntDivide, Int(0), EIntDivByZero::StaticClass(), true},
      {Int(1), opModulus, Int(0), EIntDivByZero::StaticClass(), true},
      {I64(1), opIntDivide, Word(0), EIntDivByZero::StaticClass(), true},
      {Int(1), opDivide, Int(0), EZeroDivide::StaticClass(), true},
      {Dbl(-1), opDivide, Dbl(0), EZeroDivide::StaticClass(), true},
      {Int(0), opDivide, Dbl(0), EInvalidOp::StaticClass(), true},
      {Dbl(1e308), opMultiply, Int(10), EOverflow::StaticClass(), true},
      {Int(10), opPower, Int(400), EOverflow::StaticClass(), false},
      {array, opAdd, Int(1), EVariantInvalidOpError::StaticClass(), false},
      {Str(u"x"), opMultiply, Int(2), EVariantTypeCastError::StaticClass(), false},
  };
  for (const auto& c : cases) {
    const std::string what = Describe(c.left) + " " + OpName(c.op) + " " + Describe(c.right);
    Variant result;
    // Receives the fault when the call returns false instead of throwing.
    std::exception_ptr fault;
    try {
      // Every row faults, so the five-argument form must never report success; reaching the next
      // line means the fault was returned.
      EXPECT_FALSE(QOBBinaryOp(c.left, c.right, result, c.op, fault)) << what;
      EXPECT_TRUE(c.returned) << what << ": returned, expected a throw";
    } catch (const Exception& e) {
      EXPECT_FALSE(c.returned) << what << ": thrown, expected to be returned";
      EXPECT_EQ(e.ClassType(), c.error) << what << " raised " << Utf16ToUtf8(e.ClassName());
      // A thrown fault has been checked already, so the exception_ptr is not inspected.
      continue;
    }
    const Exception* error = ExceptionObjectOf(fault);
    // ASSERT ends the whole test when no Exception can be taken from fault, since the next line
    // would read through a null pointer.
    ASSERT_NE(error, nullptr) << what;
    EXPECT_EQ(error->ClassType(), c.error)
        << what << " returned " << Utf16ToUtf8(error->ClassName());
  }
}

TEST(ValueOpsBinaryTest, ResultMayAliasAnOperandAndReferencesAreFollowed) {
  Variant counter = Int(41);
  // The same Variant is operand and result: 41 + 1 writes 42 back into counter.
  QOBBinaryOp(counter, Int(1), counter, opAdd);
  EXPECT_TRUE(Same(counter, Int(42)));

  Variant text = Str(u"ab");
  // All three arguments are one Variant; the answer is 'abab' only if both operands are read
  // before the result is written.
  QOBBinaryOp(text, text, text, opConcat);
  EXPECT_TRUE(Same(text, Str(u"abab")));

  // The reference is followed for reading; the result replaces the slot.
  Variant target = Int(10);
  Variant link = Variant::RefTo(&target);
  Variant linkToLink = Variant::RefTo(&link);
  Variant result;
  // Two levels of reference are followed to the 10, giving 10 * 3 = 30.
  QOBBinaryOp(linkToLink, Int(3), result, opMultiply);
  EXPECT_TRUE(Same(result, Int(30)));
  // With link as the result, the string '10!' replaces the reference in link itself, and target
  // keeps its Int 10.
  QOBBinaryOp(link, Str(u"!"), link, opConcat);
  EXPECT_TRUE(Same(link, Str(u"10!")));
  EXPECT_TRUE(Same(target, Int(10)));
}

// ---- Comparisons ----

TEST(ValueOpsCompareTest, OperatorsOverTypePairs) {
  // Two distinct objects: a and sameA hold the same pointer, and b holds the other.
  ComPtr<IDispatch> first(new testing::TEmptyDispatch), second(new testing::TEmptyDispatch);
  const Variant a(first.get()), sameA(first.get()), b(second.get());
  // Integer comparisons go by value across signed and unsigned types, so -1 < 4000000000 and 3 <
  // Byte 200. Two Booleans order False before True, but beside an integer True is -1, so True < 0.
  // Identity operators answer true only for two objects here. Text comparison is case-sensitive,
  // so 'abc' = 'ABC' is false.
  const struct {
    Variant left;
    TQOBOperator op;
    Variant right;
    bool expected;
  } cases[] = {
      {Int(3), opLess, Byte(200), true},
      {Small(-1), opLess, Word(65535), true},
      {I64(-1), opLess, LongWord(4000000000u), true},
      {LongWord(4000000000u), opGreaterEqual, Int(-1), true},
      {Int(7), opEqual, Short(7), true},
      {Int(7), opNotEqual, Short(7), false},
      {Dbl(2.5), opGreater, Int(2), true},
      {Sgl(0.5f), opEqual, Dbl(0.5), true},
      {Dbl(2), opLessEqual, I64(2), true},
      // Both Boolean: truth values, False < True; mixed: True is -1.
      {Bool(true), opGreater, Bool(false), true},
      {Bool(true), opEqual, Bool(true), true},
      {Bool(true), opLess, Int(0), true},
      {Bool(true), opEqual, Int(-1), true},
      // Objects: the same pointer is equal and identical.
      {a, opEqual, sameA, true},
      {a, opIdentityEqual, sameA, true},
      {a, opIdentityNotEqual, sameA, false},
      {a, opNotEqual, b, true},
      {a, opIdentityNotEqual, b, true},
      {a, opIdentityEqual, b, false},
      // Identity needs two objects: anything else is neither identical nor not.
      {Int(1), opIdentityEqual, Int(1), false},
      {Int(1), opIdentityNotEqual, Int(2), false},
      {a, opIdentityEqual, Int(1), false},
      {Str(u"x"), opIdentityNotEqual, a, false},
      {Bool(true), opIdentityEqual, Bool(true), false},
      // General path: strings; Null equals only Null and orders with nothing.
      {Str(u"abc"), opLess, Str(u"abd"), true},
      {Str(u"abc"), opEqual, Str(u"ABC"), false},
      {Str(u"b"), opGreaterEqual, Str(u"a"), true},
      {Null(), opEqual, Null(), true},
      {Null(), opEqual, Int(1), false},
      {Int(1), opNotEqual, Null(), true},
      {Null(), opLess, Int(1), false},
      {Null(), opGreater, Int(1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QOBCompare(c.left, c.right, c.op), c.expected)
        << Describe(c.left) << " " << OpName(c.op) << " " << Describe(c.right);

  Variant target = Int(5);
  Variant link = Variant::RefTo(&target);
  // A reference operand is followed, so link compares as the 5 it points to.
  EXPECT_TRUE(QOBCompare(link, Int(5), opEqual));
  // An operator that is not a comparison is refused with EVariantInvalidOpError.
  ExpectRaises([] { QOBCompare(Int(1), Int(2), opAdd); }, EVariantInvalidOpError::StaticClass(),
               "compare with +");
  // Objects are refused too when the operator is & rather than a comparison.
  ExpectRaises([&] { QOBCompare(a, b, opConcat); }, EVariantInvalidOpError::StaticClass(),
               "compare objects with &");
}

// ---- Negate and Not ----

struct UnaryCase {
  Variant value;
  Variant expected;
};

// Negation keeps Small, Int, Short, Single, Double, Date, Currency and Int64. Boolean and Byte
// give Small, and Word and small LongWord values give Int. A LongWord whose negation falls below
// the Int range, 3000000000, gives Int64.
TEST(ValueOpsUnaryTest, NegateResultTypes) {
  const UnaryCase cases[] = {
      {Small(5), Small(-5)},
      {Int(7), Int(-7)},
      {Sgl(1.5f), Sgl(-1.5f)},
      {Dbl(-2.25), Dbl(2.25)},
      {Date(2), Date(-2)},
      {Cur(12345), Cur(-12345)},
      {Bool(true), Small(-1)},
      {Bool(false), Small(0)},
      {Short(-5), Short(5)},
      {Byte(5), Small(-5)},
      {Word(40000), Int(-40000)},
      {LongWord(5), Int(-5)},
      {LongWord(3000000000u), I64(-3000000000)},
      {I64(-9), I64(9)},
  };
  for (const UnaryCase& c : cases) {
    Variant result;
    QOBNegate(c.value, result);
    EXPECT_TRUE(Same(result, c.expected))
        << "-" << Describe(c.value) << " gave " << Describe(result);
  }
}

// Each value is its type's minimum, whose negation is one past the type's maximum. As with the
// binary overflows, refusing is accepted, and only a wrapped or inexact answer fails.
TEST(ValueOpsUnaryTest, NegatingAMinimumIsNeverWrapped) {
  const struct {
    Variant value;
    double exact;
  } cases[] = {
      {Small(-32768), 32768.0},
      {Short(-128), 128.0},
      {Int(std::numeric_limits<int32_t>::min()), 2147483648.0},
      {I64(std::numeric_limits<int64_t>::min()), 9223372036854775808.0},
  };
  for (const auto& c : cases) {
    Variant result;
    try {
      QOBNegate(c.value, result);
    } catch (const EVariantOverflowError&) {
      continue;
    }
    EXPECT_EQ(VarToDouble(result), c.exact)
        << "-" << Describe(c.value) << " gave " << Describe(result);
  }
}

TEST(ValueOpsUnaryTest, NotResultTypes) {
  const UnaryCase cases[] = {
      {Small(0), Small(-1)},
      {Int(5), Int(-6)},
      {Short(0), Short(-1)},
      {Byte(0x0F), Byte(0xF0)},
      {Word(0), Word(65535)},
      {LongWord(0), LongWord(4294967295u)},
      {I64(0), I64(-1)},
      // Floating values are rounded to the nearest integer, ties to even.
      {Dbl(2.6), Int(-4)},
      {Dbl(2.5), Int(-3)},
      {Dbl(3.5), Int(-5)},
      {Dbl(-2.5), Int(1)},
      {Sgl(2.6f), Int(-4)},
      {Date(1.4), Int(-2)},
      {Dbl(1e10), I64(-10000000001)},
      // Currency is rounded to whole units the same way.
      {Cur(25000), Int(-3)},
      {Cur(35000), Int(-5)},
      {Cur(-6000), Int(0)},
      {Cur(14999), Int(-2)},
      {Bool(true), Bool(false)},
      {Bool(false), Bool(true)},
      {Null(), Null()},
  };
  for (const UnaryCase& c : cases) {
    Variant result;
    QOBNot(c.value, result);
    EXPECT_TRUE(Same(result, c.expected))
        << "not " << Describe(c.value) << " gave " << Describe(result);
  }
  // Values no 64-bit integer holds overflow, as in the general not.
  for (double unrepresentable : {std::nan(""), 1e300}) {
    Variant result;
    ExpectRaises([&] { QOBNot(Dbl(unrepresentable), result); },
                 EVariantOverflowError::StaticClass(), "not " + std::to_string(unrepresentable));
  }
}

TEST(ValueOpsUnaryTest, ResultMayAliasTheOperand) {
  Variant value = Int(9);
  // Operand and result are one Variant: 9 negates to -9, and not -9 = 8.
  QOBNegate(value, value);
  EXPECT_TRUE(Same(value, Int(-9)));
  QOBNot(value, value);
  EXPECT_TRUE(Same(value, Int(8)));

  Variant target = Bool(true);
  Variant link = Variant::RefTo(&target);
  // As with the binary form, the result replaces the reference in link, and target keeps True.
  QOBNot(link, link);
  EXPECT_TRUE(Same(link, Bool(false)));
  EXPECT_TRUE(Same(target, Bool(true)));

  Variant text = Str(u"3");
  // Text is converted before negating; only the number is checked, not the result's type.
  QOBNegate(text, text);
  EXPECT_EQ(VarToDouble(text), -3.0);
}

}  // namespace
}  // namespace qob
