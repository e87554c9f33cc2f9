// The engine runner against a scripted fake engine: what it does with every
// answer an engine may give, and the error holder it shares with its site
// and code object.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "activescript/script_engine_base.h"
#include "activescript/script_engine_registry.h"
#include "activescript/script_error.h"
#include "host/ax_condition_converter.h"
#include "host/ax_error_holder.h"
#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"
#include "support/source_text.h"

namespace qob {
namespace {

using testing::U8;

// What the fake engine answers; each hook may report an error through the site first.
struct FakeBehaviour {
  // The default hooks succeed without reporting anything, so a test replaces only the hook whose
  // answer it studies.
  std::function<HRESULT(TScriptEngineBase&)> Parse = [](TScriptEngineBase&) { return S_OK; };
  std::function<HRESULT(TScriptEngineBase&)> Start = [](TScriptEngineBase&) { return S_OK; };
  std::function<HRESULT(TScriptEngineBase&, EXCEPINFO*)> Invoke = [](TScriptEngineBase&,
                                                                     EXCEPINFO*) { return S_OK; };
};

// Declared ahead because FakeDispatch holds a FakeEngine reference, and FakeDispatch::Invoke is
// defined after FakeEngine is complete so FEngine can be passed as a TScriptEngineBase&.
class FakeEngine;

// The script's dispatch as the fake engine hands it out: it knows a single name and passes every
// call to the shared behaviour.
class FakeDispatch final : public DispatchObject {
 public:
  FakeDispatch(FakeEngine& AEngine, FakeBehaviour& ABehaviour)
      : FEngine(AEngine), FBehaviour(ABehaviour) {}
  // Only the first name is read: "Known" maps to id 1 and anything else to DISPID_UNKNOWN with
  // DISP_E_UNKNOWNNAME, which is the failure that UnknownNamesRaiseTheLookupFailure expects to
  // surface.
  HRESULT GetIDsOfNames(REFIID, const char16_t** names, uint32_t, LCID, DISPID* ids) override {
    *ids = std::u16string_view(names[0]) == u"Known" ? 1 : DISPID_UNKNOWN;
    return *ids == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, Variant*, EXCEPINFO* info,
                 uint32_t*) override;

 private:
  // Both references point into the fixture: the behaviour is a fixture member, and the engine is
  // kept alive by the control.
  FakeEngine& FEngine;
  FakeBehaviour& FBehaviour;
};

class FakeEngine final : public TScriptEngineBase {
 public:
  explicit FakeEngine(FakeBehaviour& ABehaviour) : FBehaviour(ABehaviour) {}
  // The site's answer for a named item.
  ComPtr<IDispatch> Item(const WideString& AName) { return ItemObject(AName); }

 protected:
  // Parsing ignores the text and its arguments and returns whatever Parse answers, so a test can
  // fail Prepare without real script text.
  HRESULT DoParse(const WideString&, uint64_t, uint32_t, uint32_t, Variant*) override {
    return FBehaviour.Parse(*this);
  }
  HRESULT DoStart() override { return FBehaviour.Start(*this); }
  void DoAddNamedItem(const TNamedItemEntry&) override {}
  // Each request builds a new dispatch that shares the behaviour, so calls go to whatever
  // behaviour.Invoke is at call time, even after a test swaps it between runs.
  ComPtr<IDispatch> DoScriptDispatch() override {
    return ComPtr<IDispatch>(new FakeDispatch(*this, FBehaviour));
  }
  void DoInterrupt() override {}
  void DoClose() override {}

