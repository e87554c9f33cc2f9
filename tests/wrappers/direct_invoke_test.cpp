// Direct calls of wrapper members measured against IDispatch::Invoke: each
// access either answers exactly as Invoke does (result, by-reference
// write-back, side effects, the HRESULT and EXCEPINFO of a failure and the
// exception object left for the caller) or declines before anything runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ole/variant_convert.h"
#include "wrappers/test_classes.h"

namespace qob::wrappertest {
namespace {

// One object to call, made afresh for each path so that both start alike.
struct Target {
  std::unique_ptr<TCounter> Counter = std::make_unique<TCounter>();
  ComPtr<IDispatch> Object;
  explicit Target(bool ASystem) {
    Counter->Add(3);
    Object = ASystem ? ComPtr<IDispatch>(System_sw::Class().Create(nullptr))
                     : DispatchOf(ClassWrapperToVar(Counter.get()));
  }
};

// What one access came to, as text that a mismatch prints readably.
struct Outcome {
  bool Declined = false;
  HRESULT Result = S_OK;
  std::string Value;        // the result, when asked for
  std::string ByRef;        // the by-reference argument afterwards
  std::string Description;  // of a failure's EXCEPINFO
  std::string Source;
  bool LeftException = false;  // the runtime's exception object left for the caller
  int32_t CounterValue = 0;
};

struct Case {
  const char* Name;
  bool System;
  const char16_t* Member;  // nil: an id past the table
  uint16_t Flags;
  std::function<std::vector<Variant>(Variant* AByRef)> Args;
  bool WantsResult;
  bool Declines;
  HRESULT Answer;  // Invoke's
};

DISPID IdIn(IDispatch* AObject, const char16_t* AMember) {
  return AMember ? IdOf(AObject, AMember) : 999;
}

void Describe(const EXCEPINFO& AInfo, Outcome& AOutcome) {
  AOutcome.Description = AInfo.bstrDescription.ToUtf8();
  AOutcome.Source = AInfo.bstrSource.ToUtf8();
  AOutcome.LeftException = TakeInvokeException(AInfo) != nullptr;
}

Outcome ThroughInvoke(const Case& C) {
  Target target(C.System);
  Variant byRef(5), value;
  EXCEPINFO info;
  Outcome outcome;
  outcome.Result = RawInvoke(target.Object.get(), IdIn(target.Object.get(), C.Member), C.Flags,
                             C.Args(&byRef), C.WantsResult ? &value : nullptr, &info);
  if (Failed(outcome.Result)) Describe(info, outcome);
  outcome.Value = VarToStr(value).ToUtf8();
  outcome.ByRef = VarToStr(byRef).ToUtf8();
  outcome.CounterValue = target.Counter->Value();
  return outcome;
}

Outcome ThroughDirect(const Case& C) {
  Target target(C.System);
  Variant byRef(5), value;
  Outcome outcome;
  IQOBDirectInvoke* direct = QOBDirectInvokeOf(target.Object.get());
  if (!direct) {
    ADD_FAILURE() << "a wrapper without a direct side";
    return outcome;
  }
  const std::vector<Variant> args = C.Args(&byRef);
  try {
    outcome.Declined = !direct->DirectInvoke(IdIn(target.Object.get(), C.Member), C.Flags, args,
                                             C.WantsResult ? &value : nullptr);
  } catch (...) {
    EXCEPINFO info;
    outcome.Result = direct->ExceptionResult(info);
    Describe(info, outcome);
  }
  outcome.Value = VarToStr(value).ToUtf8();
  outcome.ByRef = VarToStr(byRef).ToUtf8();
  outcome.CounterValue = target.Counter->Value();
  return outcome;
}

std::vector<Variant> None(Variant*) {
  return {};
}
auto Values(std::vector<Variant> AArgs) {
  return [AArgs](Variant*) { return AArgs; };
}
std::vector<Variant> RefToFive(Variant* AByRef) {
  return {Variant::RefTo(AByRef)};
}

constexpr uint16_t kCall = DISPATCH_METHOD;
constexpr uint16_t kGet = DISPATCH_PROPERTYGET;
constexpr uint16_t kEither = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
constexpr uint16_t kPut = DISPATCH_PROPERTYPUT;

TEST(DirectInvoke, AnswersAsInvokeDoesOrDeclinesBeforeRunningAnything) {
  const Case cases[] = {
      {"a method with its argument", false, u"Add", kCall, Values({Variant(4)}), true, false, S_OK},
      {"a string argument converted", false, u"Add", kEither, Values({Variant(u"7")}), true, false,
       S_OK},
      {"an argument that does not convert", false, u"Add", kCall, Values({Variant(u"seven")}), true,
       false, DISP_E_TYPEMISMATCH},
      {"a property read", false, u"Value", kGet, None, true, false, S_OK},
      {"a property read as either kind", false, u"Value", kEither, None, true, false, S_OK},
      {"an indexed property", false, u"Item", kGet, Values({Variant(2)}), true, false, S_OK},
      {"a var parameter written back", false, u"Twice", kCall, RefToFive, false, false, S_OK},
      {"a routine's runtime exception", true, u"Sqrt", kEither, Values({Variant(-1)}), true, false,
       DISP_E_EXCEPTION},
      {"a routine's conversion error", true, u"Sqrt", kEither, Values({Variant(u"x")}), true, false,
       DISP_E_TYPEMISMATCH},
      {"a result dropped", true, u"Abs", kCall, Values({Variant(-2.5)}), false, false, S_OK},
      {"too few arguments", false, u"Add", kCall, None, true, true, DISP_E_BADPARAMCOUNT},
      {"too many arguments", false, u"Add", kCall, Values({Variant(1), Variant(2)}), true, true,
       DISP_E_BADPARAMCOUNT},
      {"a result from a procedure", false, u"Twice", kCall, RefToFive, true, true,
       DISP_E_TYPEMISMATCH},
      {"a property put", false, u"Value", kPut, Values({Variant(9)}), false, true, S_OK},
      {"arguments forwarded to the value's default", false, u"Me", kGet, Values({Variant(1)}), true,
       true, S_OK},
      {"a method read as a property", false, u"Add", kGet, Values({Variant(1)}), true, true,
       DISP_E_TYPEMISMATCH},
      {"an id past the table", false, nullptr, kEither, None, true, true, DISP_E_MEMBERNOTFOUND},
  };
  RegisterTestWrappers();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome direct = ThroughDirect(c);
    EXPECT_EQ(direct.Declined, c.Declines);
    const Outcome invoke = ThroughInvoke(c);
    // The general path's own answer, which a declined call then gets.
    EXPECT_EQ(invoke.Result, c.Answer);
    if (direct.Declined) {
      // Nothing ran: the general path, which gives the answer, sees no change.
      EXPECT_EQ(direct.CounterValue, 3);
      EXPECT_EQ(direct.ByRef, "5");
      EXPECT_EQ(direct.Value, "");
      continue;
    }
    EXPECT_EQ(direct.Result, invoke.Result);
    EXPECT_EQ(direct.Value, invoke.Value);
    EXPECT_EQ(direct.ByRef, invoke.ByRef);
    EXPECT_EQ(direct.Description, invoke.Description);
    EXPECT_EQ(direct.Source, invoke.Source);
    EXPECT_EQ(direct.LeftException, invoke.LeftException);
    EXPECT_EQ(direct.CounterValue, invoke.CounterValue);
  }
}

TEST(DirectInvoke, AVarParameterWritesIntoTheScriptsVariable) {
  RegisterTestWrappers();
  const Target target(false);
  IQOBDirectInvoke* direct = QOBDirectInvokeOf(target.Object.get());
  ASSERT_NE(direct, nullptr);
  Variant variable(5);
  const Variant args[] = {Variant::RefTo(&variable)};
  ASSERT_TRUE(direct->DirectInvoke(IdOf(target.Object.get(), u"Twice"), kCall, args, nullptr));
  EXPECT_EQ(VarToInt32(variable), 10);
}

}  // namespace
}  // namespace qob::wrappertest
