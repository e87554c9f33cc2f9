// The System unit's routines: results, errors of bad input, and `var`
// parameters that write back only into by-reference arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ole/variant_convert.h"
#include "wrappers/test_classes.h"

namespace qob::wrappertest {
namespace {

// Each test gets its own System unit instance, created from the unit's class after the test
// wrappers are registered.
class SystemUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestWrappers();
    System = ComPtr<IDispatch>(System_sw::Class().Create(nullptr));
  }
  // The result as text ("" for a procedure), or "error: <message>".
  std::string Call(const char16_t* AName, std::vector<Variant> AArgs = {}) {
    try {
      // Ids are positions in the class's table, so the id found through dispatch indexes its item
      // directly.
      const TQOBInvokeItem& item = System_sw::Class().DispInfo().GetItem(IdOf(System.get(), AName));
      // An item with a ResMask of 0 answers nothing, so it is called as a procedure and reported
      // as "".
      if (item.ResMask == 0) {
        CallProc(System.get(), AName, AArgs);
        return "";
      }
      // Asking for a method or a property get lets the same call read functions and properties
      // such as MaxInt or RandSeed.
      return VarToStr(
                 DispatchInvoke(System.get(), AName, DISPATCH_METHOD | DISPATCH_PROPERTYGET, AArgs))
          .ToUtf8();
    } catch (const Exception& e) {
      // Errors become text, so one table can compare failures and results alike.
      return "error: " + e.Message().ToUtf8();
    }
  }
  ComPtr<IDispatch> System;
};

