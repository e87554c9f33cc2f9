// The script debugger in its default asynchronous mode: a break thread
// processes the break while the script thread waits and serves the
// application's requests; breaks of two threads come one after the other;
// closing a control or destroying the debugger lets a stopped thread go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "debugger/debugger_fixture.h"
#include "debugger/variables.h"
#include "ole/variant_convert.h"
#include "rtl/threads.h"

namespace qob {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Breaks wait for the test's thread, which inspects and resumes them.
class AsyncDebuggerTest : public DebuggerFixture {
 protected:
  void Break(TQOBScriptControl* AControl, int ALine) override {
    std::lock_guard guard(lock);
    breakThreads.push_back(CurrentThreadId());
    if (inBreak) overlapping = true;
    inBreak = true;
    breaks.push_back(U8(AControl->DebugName().view()) + ":" + std::to_string(ALine));
    changed.notify_all();
  }

  // Waits (under a watchdog) until ACount breaks arrived.
  void AwaitBreaks(size_t ACount) {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return breaks.size() >= ACount; }))
        << "no break arrived";
  }

  void Resume(TQOBBreakResumeKind AKind) {
    {
      std::lock_guard guard(lock);
      inBreak = false;
    }
    debugger.ResumeFromBreak(AKind);
  }

  std::condition_variable changed;
  std::vector<uint64_t> breakThreads;
  bool inBreak = false;
  bool overlapping = false;
};

// Runs AWork and fails (ending the process rather than hanging) when it
// does not return in time.
void WithinWatchdog(const std::function<void()>& AWork) {
  auto done = std::async(std::launch::async, AWork);
  if (done.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "waited for ever";
    std::abort();
  }
  done.get();
}

// Time stopped in a break does not count against a time limit, neither the
// stopped script's nor that of its caller in another control; the limit
// still holds once the script goes on.
TEST_F(AsyncDebuggerTest, TimeStoppedInABreakDoesNotCountAgainstTimeLimits) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  TQOBScriptControl& main = AddControl(u"Main",
                                       u"var R;\n"
                                       u"begin\n"
                                       u"  R := Lib.Twice(4);\n"
                                       u"  while R = 8 do R := 8;\n"
                                       u"end;\n");
  lib.SetTimeLimit(300ms);
  main.SetTimeLimit(300ms);
  BreakAt(lib, 2);
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Prepare();
  auto result = std::async(std::launch::async, [&main] {
    try {
      main.Open(false);
      return std::string("finished");
    } catch (const Exception& e) {
      return U8(e.Message().view());
    }
  });
  AwaitBreaks(1);
  std::this_thread::sleep_for(700ms);
  const auto resumed = std::chrono::steady_clock::now();
  Resume(rkContinue);
  ASSERT_EQ(result.wait_for(20s), std::future_status::ready) << "the limit no longer held";
  // What is left of the limit runs after the break.
  EXPECT_GE(std::chrono::steady_clock::now() - resumed, 150ms);
  EXPECT_EQ(result.get().substr(0, 34), "Script execution has been aborted.");
}

TEST_F(AsyncDebuggerTest, ABreakIsProcessedOnItsOwnThreadWhileTheAppInspectsTheStoppedOne) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  TQOBScriptControl& main = AddControl(u"Main", kCallerSource);
  BreakAt(lib, 2);
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Prepare();
  uint64_t scriptThread = 0;
  std::thread worker([&] {
    scriptThread = CurrentThreadId();
    main.Open(false);
  });
  AwaitBreaks(1);
  ASSERT_EQ(debugger.StackFrameCount(), 2);
  std::shared_ptr<TQOBStackFrame> top = debugger.StackFrames(0);
  EXPECT_EQ(U8(top->LongDescription().view()), "Twice");
  TQOBVariables vars;
  top->GetVariables(vars);
  ASSERT_EQ(vars.Root()->Count(), 2);
  EXPECT_EQ(U8(vars.Root()->Items(0)->Value().view()), "4");
  EXPECT_EQ(U8(top->Eval(u"N * 3").view()), "12");
  EXPECT_EQ(U8(debugger.StackFrames(1)->ScriptControl()->DebugName().view()), "Main");
  Resume(rkStepOver);
  AwaitBreaks(2);
  Resume(rkContinue);
  worker.join();
  EXPECT_EQ(breaks, (std::vector<std::string>{"Lib:2", "Lib:3"}));
  EXPECT_NE(breakThreads[0], scriptThread);
  EXPECT_NE(breakThreads[0], CurrentThreadId());
  EXPECT_EQ(VarToInt32(main.ReadVar(u"R")), 9);
}

TEST_F(AsyncDebuggerTest, AFalseConditionNeitherBreaksNorBlocks) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  BreakAt(main, 5)->SetCondition(u"I > 10");
  TQOBBreakpoint* logger = BreakAt(main, 4);
  logger->Action().SetBreak(false);
  logger->Action().SetEvalExpression(u"I");
  WithinWatchdog([&] { main.Open(false); });
  EXPECT_TRUE(breaks.empty());
  EXPECT_EQ(log, (std::vector<std::string>{"Breakpoint at Main, line: 4",
                                           "Breakpoint expression I: Unassigned"}));
}