 private:
  FakeBehaviour& FBehaviour;
};

HRESULT FakeDispatch::Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, Variant*, EXCEPINFO* info,
                             uint32_t*) {
  return FBehaviour.Invoke(FEngine, info);
}

// Reports an E_FAIL error "boom" from "Fake" through the engine's site and returns ReportError's
// result; the tests expect the last two arguments to appear as "[line: 2, pos: 4]".
HRESULT ReportBoom(TScriptEngineBase& AEngine) {
  return AEngine.ReportError(ScriptExcepInfo(WideString(u"boom"), WideString(u"Fake"), E_FAIL), 0,
                             2, 4);
}

class ActiveXRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every engine this factory builds shares the fixture's behaviour; lastEngine keeps a plain
    // pointer to the newest one, while the returned ComPtr carries the reference.
    RegisterScriptEngine(u"PerlScript", [this] {
      auto* engine = new FakeEngine(behaviour);
      lastEngine = engine;
      return ComPtr<IUnknown>(static_cast<IActiveScript*>(engine));
    });
    // Built after the registration, so the engine the control creates comes from the factory
    // above.
    control = testing::ScriptControl(slPerl, u"anything");
  }
  void TearDown() override {
    // The control is destroyed first, while the registration it used is still in place.
    control.reset();
    UnregisterScriptEngine(u"PerlScript");
  }

  // The error a call raises, checked to be an OLE error.
  template <class TCall>
  const EOleSysError Raised(TCall&& ACall) {
    // Returns a copy of the caught error; if nothing is thrown, a failure is recorded and an S_OK
    // error is returned, so the caller's checks still run and fail.
    try {
      ACall();
    } catch (const EOleSysError& e) {
      return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EOleSysError(WideString(), S_OK);
  }

  // Declared before control so that it is destroyed after it, because the engines the control owns
  // still refer to it.
  FakeBehaviour behaviour;
  FakeEngine* lastEngine = nullptr;
  std::unique_ptr<TQOBScriptControl> control;
};

// The engine fails parsing with E_ABORT and reports nothing: Prepare raises that bare code and the
// control stays inactive.
TEST_F(ActiveXRunnerTest, PrepareRaisesAFailureTheEngineDidNotExplain) {
  behaviour.Parse = [](TScriptEngineBase&) { return E_ABORT; };
  EXPECT_EQ(Raised([&] { control->Prepare(); }).ErrorCode(), E_ABORT);
  EXPECT_EQ(control->State(), ssInactive);
}

// Start reports an error yet returns S_OK; Open still raises the reported E_FAIL, and with no
// source name set the message source starts with "$".
TEST_F(ActiveXRunnerTest, AnEngineErrorWinsEvenOverASuccessAndCarriesItsPlace) {
  behaviour.Start = [](TScriptEngineBase& e) {
    ReportBoom(e);
    return S_OK;
  };
  control->Prepare();
  const EOleSysError e = Raised([&] { control->Open(false); });
  EXPECT_EQ(e.ErrorCode(), E_FAIL);
  // rfind with a start of 0 is a starts-with test.
  EXPECT_EQ(U8(e.Message().view()).rfind("boom\r\nSource: $", 0), 0u);
  EXPECT_NE(U8(e.Message().view()).find("[line: 2, pos: 4]"), std::string::npos);
}

TEST_F(ActiveXRunnerTest, ANamedControlIsNamedInTheSuffixAndErrorsNamingItKeepTheirPlace) {
  behaviour.Start = [](TScriptEngineBase& e) {
    ReportBoom(e);
    return S_OK;
  };
  control->SetSourceName(WideString(u"boom.js"));
  control->Prepare();
  const EOleSysError e = Raised([&] { control->Open(false); });
  EXPECT_EQ(U8(e.Message().view()), "boom\r\nSource: boom.js [line: 2, pos: 4]");
  // The same message reaching another script's holder still points here.
  ComPtr<TAXScriptErrorHolder> other(new TAXScriptErrorHolder(true, nullptr, WideString(u"b.js")));
  other->SetError(
      ComPtr<IActiveScriptError>(
          new TActiveScriptError(ScriptExcepInfo(e.Message(), WideString(), E_FAIL), 0, 7, 1))
          .get());
  try {
    other->CheckScriptError();
    ADD_FAILURE() << "nothing raised";
  } catch (const EOleException& passed) {
    EXPECT_EQ(passed.Message(), e.Message());
    ASSERT_NE(passed.SourceInfo(), nullptr);
    EXPECT_EQ(passed.SourceInfo()->Source, control.get());
    EXPECT_EQ(passed.SourceInfo()->Line, 2);
  }
}

TEST_F(ActiveXRunnerTest, OpenRaisesAFailureWithoutAnError) {
  behaviour.Start = [](TScriptEngineBase&) { return E_ABORT; };
  control->Prepare();
  EXPECT_EQ(Raised([&] { control->Open(false); }).ErrorCode(), E_ABORT);
}

