// What a host gets from scripts that try to exhaust memory or refuse to stop: the library's
// own errors, placed, and a control that stays usable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "host/script_control.h"
#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"
#include "vm/virt_machine.h"

namespace qob {
namespace {

using testing::ScriptControl;

// A host object every call of which fails the way an exhausted C++ runtime fails.
class ExhaustedHost final : public DispatchObject {
 public:
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID* ids) override {
    *ids = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, Variant*, EXCEPINFO*,
                 uint32_t*) override {
    throw std::bad_alloc();
  }
};

// The class, bare message and place (line from 1) of what ACall raises; a std::bad_alloc
// escaping is a failure.
template <class F>
std::string ErrorOf(F&& ACall) {
  try {
    ACall();
  } catch (const Exception& e) {
    const TExceptionSourceInfo* info = e.SourceInfo();
    if (!info) return Utf16ToUtf8(e.ClassName()) + ": " + e.Message().ToUtf8();
    return Utf16ToUtf8(e.ClassName()) + ": " + info->Message.ToUtf8() + " at " +
           std::to_string(info->Line + 1) + ":" + std::to_string(info->LinePos);
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

// A host call that ran out of memory once let std::bad_alloc escape from Open, past a host
// that catches the library's exceptions.
TEST(HostileScriptTest, OutOfMemoryInAHostCallReachesTheScriptAndTheHostAsTheLibrarysError) {
  auto control =
      ScriptControl(slPascal,
                    u"var Handled;\n"
                    u"procedure Unhandled;\nbegin\n  Host.Grow;\nend;\n"
                    u"begin\n"
                    u"  try\n    Host.Grow;\n  except\n    Handled := 'handled';\n  end;\n"
                    u"  Host.Grow;\n"
                    u"end;\n");
  control->AddObject(u"Host", Variant(static_cast<IDispatch*>(new ExhaustedHost())), false);
  EXPECT_EQ(ErrorOf([&] { control->Open(false); }), "EOutOfMemory: Out of memory at 12:11");
  EXPECT_EQ(VarToStr(control->ReadVar(u"Handled")).ToUtf8(), "handled");
  EXPECT_EQ(ErrorOf([&] { control->RunProc(u"Unhandled"); }),
            "EOutOfMemory: Out of memory at 4:11");
}

constexpr std::u16string_view kGreedyScript =
    u"var Kept;\n"
    u"procedure GrowText;\nvar S;\nbegin\n  S := 'x';\n  while True do S := S + S;\nend;\n"
    u"procedure GrowArrays;\nvar A, N;\nbegin\n  N := 1000;\n"
    u"  while True do begin\n    A := array[N];\n    N := N * 2;\n  end;\nend;\n"
    u"function Caught;\nbegin\n  try\n    GrowText;\n  except\n    Result := 'caught';\n"
    u"  end;\nend;\n"
    u"function Keep;\nvar I;\nbegin\n  Kept := 'yyyyyyyyyy';\n"
    u"  for I := 1 to 14 do Kept := Kept + Kept;\n  Result := Length(Kept);\nend;\n";

// Strings and arrays alike count against the machine's limit; the script may handle the
// error, and what it held is given back, so the machine goes on working.
TEST(HostileScriptTest, GrowingPastTheMemoryLimitIsAPlacedOutOfMemoryErrorAndTheMachineGoesOn) {
  auto control = ScriptControl(slPascal, kGreedyScript);
  control->SetMaxMemory(1 << 20);
  control->Open(true);
  const TValueBudget* budget = control->NativeMachine()->ValueBudget();
  ASSERT_NE(budget, nullptr);
  EXPECT_EQ(ErrorOf([&] { control->RunProc(u"GrowText"); }), "EOutOfMemory: Out of memory at 6:26");
  EXPECT_EQ(budget->Used(), 0);
  EXPECT_EQ(ErrorOf([&] { control->RunProc(u"GrowArrays"); }),
            "EOutOfMemory: Out of memory at 13:17");
  EXPECT_EQ(budget->Used(), 0);
  EXPECT_EQ(VarToStr(control->RunProc(u"Caught")).ToUtf8(), "caught");
  EXPECT_EQ(VarToInt32(control->RunProc(u"Keep")), 163840);
  // The global keeps 327,680 bytes of text charged, and nothing else is left.
  EXPECT_GT(budget->Used(), 327680);
  EXPECT_LT(budget->Used(), 327680 + 64);
  control->Close(false, true);
}

// Each machine has a budget of its own; a machine without a limit charges nothing.
TEST(HostileScriptTest, MemoryLimitsArePerMachine) {
  auto limited = ScriptControl(slPascal, kGreedyScript);
  limited->SetMaxMemory(1 << 20);
  auto other = ScriptControl(slPascal, kGreedyScript);
  other->SetMaxMemory(1 << 20);
  auto unlimited = ScriptControl(slPascal, kGreedyScript);
  for (auto* control : {limited.get(), other.get(), unlimited.get()}) control->Open(true);
  EXPECT_EQ(VarToInt32(limited->RunProc(u"Keep")), 163840);
  EXPECT_EQ(VarToInt32(other->RunProc(u"Keep")), 163840);
  EXPECT_EQ(VarToInt32(unlimited->RunProc(u"Keep")), 163840);
  EXPECT_EQ(unlimited->NativeMachine()->ValueBudget(), nullptr);
  EXPECT_NE(limited->NativeMachine()->ValueBudget(), other->NativeMachine()->ValueBudget());
  EXPECT_EQ(ErrorOf([&] { limited->RunProc(u"GrowText"); }), "EOutOfMemory: Out of memory at 6:26");
  EXPECT_GT(other->NativeMachine()->ValueBudget()->Used(), 327680);
}

struct ExpiryCounter {
  std::atomic<int> Count{0};
  static void Fire(void* AData, TObject*) { ++static_cast<ExpiryCounter*>(AData)->Count; }
};

// A call past the time limit is aborted as Abort aborts it, the host hears of it once, and
// the control runs again once closed and reopened; calls within the limit are not touched.
TEST(HostileScriptTest, ACallPastTheTimeLimitIsAborted) {
  auto control = ScriptControl(slPascal,
                               u"procedure Spin;\nbegin\n  while True do ;\nend;\n"
                               u"function Quick(X);\nbegin\n  Result := X + 1;\nend;\n");
  ExpiryCounter expired;
  control->SetTimeLimit(std::chrono::milliseconds(50));
  control->SetOnTimeLimit(MakeNotifyEvent(&ExpiryCounter::Fire, &expired));
  control->SetExceptionSourceInfo(false);
  control->Open(true);
  for (int i = 0; i < 3; ++i) {
    const Variant args[] = {Variant(i)};
    EXPECT_EQ(VarToInt32(control->RunProc(u"Quick", args)), i + 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // no deadline outlives its call
  EXPECT_EQ(expired.Count, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { control->RunProc(u"Spin"); }),
            "EQOBVMRuntime: Script execution has been aborted.");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(expired.Count, 1);
  control->Close(false, true);
  control->Open(true);
  const Variant args[] = {Variant(41)};
  EXPECT_EQ(VarToInt32(control->RunProc(u"Quick", args)), 42);
}

TEST(HostileScriptTest, TheCallDepthLimitIsTheControls) {
  auto control = ScriptControl(
      slPascal,
      u"function Depth(N);\nbegin\n  if N > 0 then Depth(N - 1);\n  Result := N;\nend;\n");
  control->SetMaxCallDepth(20);
  control->SetExceptionSourceInfo(false);
  control->Open(true);
  const Variant fits[] = {Variant(18)};
  const Variant tooDeep[] = {Variant(20)};
  EXPECT_EQ(VarToInt32(control->RunProc(u"Depth", fits)), 18);
  EXPECT_EQ(ErrorOf([&] { control->RunProc(u"Depth", tooDeep); }), "EQOBVMRuntime: Stack overflow");
  // Limits belong to the next preparation: changing them on an open control is refused.
  EXPECT_THROW(control->SetMaxCallDepth(100), Exception);
  EXPECT_THROW(control->SetMaxMemory(1), Exception);
  EXPECT_THROW(control->SetTimeLimit(std::chrono::milliseconds(1)), Exception);
  control->Close(false, true);
  EXPECT_THROW(control->SetMaxCallDepth(0), EInvalidArgument);
  EXPECT_THROW(control->SetMaxMemory(-1), EInvalidArgument);
}

}  // namespace
}  // namespace qob
