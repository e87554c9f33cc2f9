// Elements of a local read and written by the element instructions, alone
// and inside their superinstructions, checked against the general
// operations the name call ends in (QOBApplyArgs, QOBIndexedAssign, and
// QOBBinaryOp for an operator fused with them) over a grid of containers,
// indexes and stored values: the in-line paths answer exactly as those or
// leave the work to them. Values are compared by type and value, arrays
// element by element, errors by exception class.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "ole/safearray.h"
#include "rtl/exceptions.h"
#include "support/empty_dispatch.h"
#include "support/source_text.h"
#include "support/variant_values.h"
#include "vm/value_ops.h"
#include "vm/vm_invoke.h"
#include "vm/vm_test_support.h"

namespace qob::vmtest {
namespace {

using namespace testing;

// "Type value", an array as its type and its elements, or the class of the
// exception ACompute raised.
std::string Text(const Variant& AValue) {
  const TSafeArray* array = QOBArrayOf(AValue);
  if (!array) return Describe(AValue);
  std::string text = Describe(AValue) + " [";
  for (const Variant& element : array->Elements) text += Describe(element) + "; ";
  return text + "]";
}

template <class F>
std::string Answer(F&& ACompute) {
  try {
    return Text(ACompute());
  } catch (const Exception& e) {
    return "raises " + U8(e.ClassType()->Name);
  }
}

Variant VariantArray(std::initializer_list<Variant> AItems) {
  const std::vector<Variant> items(AItems);
  return VarArrayOf(items);
}

Variant TypedArray(TVarType AType, std::initializer_list<Variant> AItems) {
  const TSafeArrayBound bound{0, static_cast<int32_t>(AItems.size())};
  Variant array = VarArrayCreate(std::span(&bound, 1), AType);
  int32_t i = 0;
  for (const Variant& item : AItems) {
    const int32_t index = i++;
    SafeArrayPutElement(*QOBArrayOf(array), std::span(&index, 1), item);
  }
  return array;
}

Variant Matrix() {
  const TSafeArrayBound bounds[] = {{0, 2}, {1, 2}};
  return VarArrayCreate(bounds);
}

std::vector<Variant> Containers(IDispatch* AObject) {
  Variant object;
  object.SetDispatch(AObject);
  return {VariantArray({Int(10), Str(u"b"), Dbl(2.5), Bool(true)}),
          TypedArray(varInteger, {Int(1), Int(2), Int(3)}),
          TypedArray(varBoolean, {Bool(false), Bool(true)}),
          TypedArray(varDouble, {Dbl(0.5), Dbl(1.5)}),
          Matrix(),
          Str(u"abc"),
          Variant(),
          Null(),
          Int(3),
          object};
}

std::vector<Variant> Indexes() {
  return {Int(0),    Int(1), Int(3),   Int(4),  Int(-1),    Dbl(1.5),  Dbl(2.5), Str(u"2"),
          Str(u"x"), I64(1), Small(1), Byte(2), Bool(true), Variant(), Null(),   Int(INT32_MIN)};
}

std::vector<Variant> Values() {
  return {Int(5), Dbl(0.25), Bool(true), Str(u"s"), Variant(), Null(), I64(7), Byte(1)};
}

// Reads A[I] of a local A (param 0) with the index a parameter (param 1):
// the element instruction alone.
void ReadByArgument(TAsm& a) {
  const int32_t arr = a.bc.AddLocalVar();
  a.scope->Add(u"A", TQOBNameSearchRes::LocalVar(arr));
  a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
  a.Emit(icAssignLocalVar, arr);
  a.Emit(icPush, 1);
  a.Emit(icPushArg, TQOBParamInfo{1, pkSimple});
  a.Call(icPushLocalElement, u"A", bkBlock, 1)->FBoundLocal = TQOBNameSearchRes::LocalVar(arr);
  a.Emit(icAssignResult);
  a.Emit(icRet);
}

// The same with the index in a local, pushed as AIndexPush: the
// superinstruction; with AOperate the element is added to Integer 0 before
// it, and the sum is assigned to a local: the superinstruction's use.
void ReadByLocal(TAsm& a, TQOBInstrCode AIndexPush, bool AOperate) {
  const int32_t arr = a.bc.AddLocalVar();
  const int32_t idx = a.bc.AddLocalVar();
  const int32_t sum = a.bc.AddLocalVar();
  a.scope->Add(u"A", TQOBNameSearchRes::LocalVar(arr));
  a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
  a.Emit(icAssignLocalVar, arr);
  a.Emit(icPushArg, TQOBParamInfo{1, pkSimple});
  a.Emit(icAssignLocalVar, idx);
  if (AOperate) a.Emit(icPush0);
  a.Emit(icPush, 1);
  a.Emit(AIndexPush, idx);
  a.Call(icPushLocalElement, u"A", bkBlock, 1)->FBoundLocal = TQOBNameSearchRes::LocalVar(arr);
  if (AOperate) {
    a.Emit(icPlus);
    a.Emit(icAssignLocalVar, sum);
    a.Emit(icPushLocalVar, sum);
  }
  a.Emit(icAssignResult);
  a.Emit(icRet);
}

// A[I] := V (param 2), answering A: the element instruction alone, or with
// AOperate the value V + 0 computed by the push-push-operate
// superinstruction, which stores its result in line.
void Write(TAsm& a, bool AOperate) {
  const int32_t arr = a.bc.AddLocalVar();
  const int32_t value = a.bc.AddLocalVar();
  a.scope->Add(u"A", TQOBNameSearchRes::LocalVar(arr));
  a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
  a.Emit(icAssignLocalVar, arr);
  a.Emit(icPushArg, TQOBParamInfo{2, pkSimple});
  a.Emit(icAssignLocalVar, value);
  a.Emit(icPushArg, TQOBParamInfo{1, pkSimple});
  a.Emit(icPushLocalVar, value);
  if (AOperate) {
    a.Lit(Int(0));
    a.Emit(icPlus);
  }
  a.Call(icAssignLocalElement, u"A", bkBlock, 1, false, true)->FBoundLocal =
      TQOBNameSearchRes::LocalVar(arr);
  a.Emit(icPushLocalVar, arr);
  a.Emit(icAssignResult);
  a.Emit(icRet);
}

// A[I] := L for the literal L: the literal-store superinstruction.
void WriteLiteral(TAsm& a, const Variant& ALiteral) {
  const int32_t arr = a.bc.AddLocalVar();
  a.scope->Add(u"A", TQOBNameSearchRes::LocalVar(arr));
  a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
  a.Emit(icAssignLocalVar, arr);
  a.Emit(icPushArg, TQOBParamInfo{1, pkSimple});
  a.Lit(ALiteral);
  a.Call(icAssignLocalElement, u"A", bkBlock, 1, false, true)->FBoundLocal =
      TQOBNameSearchRes::LocalVar(arr);
  a.Emit(icPushLocalVar, arr);
  a.Emit(icAssignResult);
  a.Emit(icRet);
}

std::u16string WriteLiteralName(size_t AValue) {
  return u"WriteLiteral" + std::u16string(1, static_cast<char16_t>(u'A' + AValue));
}

class ElementTiersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FScript.Proc(u"ReadByArgument", 2, true, ReadByArgument)
        .Proc(u"ReadByLocal", 2, true, [](TAsm& a) { ReadByLocal(a, icPushLocalVar, false); })
        .Proc(u"ReadByLocalRef", 2, true, [](TAsm& a) { ReadByLocal(a, icPushLocalVarRef, false); })
        .Proc(u"ReadAndAdd", 2, true, [](TAsm& a) { ReadByLocal(a, icPushLocalVar, true); })
        .Proc(u"Write", 3, true, [](TAsm& a) { Write(a, false); })
        .Proc(u"WriteSum", 3, true, [](TAsm& a) { Write(a, true); });
    const std::vector<Variant> values = Values();
    for (size_t v = 0; v < values.size(); ++v)
      FScript.Proc(WriteLiteralName(v), 2, true,
                   [value = values[v]](TAsm& a) { WriteLiteral(a, value); });
    FVM = FScript.Run();
  }

