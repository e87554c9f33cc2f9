// Class, record, enumeration and unit wrappers: one script object per host
// object, inheritance of members, metatype objects, freed objects, objects
// that scripts create and free, records as copies, enumeration constants.
#include <gtest/gtest.h>

#include "wrappers/object_registry.h"
#include "wrappers/test_classes.h"
#include "wrappers/type_operations.h"

namespace qob::wrappertest {
namespace {

Variant Call(const Variant& AObject, const char16_t* AName, std::vector<Variant> AArgs = {},
             uint16_t AFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
  return DispatchInvoke(DispatchOf(AObject).get(), AName, AFlags, AArgs);
}

void Put(const Variant& AObject, const char16_t* AName, const Variant& AValue) {
  DispatchInvoke(DispatchOf(AObject).get(), AName, DISPATCH_PROPERTYPUT,
                 std::vector<Variant>{AValue});
}

// The message of the error a call raises, or "" when it raises none.
template <class F>
std::string ErrorOf(F&& ACall) {
  try {
    ACall();
  } catch (const Exception& e) {
    return e.Message().ToUtf8();
  }
  return "";
}

class ClassWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestWrappers(); }
};

TEST_F(ClassWrapperTest, OneObjectIsOneScriptObjectWhileReferencedAndANewOneAfterwards) {
  TCounter counter;
  Variant first = ClassWrapperToVar(&counter);
  Variant second = ClassWrapperToVar(&counter);
  EXPECT_EQ(first.VDispatch, second.VDispatch);
  EXPECT_EQ(TWrapperByObject::Instance().Find(&counter),
            static_cast<TQOBClassWrapper*>(VarToWrapper(first, false)));
  first.Clear();
  second.Clear();
  EXPECT_EQ(TWrapperByObject::Instance().Find(&counter), nullptr);
  Variant third = ClassWrapperToVar(&counter);
  EXPECT_EQ(Call(third, u"Add", {Variant(4)}).VInteger, 4);
}

TEST_F(ClassWrapperTest, MembersWorkThroughTheirBindings) {
  TCounter counter;
  const Variant object = ClassWrapperToVar(&counter);
  Put(object, u"Value", Variant(10));
  EXPECT_EQ(Call(object, u"Add", {Variant(5)}).VInteger, 15);
  EXPECT_EQ(Call(object, u"ReadOnlyValue").VInteger, 15);
  Put(object, u"Tag", Variant(u"42"));
  EXPECT_EQ(counter.FTag, 42);
  // A var parameter writes back into a by-reference argument only.
  Variant x(21);
  CallProc(DispatchOf(object).get(), u"Twice", {Variant::RefTo(&x)});
  EXPECT_EQ(x.VInteger, 42);
  Variant y(21);
  CallProc(DispatchOf(object).get(), u"Twice", {y});
  EXPECT_EQ(y.VInteger, 21);
  EXPECT_EQ(Call(object, u"Describe").String().ToUtf8(), "class TCounter");
  EXPECT_EQ(Call(object, u"ClassName").String().ToUtf8(), "TCounter");
  EXPECT_EQ(ErrorOf([&] { Put(object, u"ReadOnlyValue", Variant(1)); }), "Type mismatch.");
}

TEST_F(ClassWrapperTest, AnObjectWithoutItsOwnWrapperShowsItsNearestPublishedAncestor) {
  TPlainCounter plain;
  const Variant object = ClassWrapperToVar(&plain);
  EXPECT_EQ(&VarToWrapper(object, false)->WrapperClass(), &TSubCounter_sw::Class());
  EXPECT_EQ(Call(object, u"ClassName").String().ToUtf8(), "TPlainCounter");
  EXPECT_EQ(Call(object, u"AddTwice", {Variant(2)}).VInteger, 4);
}

TEST_F(ClassWrapperTest, ADerivedWrapperKeepsItsBasesIdsAndANewNameTakesOverByName) {
  TSubCounter sub;
  ComPtr<IDispatch> object = DispatchOf(ClassWrapperToVar(&sub));
  const TQOBDispInfo& base = TCounter_sw::Class().DispInfo();
  const DISPID baseAdd = base.FindName(u"Add", false);
  EXPECT_EQ(base.FindName(u"Value", false), IdOf(object.get(), u"Value"));
  EXPECT_NE(IdOf(object.get(), u"Add"), baseAdd);
  Variant result;
  ASSERT_EQ(RawInvoke(object.get(), baseAdd, DISPATCH_METHOD, {Variant(1)}, &result), S_OK);
  EXPECT_EQ(result.VInteger, 1);  // the base's Add, by its id
  EXPECT_EQ(Call(ClassWrapperToVar(&sub), u"Add", {Variant(1)}).VInteger, 3);  // AddTwice
  // The base's default property is the derived class's too.
  ASSERT_EQ(RawInvoke(object.get(), 0, DISPATCH_PROPERTYGET, {Variant(2)}, &result), S_OK);
  EXPECT_EQ(result.String().ToUtf8(), "item 2");
}

