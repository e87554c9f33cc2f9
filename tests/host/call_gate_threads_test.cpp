// Closing and opening a script control while other threads are inside its calls: those
// calls are aborted and waited for, new ones are refused, and nothing goes from under them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "host/fake_runner.h"
#include "ole/variant_convert.h"
#include "rtl/threads.h"
#include "support/host_object.h"
#include "support/script_host.h"

namespace qob {
namespace {

using testing::FakeRunnerTest;
using testing::ScriptControl;
using testing::THostObject;

constexpr int64_t kPatienceMs = 60000;

// The message of what ACall raises; empty when it raises nothing.
template <class F>
std::string MessageOf(F&& ACall) {
  try {
    ACall();
  } catch (const Exception& e) {
    return e.Message().ToUtf8();
  }
  return {};
}

// Calls ReadVar until the control refuses it, answering the refusal; a closer on another
// thread has shut the gate by then.
std::string WaitUntilRefused(TQOBScriptControl& AControl) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < until) {
    std::string refusal = MessageOf([&] { AControl.ReadVar(u"X"); });
    if (!refusal.empty()) return refusal;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return "never refused";
}

// A host member that reports it was entered and returns once released.
THostObject::TMember Blocking(TEvent& AEntered, TEvent& ARelease) {
  return [&AEntered, &ARelease](uint16_t, DISPPARAMS*, Variant*) {
    AEntered.SetEvent();
    ARelease.WaitFor(kPatienceMs);
    return S_OK;
  };
}

// Before the gate, Close freed the runner while a call on another thread was still inside
// it. Now the runner is asked to abort and goes only once that call has returned.
TEST_F(FakeRunnerTest, CloseWaitsForACallInsideTheRunnerBeforeTheRunnerGoes) {
  TEvent entered;
  TEvent release;
  bool runnerLived = false;
  script.OnRunProc = [&] {
    entered.SetEvent();
    release.WaitFor(kPatienceMs);
    runnerLived = script.LiveRunners == 1;
  };
  control->Open(true);
  Variant result;
  std::thread caller([&] { result = control->RunProc(u"Work"); });
  ASSERT_TRUE(entered.WaitFor(kPatienceMs));
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    control->Close(false, true);
    closed = true;
  });
  EXPECT_EQ(WaitUntilRefused(*control), "Invalid script control state");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(closed) << "Close returned while a call was inside the runner";
  release.SetEvent();
  caller.join();
  closer.join();
  EXPECT_TRUE(runnerLived);
  EXPECT_EQ(VarToInt32(result), 1);
  EXPECT_EQ(control->State(), ssInactive);
  EXPECT_EQ(script.Log, (std::vector<std::string>{"runner.Prepare", "runner.Open", "runner.Abort",
                                                  "runner.Close"}));
}

struct LanguageCase {
  TQOBScriptLanguage Language;
  std::u16string_view Source;  // a global X; Work calls Host.Block, then Host.After
};

constexpr LanguageCase kBlockingScripts[] = {
    {slPascal, u"var X;\nprocedure Work;\nbegin\n  Host.Block;\n  Host.After;\nend;\n"},
    {slNativeVb, u"Dim X\nSub Work\n  Host.Block\n  Host.After\nEnd Sub\n"},
};

// A script blocked in a host call when another thread closes its control: new calls are
// refused at once, the blocked call ends with the abort error once the host returns (its
// script goes no further), and Close returns after it.
TEST(CallGateTest, CloseOfAnotherThreadAbortsACallBlockedInTheHostAndWaitsForIt) {
  for (const LanguageCase& c : kBlockingScripts) {
    SCOPED_TRACE(static_cast<int>(c.Language));
    TEvent entered;
    TEvent release;
    std::atomic<bool> after{false};
    auto host = THostObject::New();
    host->Member(u"Block", Blocking(entered, release))
        .Member(u"After", [&after](uint16_t, DISPPARAMS*, Variant*) {
          after = true;
          return S_OK;
        });
    auto control = ScriptControl(c.Language, c.Source);
    control->SetExceptionSourceInfo(false);
    control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), false);
    control->Open(true);
    std::string callError;
    std::thread caller([&] { callError = MessageOf([&] { control->RunProc(u"Work"); }); });
    ASSERT_TRUE(entered.WaitFor(kPatienceMs));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
      control->Close(false, true);
      closed = true;
    });
    EXPECT_EQ(WaitUntilRefused(*control), "Invalid script control state");
    EXPECT_FALSE(closed);
    release.SetEvent();
    caller.join();
    closer.join();
    EXPECT_EQ(callError, "Script execution has been aborted.");
    EXPECT_FALSE(after);
    EXPECT_EQ(control->State(), ssInactive);
    // The control opens again with its objects.
    entered.ResetEvent();
    control->Open(true);
    EXPECT_EQ(MessageOf([&] { control->ReadVar(u"X"); }), "");
    control->Close(false, true);
  }
}

// A host call made by the control's own script may not close or reopen the control under
// it: Close keeps the machine's refusal, Open the state error, and the script goes on.
TEST(CallGateTest, CloseAndOpenFromInsideACallOfTheSameControlAreRefused) {
  auto control = ScriptControl(slPascal,
                               u"function Work;\nbegin\n  Host.Meddle;\n"
                               u"  Result := 7;\nend;\n");
  std::string closeError;
  std::string openError;
  auto host = THostObject::New();
  host->Member(u"Meddle", [&](uint16_t, DISPPARAMS*, Variant*) {
    closeError = MessageOf([&] { control->Close(false, true); });
    openError = MessageOf([&] { control->Open(true); });
    return S_OK;
  });
  control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), false);
  control->Open(true);
  EXPECT_EQ(VarToInt32(control->RunProc(u"Work")), 7);
  EXPECT_EQ(closeError, "Virtual machine cannot be closed by a thread that is running in it.");
  EXPECT_EQ(openError, "Invalid script control state");
  EXPECT_TRUE(control->Active());
  control->Close(false, true);
}

// The global code of an Open on one thread is aborted by a Close on another; the failed
// Open then leaves alone the preparation that the other thread made after its Close. The
// two orders of the failed Open's cleanup and the new Open race: rounds meet both.
TEST(CallGateTest, AFailedOpenDoesNotCloseAPreparationOfAnotherThread) {
  auto control =
      ScriptControl(slPascal, u"begin\n  if Host.Spin then\n    while True do ;\nend;\n");
  control->SetExceptionSourceInfo(false);
  TEvent spinning;
  std::atomic<bool> spin{true};
  auto host = THostObject::New();
  host->Member(u"Spin", [&](uint16_t, DISPPARAMS*, Variant* AResult) {
    const bool first = spin.exchange(false);
    if (first) spinning.SetEvent();
    if (AResult) *AResult = Variant(first);
    return S_OK;
  });
  control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), false);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    spin = true;
    spinning.ResetEvent();
    std::string openError;
    std::thread opener([&] { openError = MessageOf([&] { control->Open(true); }); });
    ASSERT_TRUE(spinning.WaitFor(kPatienceMs));
    control->Close(false, true);
    control->Open(true);
    opener.join();
    EXPECT_EQ(openError, "Script execution has been aborted.");
    EXPECT_TRUE(control->Active());
    control->Close(false, true);
  }
}

}  // namespace
}  // namespace qob
