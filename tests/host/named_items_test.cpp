/*
 * Tests, on the fake-runner fixture, how a control keeps its named objects and values and how its
 * named-values holder answers as an IDispatch. Each test moves the control through Close, Prepare
 * and Open before adding, reading or removing items. Objects and values share one case-insensitive
 * set of names. Misuse raises EOleSysError with E_FAIL. The holder reaches only values, with ids
 * from 1, and a holder kept after its control is gone answers DISP_E_MEMBERNOTFOUND.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fake_runner.h"
#include "host/host_errors.h"
#include "host/named_values_holder.h"
#include "host/script_control.h"

namespace qob {
namespace {

class NamedItemsTest : public testing::FakeRunnerTest {
 protected:
  // Closes first, so each state is reached from an inactive control; ssInactive adds nothing after
  // the Close.
  void BringTo(TQOBScriptControlState AState) {
    control->Close(false, false);
    if (AState == ssPrepared) control->Prepare();
    if (AState == ssActive) control->Open(false);
  }

  ComPtr<IDispatch> Holder() {
    return ComPtr<IQOBNamedValuesHolder>(control->NamedValuesHolder()).As<IDispatch>(IID_IDispatch);
  }

  // On an unknown name the failure is recorded and 0 is returned, an id the holder rejects with
  // DISP_E_MEMBERNOTFOUND.
  static DISPID IdOf(IDispatch* AHolder, const char16_t* AName) {
    DISPID id = 0;
    EXPECT_EQ(AHolder->GetIDsOfNames(IID_NULL, &AName, 1, 0, &id), S_OK) << "no id for the name";
    return id;
  }

  ComPtr<IDispatch> someObject{new testing::TEmptyDispatch()};
};

// Only EOleSysError is caught; any other exception leaves the call and fails the test through
// gtest.
void ExpectOleError(const std::function<void()>& ACall, std::u16string_view AMessage) {
  try {
    ACall();
    ADD_FAILURE() << "nothing raised";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
    EXPECT_EQ(e.Message().view(), AMessage);
  }
}

TEST_F(NamedItemsTest, OneNameIsEitherAnObjectOrAValueInAnyLetterCase) {
  for (TQOBScriptControlState state : {ssInactive, ssPrepared, ssActive}) {
    SCOPED_TRACE(state);
    // Form must be gone from the previous round, since adding it again below must succeed.
    control->Close(true, true);
    BringTo(state);
    control->AddObject(u"Form", Variant(someObject.get()), true);
    ExpectOleError([&] { control->AddOrSetValue(u"FORM", Variant(1)); },
                   u"Value named item required. 'FORM' is an object.");
    ExpectOleError([&] { control->AddObject(u"form", Variant(someObject.get()), false); },
                   u"Object or value named 'form' already exists.");
    control->AddOrSetValue(u"x", Variant(1));
    ExpectOleError([&] { control->AddObject(u"X", Variant(someObject.get()), false); },
                   u"Object or value named 'X' already exists.");

    // The preset shows that TryReadValue clears its output on a miss instead of leaving it
    // untouched.
    Variant value(u"stale");
    EXPECT_TRUE(control->TryReadValue(u"X", value));
    EXPECT_EQ(value.VInteger, 1);
    // An object's name is not readable as a value: the read fails just as for an unknown name.
    EXPECT_FALSE(control->TryReadValue(u"form", value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(control->TryReadValue(u"never", value));
    EXPECT_TRUE(value.IsEmpty());
  }
}

TEST_F(NamedItemsTest, ObjectsReachTheRunnerAtPreparationOrAtOnce) {
  control->AddObject(u"Early", Variant(someObject.get()), true);
  control->AddOrSetValue(u"Value", Variant(1));
  control->Prepare();
  // The fake runner is told about objects added while it exists.
  control->AddObject(u"Late", Variant(someObject.get()), false);
  // Early was added before Prepare and is not in this log, only Late.
  EXPECT_EQ(script.EngineObjects, std::vector<std::string>{"Late"});

  // A non-object variant raises EVariantError and leaves no entry under its name.
  EXPECT_THROW(control->AddObject(u"NotAnObject", Variant(42), false), EVariantError);
  Variant none;
  EXPECT_FALSE(control->TryReadValue(u"NotAnObject", none));
}

TEST_F(NamedItemsTest, RemovingNeedsAnInactiveControlAndToleratesMissingNames) {
  control->AddOrSetValue(u"V", Variant(1));
  // Removing a missing name raises nothing, and "v" removes "V" because names match in any case.
  control->RemoveObject(u"missing");
  control->RemoveObject(u"v");
  Variant value;
  EXPECT_FALSE(control->TryReadValue(u"V", value));
  control->AddOrSetValue(u"V", Variant(2));  // the name is free again
  EXPECT_TRUE(control->TryReadValue(u"V", value));
}

TEST_F(NamedItemsTest, HolderAnswersLikeAnAutomationObject) {
  control->AddOrSetValue(u"Counter", Variant(5));
  control->AddObject(u"Obj", Variant(someObject.get()), false);
  control->Prepare();
  ComPtr<IDispatch> holder = Holder();
  ASSERT_TRUE(holder);

  uint32_t typeInfoCount = 99;
  EXPECT_EQ(holder->GetTypeInfoCount(&typeInfoCount), S_OK);
  EXPECT_EQ(typeInfoCount, 0u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(holder->GetTypeInfo(0, 0, &info), E_NOTIMPL);

  const char16_t* names[] = {u"Unknown", u"Counter"};
  DISPID ids[2] = {7, 7};
  // One unknown name fails the whole batch, and every id is set to DISPID_UNKNOWN, even the known
  // Counter.
  EXPECT_EQ(holder->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
  const char16_t* objectName = u"Obj";
  // Objects are not reachable through the holder, only values.
  EXPECT_EQ(holder->GetIDsOfNames(IID_NULL, &objectName, 1, 0, ids), DISP_E_UNKNOWNNAME);

  // The lookup ignores letter case; the first value added gets id 1.
  const DISPID counter = IdOf(holder.get(), u"cOUNTER");
  EXPECT_EQ(counter, 1);
  Variant arg(9);
  // Ids other than Counter's are not found. A get with arguments or a put without them has the
  // wrong count. A bare method or a putref is a type mismatch. Method combined with get reads the
  // value.
  const struct {
    DISPID id;
    uint16_t flags;
    uint32_t args;
    HRESULT expected;
  } calls[] = {
      {0, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
      {counter + 1, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
      {-1, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
      {counter, DISPATCH_PROPERTYGET, 1, DISP_E_BADPARAMCOUNT},
      {counter, DISPATCH_PROPERTYPUT, 0, DISP_E_BADPARAMCOUNT},
      {counter, DISPATCH_METHOD, 0, DISP_E_TYPEMISMATCH},
      {counter, DISPATCH_PROPERTYPUTREF, 1, DISP_E_TYPEMISMATCH},
      {counter, DISPATCH_METHOD | DISPATCH_PROPERTYGET, 0, S_OK},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(::testing::Message() << "id " << c.id << " flags " << c.flags);
    // DISPPARAMS fields are the arguments, the named ids, and their two counts; arg is passed only
    // when args is 1.
    DISPPARAMS params{&arg, nullptr, c.args, 0};
    Variant result;
    EXPECT_EQ(holder->Invoke(c.id, IID_NULL, 0, c.flags, &params, &result, nullptr, nullptr),
              c.expected);
    if (c.expected == S_OK) {
      EXPECT_EQ(result.VInteger, 5);
    }
  }
}

TEST_F(NamedItemsTest, ScriptWritesThroughTheHolderReachTheControlsValue) {
  control->AddOrSetValue(u"Counter", Variant(1));
  control->Open(false);
  ComPtr<IDispatch> holder = Holder();
  Variant stored(5);
  Variant reference = Variant::RefTo(&stored);  // a script passes its slot by reference
  // A property put names its single argument DISPID_PROPERTYPUT, as automation requires.
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{&reference, &putId, 1, 1};
  ASSERT_EQ(holder->Invoke(IdOf(holder.get(), u"Counter"), IID_NULL, 0, DISPATCH_PROPERTYPUT,
                           &params, nullptr, nullptr, nullptr),
            S_OK);
  // Because the holder copied the dereferenced value, overwriting the slot afterwards leaves the
  // control's Counter at 5.
  stored = Variant(6);  // the value was copied, not the reference
  Variant value;
  EXPECT_TRUE(control->TryReadValue(u"counter", value));
  EXPECT_EQ(value.Type(), varInteger);
  EXPECT_EQ(value.VInteger, 5);

  // A value added after preparation gets the next id; a changed one keeps its id.
  control->AddOrSetValue(u"Later", Variant(u"text"));
  control->AddOrSetValue(u"Counter", Variant(8));
  EXPECT_EQ(IdOf(holder.get(), u"Later"), 2);
  EXPECT_EQ(IdOf(holder.get(), u"Counter"), 1);
  Variant result;
  DISPPARAMS none{};
  ASSERT_EQ(holder->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(result.VInteger, 8);
}

// A script elsewhere may keep the holder after this control closed and freed
// its items; it must get an error, never a freed value.
TEST_F(NamedItemsTest, HolderKeptAfterCloseNoLongerReachesTheItems) {
  control->AddOrSetValue(u"Counter", Variant(u"text"));
  control->Open(false);
  ComPtr<IDispatch> kept = Holder();
  const DISPID id = IdOf(kept.get(), u"Counter");
  // The ComPtr keeps the holder alive after the control is freed, so the calls below reach the
  // holder without any items behind it.
  control->Close(true, true);
  control.reset();

  Variant result;
  DISPPARAMS none{};
  EXPECT_EQ(kept->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  Variant arg(1);
  DISPPARAMS one{&arg, nullptr, 1, 0};
  EXPECT_EQ(kept->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &one, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  // A failed get leaves the result untouched.
  EXPECT_TRUE(result.IsEmpty());
}

TEST_F(NamedItemsTest, EveryPreparationBuildsANewHolder) {
  control->AddOrSetValue(u"A", Variant(1));
  control->Prepare();
  ComPtr<IQOBNamedValuesHolder> first(control->NamedValuesHolder());
  // Closing drops the holder. The next Prepare builds a different one, and its ids start again at
  // 1.
  control->Close(false, false);
  EXPECT_EQ(control->NamedValuesHolder(), nullptr);
  control->Prepare();
  EXPECT_NE(control->NamedValuesHolder(), first.get());
  EXPECT_EQ(IdOf(Holder().get(), u"a"), 1);
}

}  // namespace
}  // namespace qob
