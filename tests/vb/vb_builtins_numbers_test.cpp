// The numeric and conversion built-ins: results and their Variant types,
// Null handling, argument ranges and the runtime's faults.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "vb/vb_builtins_test_support.h"

namespace qob {
namespace {

using namespace testing;
using vb_test::kParamCountError;
using vb_test::kValueError;
using vb_test::VbBuiltinsTest;

// Math results are Doubles even for Integer arguments, while Sgn alone answers Integer and
// converts a string such as "7" first. Null passes through Abs, Int and Fix but raises in Sin and
// Sgn.
TEST_F(VbBuiltinsTest, NumericFunctionsGiveDoublesAndRaiseOnFaults) {
  // Log tells zero (division by zero) from negatives (invalid operation), and Exp(1000) is past
  // the Double range. Int floors -2.5 to -3, where Fix truncates it to -2.
  CheckCases({
      {"Abs", {Int(-3)}, "Double 3"},
      {"Abs", {Str(u"-2.5")}, "Double 2.5"},
      {"Abs", {Null()}, "Null"},
      {"Atn", {Int(0)}, "Double 0"},
      {"Cos", {Int(0)}, "Double 1"},
      {"Sin", {Int(0)}, "Double 0"},
      {"Tan", {Int(0)}, "Double 0"},
      {"Sin", {Null()}, kValueError},
      {"Sqr", {Int(9)}, "Double 3"},
      {"Sqr", {Dbl(2.25)}, "Double 1.5"},
      {"Sqr", {Int(-1)}, kValueError},
      {"Exp", {Int(0)}, "Double 1"},
      {"Exp", {Int(1000)}, "error EOverflow: Floating point overflow"},
      {"Log", {Int(1)}, "Double 0"},
      {"Log", {Int(0)}, "error EZeroDivide: Floating point division by zero"},
      {"Log", {Int(-1)}, "error EInvalidOp: Invalid floating point operation"},
      {"Int", {Dbl(-2.5)}, "Double -3"},
      {"Int", {Dbl(2.5)}, "Double 2"},
      {"Int", {Null()}, "Null"},
      {"Fix", {Dbl(-2.5)}, "Double -2"},
      {"Fix", {Null()}, "Null"},
      {"Sgn", {Dbl(-0.5)}, "Integer -1"},
      {"Sgn", {Int(0)}, "Integer 0"},
      {"Sgn", {Str(u"7")}, "Integer 1"},
      {"Sgn", {Null()}, kValueError},
  });
}

// Exact halves go to the even neighbour; one argument gives a 64-bit integer.
TEST_F(VbBuiltinsTest, RoundGoesToEvenAndKeepsItsResultsInRange) {
  // 1e19 is past the largest Int64, about 9.22e18, so it raises an integer overflow. With a digit
  // count, 2.25 and 2.35 reach the halves 22.5 and 23.5, which go to 22 and 24. The texts are the
  // doubles nearest 2.2 and 2.4, written with 17 significant digits. Digit counts run from 0 to
  // 16.
  CheckCases({
      {"Round", {Dbl(2.5)}, "Int64 2"},
      {"Round", {Dbl(3.5)}, "Int64 4"},
      {"Round", {Dbl(-2.5)}, "Int64 -2"},
      {"Round", {Dbl(1e18)}, "Int64 1000000000000000000"},
      {"Round", {Dbl(1e19)}, "error EIntOverflow: Integer overflow"},
      {"Round", {Dbl(2.25), Int(1)}, "Double 2.2000000000000002"},
      {"Round", {Dbl(2.35), Int(1)}, "Double 2.3999999999999999"},
      {"Round", {Dbl(1234.5678), Int(0)}, "Double 1235"},
      {"Round", {Dbl(1.5), Int(16)}, "Double 1.5"},
      {"Round", {Dbl(1.5), Int(17)}, kValueError},
      {"Round", {Dbl(1.5), Int(-1)}, kValueError},
      {"Round", {Dbl(1e300), Int(16)}, "error EOverflow: Floating point overflow"},
      {"Round", {}, kParamCountError},
      {"Round", {Int(1), Int(1), Int(1)}, kParamCountError},
  });
}

// Each part is reduced modulo 256, with red lowest. So (1,2,3) gives 1 + 2*256 + 3*65536 = 197121.
// And (256,257,-1) becomes (0,1,255), giving 256 + 255*65536 = 16711936.
TEST_F(VbBuiltinsTest, RgbTakesEachPartModulo256) {
  CheckCases({
      {"RGB", {Int(1), Int(2), Int(3)}, "Integer 197121"},
      {"RGB", {Int(255), Int(255), Int(255)}, "Integer 16777215"},
      {"RGB", {Int(256), Int(257), Int(-1)}, "Integer 16711936"},
      {"RGB", {Int(-256), Int(0), Int(0)}, "Integer 0"},
  });
}

// Every one of 200 draws must be a Double in [0, 1). More than 190 must be distinct, so a few
// repeats pass but a stuck generator fails.
TEST_F(VbBuiltinsTest, RndStaysInTheUnitIntervalAndRandomizeIsAProcedure) {
  std::set<double> seen;
  for (int i = 0; i < 200; ++i) {
    const Variant value = Call("Rnd", {});
    ASSERT_EQ(value.Type(), varDouble);
    ASSERT_GE(value.VDouble, 0.0);
    ASSERT_LT(value.VDouble, 1.0);
    seen.insert(value.VDouble);
  }
  EXPECT_GT(seen.size(), 190u);
  // Randomize is a procedure: called for its effect it gives Empty, and using its result raises a
  // type mismatch.
  EXPECT_EQ(Outcome("Randomize", {}, bkNon, false), "Empty");
  EXPECT_EQ(Outcome("Randomize", {}, bkNon, true),
            "error EQOBVMRuntime: Invalid type cast or type mismatch");
}

// CByte wraps 300 to 44 and -1 to 255. CCur keeps four decimals, so 1.23456 becomes 12346/10000.
// CInt sends halves to the even neighbour. Text that is no date, or a Double past the Date range,
// raises the Variant conversion errors.
TEST_F(VbBuiltinsTest, ConversionsGiveTheirTypesWithTheRuntimesConversionRules) {
  CheckCases({
      {"CBool", {Int(2)}, "Boolean True"},
      {"CBool", {Str(u"false")}, "Boolean False"},
      {"CByte", {Int(300)}, "Byte 44"},
      {"CByte", {Int(-1)}, "Byte 255"},
      {"CCur", {Dbl(1.23456)}, "Currency 12346/10000"},
      {"CDate", {Str(u"2/3/2021")}, "Date 44230"},
      {"CDate", {Int(1)}, "Date 1"},
      {"CDate",
       {Str(u"no date")},
       "error EVariantTypeCastError: Could not convert variant of type (String) into type "
       "(Date)"},
      {"CDate",
       {Dbl(1e10)},
       "error EVariantOverflowError: Arithmetic overflow converting variant of type (Double) into "
       "type (Date)"},
      {"CDbl", {Str(u"1.5")}, "Double 1.5"},
      {"CInt", {Dbl(2.5)}, "Integer 2"},
      {"CInt", {Dbl(3.5)}, "Integer 4"},
      {"CLng", {Str(u"-7")}, "Integer -7"},
      {"CInt",
       {Str(u"x")},
       "error EVariantTypeCastError: Could not convert variant of type (String) into type "
       "(Integer)"},
      {"CSng", {Dbl(0.5)}, "Single 0.5"},
      {"CStr", {Int(12)}, "String \"12\""},
      {"CStr", {Bool(true)}, "String \"True\""},
      {"CStr", {Dbl(0.5)}, "String \"0.5\""},
      {"CStr", {Null()}, kValueError},
  });
}

// 65536 gives "0", 0xABCDE gives "BCDE", and -1 gives FFFF in hex or 177777 in octal. A
// non-numeric string fails the Integer conversion.
TEST_F(VbBuiltinsTest, OctAndHexWriteTheLow16Bits) {
  CheckCases({
      {"Hex", {Int(255)}, "String \"FF\""},
      {"Hex", {Int(-1)}, "String \"FFFF\""},
      {"Hex", {Int(65536)}, "String \"0\""},
      {"Hex", {Int(0xABCDE)}, "String \"BCDE\""},
      {"Oct", {Int(8)}, "String \"10\""},
      {"Oct", {Int(0)}, "String \"0\""},
      {"Oct", {Int(-1)}, "String \"177777\""},
      {"Hex",
       {Str(u"x")},
       "error EVariantTypeCastError: Could not convert variant of type (String) into type "
       "(Integer)"},
  });
}

}  // namespace
}  // namespace qob