TEST_F(SystemUnit, RoutinesAnswerAsTheRuntimeDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char16_t* Name;
    std::vector<Variant> Args;
    const char* Expected;
  };
  // Chr(321) gives "A": 321 is 256 + 65. Round rounds halves to even (2.5 to 2, 3.5 to 4) and
  // rejects NaN and 1e19, which lies outside Int64. Copy treats a start below 1 as 1, clips a
  // count past the end, and answers "" past the end. SetMake(0, 3, 35) is 1 + 8 = 9, and 35 adds
  // nothing. SetIn(3, 9) holds because 9 has bit 3. Random of 0 or less answers 0. Argument-count
  // errors name the routine.
  const Case cases[] = {
      {u"Chr", {Variant(321)}, "A"},
      {u"Abs", {Variant(-2.5)}, "2.5"},
      {u"Round", {Variant(2.5)}, "2"},
      {u"Round", {Variant(3.5)}, "4"},
      {u"Round", {Variant(nan)}, "error: Invalid floating point operation"},
      {u"Round", {Variant(1e19)}, "error: Invalid floating point operation"},
      {u"Trunc", {Variant(-2.7)}, "-2"},
      {u"Trunc",
       {Variant(std::numeric_limits<double>::infinity())},
       "error: Invalid floating point operation"},
      {u"Sqrt", {Variant(-1)}, "error: Invalid floating point operation"},
      {u"Ln", {Variant(0)}, "error: Floating point division by zero"},
      {u"Exp", {Variant(1e6)}, "error: Floating point overflow"},
      {u"Sqr", {Variant(1e200)}, "error: Floating point overflow"},
      {u"Frac", {Variant(-1.25)}, "-0.25"},
      {u"Copy", {Variant(u"designator"), Variant(-5), Variant(3)}, "des"},
      {u"Copy", {Variant(u"abc"), Variant(3), Variant(100)}, "c"},
      {u"Copy", {Variant(u"abc"), Variant(9), Variant(1)}, ""},
      {u"Pos", {Variant(u"sig"), Variant(u"designator")}, "3"},
      {u"Pos", {Variant(u""), Variant(u"abc")}, "0"},
      {u"Concat", {Variant(u"a"), Variant(1), Variant(true)}, "a1True"},
      {u"Length", {Variant(12345)}, "5"},
      {u"SetMake", {Variant(0), Variant(3), Variant(35)}, "9"},
      {u"SetMake", {}, "0"},
      {u"SetIn", {Variant(3), Variant(9)}, "True"},
      {u"Random", {Variant(0)}, "0"},
      {u"Random", {Variant(-4)}, "0"},
      {u"Random",
       {Variant(1), Variant(2)},
       "error: Wrong argument count. Method or property called: Random"},
      {u"Assert", {Variant(false)}, "error: Assertion failure"},
      {u"Assert",
       {Variant(true), Variant(u"m"), Variant(1)},
       "error: Wrong argument count. Method or property called: Assert"},
      {u"Str", {Variant(1)}, "error: Invalid number of parameters."},
      {u"ObjectIs", {Variant(), Variant()}, "False"},
      {u"ObjectIs", {Variant(1), Variant()}, "error: Invalid NULL variant operation"},
      {u"RecNew", {Variant()}, "error: Invalid NULL variant operation"},
      {u"RecCopy", {Variant(3)}, "error: Invalid NULL variant operation"},
      {u"MaxInt", {}, "2147483647"},
      {u"CompToCurrency", {Variant(2.6)}, "3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(c.Name, c.Args), c.Expected) << WideString(c.Name).ToUtf8();
}

TEST_F(SystemUnit, VarParametersWriteBackIntoByReferenceArgumentsOnly) {
  Variant set(9);
  // 9 is {0, 3}, and adding element 1 sets bit 1: 9 + 2 = 11.
  Call(u"Include", {Variant::RefTo(&set), Variant(1)});
  EXPECT_EQ(set.VInteger, 11);
  Call(u"Exclude", {Variant::RefTo(&set), Variant(33)});
  EXPECT_EQ(set.VInteger, 9);
  Variant text(u"");
  // Str pads 42 to width 5 as "   42". Given by value at the next call, the target keeps its text.
  Call(u"Str", {Variant(42), Variant(5), Variant::RefTo(&text)});
  EXPECT_EQ(text.String().ToUtf8(), "   42");
  Variant byValue(u"unchanged");
  Call(u"Str", {Variant(1.5), byValue});
  EXPECT_EQ(byValue.String().ToUtf8(), "unchanged");
  Variant s(u"abcdef");
  // Delete(s, 2, 3) takes out "bcd", leaving "aef". Insert at 99, past the end, appends, giving
  // "aefXY".
  Call(u"Delete", {Variant::RefTo(&s), Variant(2), Variant(3)});
  Call(u"Insert", {Variant(u"XY"), Variant::RefTo(&s), Variant(99)});
  EXPECT_EQ(s.String().ToUtf8(), "aefXY");
  // A by-reference Integer receives a converted value, a string none at all.
  int32_t target = 0;
  // A by-reference Integer built by hand: Include writes the converted set, bit 4 = 16, straight
  // into target.
  Variant intRef;
  intRef.VType = varByRef | varInteger;
  intRef.VPointer = &target;
  Call(u"Include", {intRef, Variant(4)});
  EXPECT_EQ(target, 16);
  Variant comp;
  // DoubleToComp is a procedure, so Call answers "". 2.5 goes to 2, rounding the half to even as
  // Round does.
  EXPECT_EQ(Call(u"DoubleToComp", {Variant(2.5), Variant::RefTo(&comp)}), "");
  EXPECT_EQ(VarToDouble(comp), 2.0);
}

TEST_F(SystemUnit, RandomAndItsSeed) {
  // Putting RandSeed 7 before each draw makes Random(1000000) repeat the same value. Read after a
  // draw, RandSeed still answers 7.
  DispatchInvoke(System.get(), u"RandSeed", DISPATCH_PROPERTYPUT, std::vector<Variant>{Variant(7)});
  const std::string first = Call(u"Random", {Variant(1000000)});
  EXPECT_EQ(Call(u"RandSeed"), "7");
  DispatchInvoke(System.get(), u"RandSeed", DISPATCH_PROPERTYPUT, std::vector<Variant>{Variant(7)});
  EXPECT_EQ(Call(u"Random", {Variant(1000000)}), first);
  // Random without an argument answers a fraction in [0, 1).
  for (int i = 0; i < 100; ++i) {
    const double r = VarToDouble(DispatchInvoke(System.get(), u"Random", DISPATCH_METHOD));
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

TEST_F(SystemUnit, TypesAreMembersAndTheRootClassAnswersThroughItsMetatype) {
  // The type TObject is a property of System. Its value answers ClassName through the metatype.
  const Variant type = DispatchGetProperty(System.get(), u"TObject");
  EXPECT_EQ(
      VarToStr(DispatchInvoke(DispatchOf(type).get(), u"ClassName", DISPATCH_METHOD)).ToUtf8(),
      "TObject");
}

TEST_F(SystemUnit, PointersKeepAllTheirBitsAndVarDataFieldsOverlay) {
  const ComPtr<IDispatch> ptrType = DispatchOf(DispatchGetProperty(System.get(), u"TPtrWrapper"));
  auto toInteger = [](const Variant& APtr) {
    return VarToInt64(DispatchInvoke(DispatchOf(APtr).get(), u"ToInteger", DISPATCH_METHOD));
  };
  // 1 << 40 needs more than 32 bits, so reading it back whole shows that no high bits are lost.
  const int64_t high = int64_t{1} << 40;
  const Variant ptr = DispatchInvoke(ptrType.get(), u"Create", DISPATCH_METHOD,
                                     std::vector<Variant>{Variant(high)});
  EXPECT_EQ(toInteger(ptr), high);
  // Create without an argument and NilValue both give a pointer whose integer is 0.
  EXPECT_EQ(toInteger(DispatchInvoke(ptrType.get(), u"Create", DISPATCH_METHOD)), 0);
  EXPECT_EQ(toInteger(DispatchGetProperty(ptrType.get(), u"NilValue")), 0);
  try {
    DispatchInvoke(ptrType.get(), u"Create", DISPATCH_METHOD,
                   std::vector<Variant>{Variant(1), Variant(2)});
    ADD_FAILURE() << "Create with two arguments";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message().ToUtf8(), "Wrong argument count. Method or property called: Create");
  }

  // VUInt64 reads the Int64 of the same bits; 2^63 given as a floating value fits it.
  const ComPtr<IDispatch> varDataType = DispatchOf(DispatchGetProperty(System.get(), u"TVarData"));
  const ComPtr<IDispatch> data =
      DispatchOf(DispatchInvoke(varDataType.get(), u"Create", DISPATCH_METHOD));
  // 2^63 as a double fits VUInt64. VInt64 reads the same bits as INT64_MIN, and reading VUInt64
  // back as Int64 gives the same value.
  DispatchInvoke(data.get(), u"VUInt64", DISPATCH_PROPERTYPUT,
                 std::vector<Variant>{Variant(9223372036854775808.0)});
  EXPECT_EQ(VarToInt64(DispatchGetProperty(data.get(), u"VInt64")), INT64_MIN);
  EXPECT_EQ(VarToInt64(DispatchGetProperty(data.get(), u"VUInt64")), INT64_MIN);
  // No TVarRecord member exists on System, so reading it raises EOleException.
  EXPECT_THROW(DispatchGetProperty(System.get(), u"TVarRecord"), EOleException);
}

}  // namespace
}  // namespace qob::wrappertest