TEST_F(ClassWrapperTest, TheMetatypeObjectShowsOnlyClassLevelMembersAndRefusesOthersById) {
  const Variant type = ClassToVar(TCounter::StaticClass());
  ComPtr<IDispatch> meta = DispatchOf(type);
  EXPECT_EQ(Call(type, u"ClassName").String().ToUtf8(), "TCounter");
  EXPECT_EQ(Call(type, u"Describe").String().ToUtf8(), "class TCounter");
  EXPECT_EQ(IdOf(meta.get(), u"Add"), DISPID_UNKNOWN);
  Variant result;
  EXPECT_EQ(RawInvoke(meta.get(), TCounter_sw::Class().DispInfo().FindName(u"Add", false),
                      DISPATCH_METHOD, {Variant(1)}, &result),
            DISP_E_MEMBERNOTFOUND);
  // A class-level call on an instance receives the object's actual class.
  TSubCounter sub;
  EXPECT_EQ(Call(ClassWrapperToVar(&sub), u"Describe").String().ToUtf8(), "class TSubCounter");
  // ClassType answers the same metatype object as the class itself.
  TCounter counter;
  EXPECT_EQ(Call(ClassWrapperToVar(&counter), u"ClassType").VDispatch, type.VDispatch);
}

TEST_F(ClassWrapperTest, AFreedObjectsWrapperFailsAndItsAddressGetsANewWrapper) {
  // Both objects live in one buffer, so the second surely takes the first's address.
  alignas(TCounter) unsigned char storage[sizeof(TCounter)];
  auto* counter = new (storage) TCounter();
  const Variant old = ClassWrapperToVar(counter);
  counter->~TCounter();
  EXPECT_EQ(ErrorOf([&] { Call(old, u"Add", {Variant(1)}); }), "Object has been destroyed.");
  EXPECT_EQ(ClassWrapperFromVar(old, nullptr), nullptr);
  auto* again = new (storage) TCounter();
  const Variant fresh = ClassWrapperToVar(again);
  EXPECT_NE(fresh.VDispatch, old.VDispatch);
  EXPECT_EQ(Call(fresh, u"Add", {Variant(2)}).VInteger, 2);
  EXPECT_EQ(ClassWrapperFromVar(old, nullptr), nullptr);
  again->~TCounter();
}

TEST_F(ClassWrapperTest, ScriptsFreeWhatTheyCreateButNotWhatTheHostOwns) {
  const int alive = TCounter::Alive;
  const Variant type = ClassToVar(TCounter::StaticClass());
  const Variant created = NewOfType(type, nullptr, 0);
  EXPECT_EQ(TCounter::Alive, alive + 1);
  CallProc(DispatchOf(created).get(), u"Free");
  EXPECT_EQ(TCounter::Alive, alive);
  EXPECT_EQ(ErrorOf([&] { CallProc(DispatchOf(created).get(), u"Free"); }),
            "Object has been destroyed.");
  // An object a script created and never freed goes with its last reference.
  NewOfType(type, nullptr, 0);
  EXPECT_EQ(TCounter::Alive, alive);
  TCounter hosted;
  EXPECT_EQ(ErrorOf([&] { CallProc(DispatchOf(ClassWrapperToVar(&hosted)).get(), u"Free"); }),
            "The host owns this object; scripts cannot free it.");
}

TEST_F(ClassWrapperTest, NewChecksTheConstructorsArgumentCount) {
  const Variant counterType = ClassToVar(TCounter::StaticClass());
  const Variant one(1);
  EXPECT_EQ(ErrorOf([&] { NewOfType(counterType, &one, 1); }),
            "Wrong argument count. Method or property called: New");
  // TSubCounter's Create takes a start value.
  const Variant subType = ClassToVar(TSubCounter::StaticClass());
  EXPECT_EQ(Call(NewOfType(subType, &one, 1), u"Value").VInteger, 1);
  EXPECT_EQ(ErrorOf([&] { NewOfType(subType, nullptr, 0); }),
            "Wrong argument count. Method or property called: New");
  const Variant exceptionType = ClassToVar(Exception::StaticClass());
  EXPECT_EQ(ErrorOf([&] { NewOfType(exceptionType, nullptr, 0); }),
            "Wrong argument count. Method or property called: New");
  const Variant message(u"made");
  EXPECT_EQ(Call(NewOfType(exceptionType, &message, 1), u"Message").String().ToUtf8(), "made");
  // EOleSysError has no constructor that scripts can call.
  EXPECT_EQ(ErrorOf([&] { NewOfType(ClassToVar(EOleSysError::StaticClass()), &message, 1); }),
            "No constructor found.");
  EXPECT_EQ(ErrorOf([&] { NewOfType(Variant(), nullptr, 0); }), "Invalid NULL variant operation");
}

