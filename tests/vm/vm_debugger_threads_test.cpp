// The machine-level debugger with several threads: break requests stop
// exactly one thread, stepping is per thread, and inspection belongs to the
// stopped thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ole/variant_convert.h"
#include "pascal/pas_language.h"
#include "rtl/threads.h"
#include "support/script_host.h"
#include "support/source_text.h"
#include "vm/virt_machine.h"
#include "vm/vm_debugger.h"

namespace qob {

using enum TQOBVMBreakKind;
using enum TQOBVMResumeKind;
namespace {

using testing::U8;

constexpr std::u16string_view kScript =
    u"procedure Spin;\n"      // 0
    u"var X;\n"               // 1
    u"begin\n"                // 2
    u"  X := 0;\n"            // 3
    u"  while True do\n"      // 4
    u"    X := X + 1;\n"      // 5
    u"end;\n"                 // 6
    u"\n"                     // 7
    u"procedure Work(Id);\n"  // 8
    u"var X;\n"               // 9
    u"begin\n"                // 10
    u"  X := Id;\n"           // 11
    u"  X := X + 1;\n"        // 12
    u"  X := X + 2;\n"        // 13
    u"end;\n";                // 14

// Runs AProc on a thread of its own, swallowing the abort that ends it.
std::thread RunOnThread(TQOBVirtMachine& AVM, const char16_t* AProc, std::vector<Variant> AArgs) {
  // The thread keeps a reference to AVM, which must outlive it. AProc is kept as a pointer, so it
  // must stay valid, as the literals passed here do. The arguments are moved into the thread.
  return std::thread([&AVM, AProc, args = std::move(AArgs)] {
    try {
      AVM.RunProc(WideString(AProc), args);
    } catch (const Exception&) {
      // Close aborts the endless ones.
    }
  });
}

TEST(VMDebuggerThreadsTest, ABreakRequestStopsExactlyOneOfSeveralRunningThreads) {
  TQOBVMDebugger debugger;
  std::atomic<int> breaks{0};
  std::atomic<int> caused{0};
  // The stops are only counted. AResume is left as the debugger passed it.
  debugger.OnBreak = [&](TQOBVMDebugger*, TQOBVMBreakKind AKind, TQOBVirtMachine*, int32_t,
                         TQOBPasStackFrames&, TQOBVMResumeKind&) {
    ++breaks;
    if (AKind == bkCausedBreak) ++caused;
  };
  testing::TScriptHost host{new TQOBPasLanguage()};
  host.VM->Initialize(WideString(kScript));
  host.VM->Open(&debugger);
  std::vector<std::thread> threads;
  // Three threads run the endless Spin at the same time.
  for (int i = 0; i < 3; ++i) threads.push_back(RunOnThread(*host.VM, u"Spin", {}));
  // The pause gives each thread time to be inside Spin's loop before the request is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  debugger.CauseBreak();
  // The wait lasts up to 500 × 10 ms for the first stop.
  for (int i = 0; i < 500 && breaks.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Time for a wrong second stop to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Close aborts the three endless runs, RunOnThread swallows the exceptions, and the joins then
  // return.
  host.VM->Close();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(breaks.load(), 1);
  EXPECT_EQ(caused.load(), 1);
}

TEST(VMDebuggerThreadsTest, StepBreakpointsOfOneThreadLetTheOthersPass) {
  TQOBVMDebugger debugger;
  testing::TScriptHost host{new TQOBPasLanguage()};
  std::mutex lock;
  std::vector<std::string> stops;
  std::thread second;
  debugger.OnBreak = [&](TQOBVMDebugger*, TQOBVMBreakKind AKind, TQOBVirtMachine*, int32_t ALine,
                         TQOBPasStackFrames& AStack, TQOBVMResumeKind& AResume) {
    Variant id;
    // The Id parameter in the innermost frame tells which worker stopped. An ASSERT failure here
    // returns from the handler only.
    ASSERT_TRUE(AStack.Items(0).Eval(WideString(u"Id"), id));
    const int32_t worker = VarToInt32(id);
    {
      std::lock_guard guard(lock);
      stops.push_back(std::to_string(worker) + (AKind == bkStep ? " step " : " break ") +
                      std::to_string(ALine));
    }
    if (worker == 1) {
      // Worker 1 steps over every time, which leaves a step breakpoint on its next line.
      AResume = rkStepOver;
      // While worker 1 stands at 12 with a step breakpoint on 13, worker 2
      // runs the same code from start to end.
      if (ALine == 12) {
        // Worker 2 is started and joined inside worker 1's stop. Its whole run, including its own
        // stop at 11, therefore happens between worker 1's step stops at 12 and 13.
        second = RunOnThread(*host.VM, u"Work", {Variant(2)});
        second.join();
      }
    } else {
      // Worker 2 continues from its breakpoint. If it stopped at 12 or 13, its entries would show
      // up as "2 step" in the list.
      AResume = rkContinue;
    }
  };
  host.VM->Initialize(WideString(kScript));
  ASSERT_TRUE(host.VM->SetBreakpoint(11));
  host.VM->Open(&debugger);
  // Worker 1 runs to its end, through all of its stops, before the list is checked.
  RunOnThread(*host.VM, u"Work", {Variant(1)}).join();
  EXPECT_EQ(stops, (std::vector<std::string>{"1 break 11", "1 step 12", "2 break 11", "1 step 13",
                                             "1 step 14"}));
}

TEST(VMDebuggerThreadsTest, InspectionBelongsToTheStoppedThread) {
  TQOBVMDebugger debugger;
  std::string message;
  debugger.OnBreak = [&](TQOBVMDebugger*, TQOBVMBreakKind, TQOBVirtMachine*, int32_t,
                         TQOBPasStackFrames& AStack, TQOBVMResumeKind&) {
    // The other thread tries to read the stopped frame's variables and records the refusal.
    std::thread other([&] {
      try {
        TQOBPasDebugVar vars;
        AStack.Items(0).GetVariables(vars);
      } catch (const Exception& e) {
        message = U8(e.Message().view());
      }
    });
    other.join();
  };
  testing::TScriptHost host{new TQOBPasLanguage()};
  host.VM->Initialize(WideString(kScript));
  ASSERT_TRUE(host.VM->SetBreakpoint(12));
  host.VM->Open(&debugger);
  host.VM->RunProc(u"Work", std::vector<Variant>{Variant(1)});
  EXPECT_EQ(message, "Debug evaluation is only allowed from the breaked thread.");
}

}  // namespace
}  // namespace qob