  std::string Run(const char16_t* AProc, std::initializer_list<Variant> AArgs) {
    const std::vector<Variant> args(AArgs);
    return Answer([&] { return FVM->RunProc(WideString(AProc), args); });
  }

  TTestScript FScript;
  std::unique_ptr<TQOBVirtMachine> FVM;
  ComPtr<TEmptyDispatch> FObject{new TEmptyDispatch()};
};

TEST_F(ElementTiersTest, ReadsAnswerAsTheGeneralIndexing) {
  for (const Variant& container : Containers(FObject.get()))
    for (const Variant& index : Indexes()) {
      SCOPED_TRACE(Text(container) + " at " + Describe(index));
      const std::string general = Answer([&] {
        Variant copy = container;
        Variant arg = index;
        Variant result;
        QOBApplyArgs(copy, 1, &arg, result);
        return result;
      });
      EXPECT_EQ(Run(u"ReadByArgument", {container, index}), general);
      EXPECT_EQ(Run(u"ReadByLocal", {container, index}), general);
      EXPECT_EQ(Run(u"ReadByLocalRef", {container, index}), general);
      const std::string sum = Answer([&] {
        Variant copy = container;
        Variant arg = index;
        Variant element;
        QOBApplyArgs(copy, 1, &arg, element);
        Variant result;
        QOBBinaryOp(Int(0), element, result, opAdd);
        return result;
      });
      EXPECT_EQ(Run(u"ReadAndAdd", {container, index}), sum);
    }
}

TEST_F(ElementTiersTest, WritesStoreAsTheGeneralIndexedAssignment) {
  const std::vector<Variant> values = Values();
  for (const Variant& container : Containers(FObject.get()))
    for (const Variant& index : Indexes())
      for (size_t v = 0; v < values.size(); ++v) {
        const Variant& value = values[v];
        SCOPED_TRACE(Text(container) + " at " + Describe(index) + " := " + Describe(value));
        const auto general = [&](const Variant& AStored) {
          return Answer([&] {
            Variant copy = container;
            Variant arg = index;
            QOBIndexedAssign(copy, 1, &arg, AStored);
            return copy;
          });
        };
        EXPECT_EQ(Run(u"Write", {container, index, value}), general(value));
        EXPECT_EQ(Run(WriteLiteralName(v).c_str(), {container, index}), general(value));
        Variant sum;
        const std::string sumError = Answer([&] {
          QOBBinaryOp(value, Int(0), sum, opAdd);
          return sum;
        });
        EXPECT_EQ(Run(u"WriteSum", {container, index, value}),
                  sumError.starts_with("raises") ? sumError : general(sum));
      }
}

}  // namespace
}  // namespace qob::vmtest