TEST_F(ClassWrapperTest, TypeTestsFollowTheHostHierarchy) {
  TSubCounter sub;
  const Variant object = ClassWrapperToVar(&sub);
  EXPECT_TRUE(IsOfType(object, ClassToVar(TCounter::StaticClass())));
  EXPECT_FALSE(IsOfType(object, ClassToVar(Exception::StaticClass())));
  EXPECT_FALSE(
      IsOfType(Variant(static_cast<IDispatch*>(nullptr)), ClassToVar(TCounter::StaticClass())));
  EXPECT_TRUE(
      ExceptionIsOfType(std::make_exception_ptr(EConvertError(WideString(u"x"))), Variant()));
  EXPECT_FALSE(ExceptionIsOfType(std::make_exception_ptr(EConvertError(WideString(u"x"))),
                                 ClassToVar(EMathError::StaticClass())));
  EXPECT_EQ(ErrorOf([&] { IsOfType(object, Variant(3)); }), "Invalid NULL variant operation");
}

TEST_F(ClassWrapperTest, RecordsAreCopiedAtEveryConversion) {
  GUID value{1, 2, 3, {}};
  const Variant first = TGUID_sw::ToVar(value);
  const Variant copy = Call(first, u"Copy");
  Put(copy, u"D1", Variant(99));
  EXPECT_EQ(Call(first, u"D1").VInteger, 1);
  EXPECT_EQ(Call(copy, u"D1").VInteger, 99);
  EXPECT_EQ(TGUID_sw::FromVar(first).Data1, 1u);
  value.Data1 = 5;
  EXPECT_EQ(Call(first, u"D1").VInteger, 1);
  // A Longword of all ones reads as -1.
  Put(copy, u"D1", Variant(-1));
  EXPECT_EQ(TGUID_sw::FromVar(copy).Data1, 0xFFFFFFFFu);
  const Variant type = TGUID_sw::Class().GetMetatype();
  EXPECT_EQ(TGUID_sw::FromVar(NewOfType(type, nullptr, 0)).Data1, 0u);
  const Variant one(1);
  EXPECT_EQ(ErrorOf([&] { NewOfType(type, &one, 1); }),
            "Wrong argument count. Method or property called: New");
  EXPECT_TRUE(IsOfType(first, type));
  EXPECT_EQ(ErrorOf([&] { TGUID_sw::FromVar(TVarData_sw::ToVar(TVarData{})); }),
            "Invalid NULL variant operation");
}

TEST_F(ClassWrapperTest, TheUnitPublishesEnumerationValuesAndTypesAsConstants) {
  const Variant system(ComPtr<IDispatch>(System_sw::Class().Create(nullptr)).get());
  EXPECT_EQ(Call(system, u"tlbsCRLF").VInteger, 1);
  EXPECT_EQ(Call(system, u"tlbsLF").VInteger, 0);
  EXPECT_EQ(Call(system, u"Int64").VDispatch,
            PredTypeWrapper(TQOBPredType::Int64).GetMetatype().VDispatch);
  EXPECT_EQ(IdOf(DispatchOf(system).get(), u"UInt64"), DISPID_UNKNOWN);
  EXPECT_EQ(Call(system, u"TObject").VDispatch, ClassToVar(TObject::StaticClass()).VDispatch);
  EXPECT_EQ(ErrorOf([&] { Put(system, u"tlbsLF", Variant(3)); }), "Type mismatch.");
}

TEST_F(ClassWrapperTest, AnUnregisteredEventTypeIsAnError) {
  static constexpr TTypeRecord kOtherEvent{tkMethod, u"TOtherEvent"};
  EXPECT_EQ(ErrorOf([&] { FindEventWrapper(&kOtherEvent); }),
            "Event type TOtherEvent is not registered.");
}

}  // namespace
}  // namespace qob::wrappertest