TEST_F(AsyncDebuggerTest, TwoThreadsBreakOneAfterTheOther) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  BreakAt(lib, 2);
  lib.Open(false);
  std::vector<std::thread> workers;
  for (int i = 0; i < 2; ++i)
    workers.emplace_back([&lib] { lib.RunProc(u"Twice", std::vector<Variant>{Variant(1)}); });
  AwaitBreaks(1);
  std::this_thread::sleep_for(50ms);  // room for a wrong second break to show
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(breaks.size(), 1u);
  }
  Resume(rkContinue);
  AwaitBreaks(2);
  Resume(rkContinue);
  for (std::thread& worker : workers) worker.join();
  EXPECT_FALSE(overlapping);
}

TEST_F(AsyncDebuggerTest, CauseBreakStopsExactlyOneOfSeveralRunningThreads) {
  // Each thread spins on its own local: the threads share nothing.
  TQOBScriptControl& lib = AddControl(u"Lib",
                                      u"procedure Spin;\n"
                                      u"var I;\n"
                                      u"begin\n"
                                      u"  while True do\n"
                                      u"    I := 1;\n"
                                      u"end;\n");
  lib.Open(false);
  std::atomic<int> aborted{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&lib, &aborted] {
      try {
        lib.RunProc(u"Spin");
      } catch (const Exception&) {
        ++aborted;
      }
    });
  std::this_thread::sleep_for(50ms);  // the threads are spinning by now
  debugger.CauseBreak();
  AwaitBreaks(1);
  std::this_thread::sleep_for(100ms);  // room for a wrong second break to show
  {
    std::lock_guard guard(lock);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_TRUE(breaks[0] == "Lib:3" || breaks[0] == "Lib:4") << breaks[0];
  }
  EXPECT_EQ(debugger.BreakKind(), bkCausedBreak);
  // Closing lets the stopped thread go and aborts the spinning ones.
  WithinWatchdog([&] { lib.Close(false, false); });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(aborted, 3);
  EXPECT_EQ(breaks.size(), 1u);
}

// The stopped thread holds no lock that placing or removing a breakpoint
// in its machine needs.
TEST_F(AsyncDebuggerTest, BreakpointsChangeFromAnotherThreadWhileGlobalCodeIsStopped) {
  TQOBScriptControl& main = AddControl(u"Main", kStraightSource);
  BreakAt(main, 2);
  TQOBBreakpoint* removed = BreakAt(main, 3);
  main.Prepare();
  std::thread worker([&main] { main.Open(false); });
  AwaitBreaks(1);
  WithinWatchdog([&] {
    removed->Delete();
    BreakAt(main, 4);
  });
  Resume(rkContinue);
  AwaitBreaks(2);
  Resume(rkContinue);
  worker.join();
  EXPECT_EQ(breaks, (std::vector<std::string>{"Main:2", "Main:4"}));
}

// Runs Lib's Twice on a thread of its own and keeps the error it ends with.
std::thread RunTwice(TQOBScriptControl& ALib, std::string& AError) {
  return std::thread([&ALib, &AError] {
    try {
      ALib.RunProc(u"Twice", std::vector<Variant>{Variant(1)});
    } catch (const Exception& e) {
      AError = U8(e.Message().view());
    }
  });
}

TEST_F(AsyncDebuggerTest, ClosingAControlLetsAStoppedThreadGoWithAbort) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  BreakAt(lib, 2);
  lib.Open(false);
  std::string error;
  std::thread worker = RunTwice(lib, error);
  AwaitBreaks(1);
  WithinWatchdog([&] { lib.Close(false, false); });
  worker.join();
  EXPECT_EQ(error.rfind("Script execution has been aborted.", 0), 0u) << error;
  EXPECT_EQ(debugger.BreakKind(), bkNone);
}

TEST(ScriptDebuggerDestructionTest, DestroyingTheDebuggerLetsAStoppedThreadGoWithAbort) {
  auto debugger = std::make_unique<TQOBScriptDebugger>(nullptr);
  std::mutex lock;
  std::condition_variable stopped;
  bool broke = false;
  auto onBreak = [&](TObject*, TQOBScriptControl*, int32_t) {
    std::lock_guard guard(lock);
    broke = true;
    stopped.notify_all();
  };
  debugger->SetOnBreak(TQOBBreakEvent::Bind(onBreak));
  auto lib = ScriptControl(slPascal, kLibSource);
  lib->SetDebugger(debugger.get());
  lib->SetDebugName(u"Lib");
  debugger->SetBreakpoint(lib->DebugModule(), 2);
  lib->Open(false);
  std::string error;
  std::thread worker = RunTwice(*lib, error);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(stopped.wait_for(guard, 20s, [&] { return broke; }));
  }
  WithinWatchdog([&] { debugger.reset(); });
  worker.join();
  EXPECT_EQ(error.rfind("Script execution has been aborted.", 0), 0u) << error;
  EXPECT_EQ(lib->Debugger(), nullptr);
  EXPECT_EQ(lib->State(), ssInactive);
}

}  // namespace
}  // namespace qob
