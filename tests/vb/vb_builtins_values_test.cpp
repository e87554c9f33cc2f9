// The array and value built-ins: making arrays and reading their bounds,
// Join and Filter, type codes and names, the type tests, objects by
// programmatic identifier and GetRef's event handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/ole_registry.h"
#include "ole/safearray.h"
#include "support/empty_dispatch.h"
#include "vb/vb_builtins_test_support.h"

namespace qob {
namespace {

using namespace testing;
using vb_test::kParamCountError;
using vb_test::kValueError;
using vb_test::VbBuiltinsTest;

// A Variant array with the given bounds per dimension, elements Empty.
Variant ArrayOf(std::vector<TSafeArrayBound> ABounds) {
  // Each bound is a pair of low index and element count, as BoundsOfEachDimension shows: {-2, 5}
  // gives indices -2 to 2.
  return VarArrayCreate(ABounds);
}

// A one-dimensional Variant array 0.. of the given values.
Variant List(std::vector<Variant> AValues) {
  return VarArrayOf(AValues);
}

TEST_F(VbBuiltinsTest, ArrayCopiesItsArgumentsFromIndexZero) {
  Variant variable = Int(5);
  const Variant array = Call("Array", {Variant::RefTo(&variable), Str(u"x")});
  variable = Int(6);  // the array holds a copy, not the reference
  ASSERT_TRUE(array.IsArray());
  EXPECT_EQ(array.Type(), varArray | varVariant);
  const TSafeArray& elements = *array.VArray;
  EXPECT_EQ(SafeArrayLowBound(elements, 1), 0);
  EXPECT_EQ(SafeArrayHighBound(elements, 1), 1);
  EXPECT_TRUE(Same(elements.Elements[0], Int(5)));
  EXPECT_TRUE(Same(elements.Elements[1], Str(u"x")));

  // With no arguments Array still returns an array; an UBound of -1 below an LBound of 0 is how
  // its zero elements show.
  const Variant empty = Call("Array", {});
  EXPECT_EQ(Outcome("UBound", {empty}), "Integer -1");
  EXPECT_EQ(Outcome("LBound", {empty}), "Integer 0");
}

TEST_F(VbBuiltinsTest, BoundsOfEachDimension) {
  // With {low, count} pairs, dimension 1 runs from 1 to 3, and dimension 2 runs from -2 to -2 + 5
  // - 1 = 2.
  const Variant grid = ArrayOf({{1, 3}, {-2, 5}});
  // A copy reached through RefTo checks that UBound reads the array behind a reference.
  Variant variable = grid;
  // Without a dimension argument the first dimension is used. Dimension 3 of this two-dimensional
  // array is out of bounds, a non-array is a value error, and no argument or three arguments give
  // a parameter-count error.
  CheckCases({
      {"LBound", {grid}, "Integer 1"},
      {"UBound", {grid}, "Integer 3"},
      {"LBound", {grid, Int(2)}, "Integer -2"},
      {"UBound", {grid, Int(2)}, "Integer 2"},
      {"UBound", {Variant::RefTo(&variable), Int(2)}, "Integer 2"},
      {"UBound",
       {grid, Int(3)},
       "error EVariantBadIndexError: Variant or safe array index out of bounds"},
      {"LBound", {Int(1)}, kValueError},
      {"UBound", {}, kParamCountError},
      {"UBound", {grid, Int(1), Int(1)}, kParamCountError},
  });
}

TEST_F(VbBuiltinsTest, JoinAndFilterWorkOnOneDimensionalArrays) {
  // Join turns each element into text, Int(1) into "1" and Null into an empty string, so with the
  // default single-space separator the result ends in a blank.
  const Variant words = List({Str(u"x"), Str(u"xy"), Str(u"X"), Int(1), Null()});
  // Both built-ins take only one-dimensional arrays, so this 2 x 2 grid is rejected with the value
  // error.
  const Variant grid = ArrayOf({{0, 2}, {0, 2}});
  CheckCases({
      {"Join", {words}, "String \"x xy X 1 \""},
      {"Join", {words, Str(u", ")}, "String \"x, xy, X, 1, \""},
      {"Join", {List({})}, "String \"\""},
      {"Join", {grid}, kValueError},
      {"Join", {Str(u"a")}, kValueError},
      {"Filter", {grid, Str(u"x")}, kValueError},
      {"Filter", {words}, kParamCountError},
  });
  struct FilterCase {
    std::vector<Variant> Args;
    std::string Expected;
  };
  // The extra arguments are the include flag and the compare mode. The expected lists show that
  // the defaults keep just "x", mode 1 also keeps "X", and include False keeps every other
  // element; a trailing | is the empty string left where the Null was.
  const FilterCase cases[] = {
      {{words, Str(u"x")}, "x"},
      {{words, Str(u"x"), Bool(true), Int(1)}, "x|X"},
      {{words, Str(u"x"), Bool(false)}, "xy|X|1|"},
      {{words, Str(u"X"), Bool(false), Int(1)}, "xy|1|"},
      {{words, Str(u"none")}, ""},
  };
  for (const FilterCase& c : cases) {
    const Variant kept = Call("Filter", c.Args);
    ASSERT_TRUE(kept.IsArray());
    // Even the case with no match must give an array starting at index 0.
    EXPECT_EQ(SafeArrayLowBound(*kept.VArray, 1), 0);
    std::string text;
    // The address test puts no | before the first element only, so an empty first element still
    // counts and the element after it still gets its separator.
    for (const Variant& element : kept.VArray->Elements)
      text += (text.empty() && &element == kept.VArray->Elements.data() ? "" : "|") +
              U8(element.StringView());
    EXPECT_EQ(text, c.Expected) << Describe(c.Args.back());
  }
}

TEST_F(VbBuiltinsTest, VarTypeAndTypeNameNameEveryType) {
  Variant referenced = Str(u"s");
  ComPtr<IDispatch> object(new TEmptyDispatch());
  // Integer elements make VarType and TypeName report the element type rather than Variant.
  const Variant numbers = VarArrayCreate(std::vector<TSafeArrayBound>{{0, 1}}, varInteger);
  // VarType reads through a reference (8 for the string behind it) and adds the array flag to the
  // element code: 8192 + 12 = 8204 for Variant elements and 8192 + 3 = 8195 for Integer ones.
  // TypeName calls a null dispatch Nothing and a live one Object.
  CheckCases({
      {"VarType", {Variant()}, "Integer 0"},
      {"VarType", {Null()}, "Integer 1"},
      {"VarType", {Variant::RefTo(&referenced)}, "Integer 8"},
      {"VarType", {List({Int(1)})}, "Integer 8204"},
      {"VarType", {numbers}, "Integer 8195"},
      {"VarType", {Variant(object.get())}, "Integer 9"},
      {"VarType", {I64(1)}, "Integer 20"},
      {"TypeName", {Variant()}, "String \"Empty\""},
      {"TypeName", {Null()}, "String \"Null\""},
      {"TypeName", {Small(1)}, "String \"SmallInt\""},
      {"TypeName", {Int(1)}, "String \"Integer\""},
      {"TypeName", {Sgl(1)}, "String \"Single\""},
      {"TypeName", {Dbl(1)}, "String \"Double\""},
      {"TypeName", {Cur(1)}, "String \"Currency\""},
      {"TypeName", {Date(1)}, "String \"Date\""},
      {"TypeName", {Variant::RefTo(&referenced)}, "String \"String\""},
      {"TypeName", {Variant(object.get())}, "String \"Object\""},
      {"TypeName", {Variant(static_cast<IDispatch*>(nullptr))}, "String \"Nothing\""},
      {"TypeName", {Variant::FromError(5)}, "String \"Error\""},
      {"TypeName", {Bool(true)}, "String \"Boolean\""},
      {"TypeName", {Dec(u"1.5")}, "String \"Decimal\""},
      {"TypeName", {Short(1)}, "String \"ShortInt\""},
      {"TypeName", {Byte(1)}, "String \"Byte\""},
      {"TypeName", {Word(1)}, "String \"Word\""},
      {"TypeName", {LongWord(1)}, "String \"LongWord\""},
      {"TypeName", {I64(1)}, "String \"Int64\""},
      {"TypeName", {List({Int(1), Int(2)})}, "String \"Variant()\""},
      {"TypeName", {numbers}, "String \"Integer()\""},
  });
}

TEST_F(VbBuiltinsTest, TypeTestsLookAtTheValueBehindReferences) {
  Variant empty;
  ComPtr<IDispatch> object(new TEmptyDispatch());
  // IsEmpty sees the Empty behind a reference, and IsObject is True for a null dispatch too.
  // IsDate accepts date and time strings but not an impossible day, a five-digit year or a Double.
  // IsNumeric counts Empty and Boolean, allows blanks and an exponent, and rejects a comma, an
  // empty string, a Date and Null.
  CheckCases({
      {"IsArray", {List({})}, "Boolean True"},
      {"IsArray", {Str(u"a")}, "Boolean False"},
      {"IsEmpty", {Variant::RefTo(&empty)}, "Boolean True"},
      {"IsEmpty", {Str(u"")}, "Boolean False"},
      {"IsNull", {Null()}, "Boolean True"},
      {"IsNull", {Variant()}, "Boolean False"},
      {"IsObject", {Variant(object.get())}, "Boolean True"},
      {"IsObject", {Variant(static_cast<IDispatch*>(nullptr))}, "Boolean True"},
      {"IsObject", {Int(1)}, "Boolean False"},
      {"IsDate", {Date(1)}, "Boolean True"},
      {"IsDate", {Str(u"2/3/2021")}, "Boolean True"},
      {"IsDate", {Str(u"12:30")}, "Boolean True"},
      {"IsDate", {Str(u"2/30/2021")}, "Boolean False"},
      {"IsDate", {Str(u"1/1/99999")}, "Boolean False"},
      {"IsDate", {Dbl(1)}, "Boolean False"},
      {"IsNumeric", {Variant()}, "Boolean True"},
      {"IsNumeric", {Int(1)}, "Boolean True"},
      {"IsNumeric", {Cur(1)}, "Boolean True"},
      {"IsNumeric", {Bool(false)}, "Boolean True"},
      {"IsNumeric", {Dec(u"2.5")}, "Boolean True"},
      {"IsNumeric", {Str(u" -1.5e3 ")}, "Boolean True"},
      {"IsNumeric", {Str(u"1,5")}, "Boolean False"},
      {"IsNumeric", {Str(u"")}, "Boolean False"},
      {"IsNumeric", {Date(1)}, "Boolean False"},
      {"IsNumeric", {Null()}, "Boolean False"},
  });
}

TEST_F(VbBuiltinsTest, OleObjectsComeFromTheClassRegistryAndRunningObjects) {
  ComPtr<IDispatch> running(new TEmptyDispatch());
  // The factory runs on CreateObject; the lower-case name below still reaches it, so the lookup
  // ignores case.
  RegisterOleClass(u"VbTest.Thing", [] { return ComPtr<IDispatch>(new TEmptyDispatch()); });
  // Running objects are kept apart from classes: GetObject returns this exact pointer and throws
  // for a name that is only a registered class.
  RegisterActiveObject(u"VbTest.Running", running.get());

  const Variant created = Call("CreateObject", {Str(u"vbtest.thing")});
  ASSERT_EQ(created.Type(), varDispatch);
  EXPECT_NE(created.VDispatch, nullptr);
  EXPECT_EQ(Call("GetObject", {Str(u"VbTest.Running")}).VDispatch, running.get());
  EXPECT_THROW(Call("CreateObject", {Str(u"No.Such.Class")}), EOleSysError);
  EXPECT_THROW(Call("GetObject", {Str(u"VbTest.Thing")}), EOleSysError);

  RevokeActiveObject(u"VbTest.Running");
  UnregisterOleClass(u"VbTest.Thing");
}

// A machine that answers event-handler requests with the procedure's name.
class TNamingMachine : public TQOBVMBase {
 public:
  // The handler is just a string naming the procedure, so a test can see which name reached the
  // machine.
  void MakeEventHandler(const WideString& AProcName, Variant& AResult) override {
    AResult = Variant(WideString(u"handler of " + std::u16string(AProcName.view())));
  }
};

TEST_F(VbBuiltinsTest, GetRefAsksTheCallingMachineForTheHandler) {
  TNamingMachine first;
  TNamingMachine second;
  Variant name = Str(u"OnClick");
  // The name arrives through a reference and is read as its string; the final argument is the
  // machine that GetRef asks.
  EXPECT_TRUE(Same(Call("GetRef", {Variant::RefTo(&name)}, bkVbRound, true, &first),
                   Str(u"handler of OnClick")));
  EXPECT_TRUE(
      Same(Call("GetRef", {Str(u"Other")}, bkVbRound, true, &second), Str(u"handler of Other")));
}

}  // namespace
}  // namespace qob