TEST_F(ActiveXRunnerTest, AnExceptionWithoutStatusCodeIsStillAFailure) {
  struct Case {
    uint16_t WCode;
    HRESULT Expected;
  };
  // With no scode, a wCode of 0 yields DISP_E_EXCEPTION and a wCode of 5 yields 0x800A0005, that
  // is 0x800A0000 plus the wCode.
  for (const Case c : {Case{0, DISP_E_EXCEPTION}, Case{5, MakeHResult(0x800A0005)}}) {
    // c is captured by value because the lambda is stored in the fixture and outlives this loop
    // iteration.
    behaviour.Invoke = [c](TScriptEngineBase&, EXCEPINFO* info) {
      *info = EXCEPINFO();
      info->bstrDescription = WideString(u"no code");
      info->wCode = c.WCode;
      return DISP_E_EXCEPTION;
    };
    // Each case opens and closes the control, so both cases start from an open script.
    control->Open(false);
    const EOleSysError e = Raised([&] { control->RunProc(u"Known"); });
    EXPECT_EQ(e.ErrorCode(), c.Expected);
    EXPECT_EQ(U8(e.Message().view()), "no code");
    control->Close(false, false);
  }
}

// An error reported while the code object's member runs comes back as DISP_E_EXCEPTION, with scode
// E_FAIL, a non-empty source and a description in the formatted "boom\r\nSource: $" form.
TEST_F(ActiveXRunnerTest, CodeObjectFillsStatusCodeSourceAndFormattedMessage) {
  behaviour.Invoke = [](TScriptEngineBase& e, EXCEPINFO*) { return ReportBoom(e); };
  control->Open(false);
  ComPtr<IDispatch> code = control->CodeObject();
  DISPPARAMS none;
  EXCEPINFO info;
  EXPECT_EQ(code->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_FALSE(info.bstrSource.empty());
  EXPECT_NE(U8(info.bstrDescription.view()).find("boom\r\nSource: $"), std::string::npos);
}

TEST_F(ActiveXRunnerTest, UnknownNamesRaiseTheLookupFailure) {
  control->Open(false);
  EXPECT_EQ(Raised([&] { control->ReadVar(u"Unknown"); }).ErrorCode(), DISP_E_UNKNOWNNAME);
}

TEST_F(ActiveXRunnerTest, SiteServesNamedObjectsTheValuesHolderAndTheConditionConverter) {
  ComPtr<IDispatch> object(new TNamedValuesHolder());
  control->AddObject(u"Thing", Variant(object.get()), false);
  control->Prepare();
  // The name is looked up as "thing", not the "Thing" that was added, so the site finds named
  // objects without regard to case.
  EXPECT_EQ(lastEngine->Item(WideString(u"thing")), object);
  EXPECT_TRUE(lastEngine->Item(WideString(kNamedValuesHolderName)));
  ComPtr<IDispatch> converter = lastEngine->Item(WideString(kAXConditionConverterName));
  ASSERT_TRUE(converter);
  Variant truth(true);
  // One positional argument, true, and no named ones, passed to the converter's member 0.
  DISPPARAMS params{&truth, nullptr, 1, 0};
  Variant result;
  ASSERT_EQ(converter->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(VarToStr(result).view(), kAXConditionTrue);
  // A name the site does not know yields no object.
  EXPECT_FALSE(lastEngine->Item(WideString(u"Nothing")));
}

TEST(AXScriptErrorHolder, KeepsOneErrorPerThreadAndRestoresItAroundNestedCalls) {
  ComPtr<TAXScriptErrorHolder> holder(new TAXScriptErrorHolder(false, nullptr, WideString()));
  auto error = [](const char16_t* AText) {
    return ComPtr<IActiveScriptError>(
        new TActiveScriptError(ScriptExcepInfo(WideString(AText), WideString(), E_FAIL), 0, 0, 0));
  };
  // The outer call's error is stored before the nested scope opens.
  holder->SetError(error(u"outer").get());
  {
    // Opening the scope hides the outer error; closing it drops whatever was reported inside and
    // brings the outer error back.
    TAXScriptErrorHolder::TScope nested(*holder);
    EXPECT_FALSE(holder->HasError());
    // An error the nested call reported and its caller handled ...
    holder->SetError(error(u"inner").get());
  }
  // ... never surfaces in the outer call.
  WideString message;
  // Formatting hands out the stored error and clears it, so HasError is false afterwards.
  ASSERT_TRUE(holder->FormatScriptError(message));
  EXPECT_EQ(U8(message.view()), "outer");
  EXPECT_FALSE(holder->HasError());
  // Another thread's error stays with that thread.
  std::thread([&] { holder->SetError(error(u"other").get()); }).join();
  EXPECT_FALSE(holder->HasError());
}

}  // namespace
}  // namespace qob
