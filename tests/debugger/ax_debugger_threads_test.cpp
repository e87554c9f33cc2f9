// Scripts on engines under the debugger across threads: CauseBreak from the
// application's thread stops an endless JavaScript loop, the stopped thread
// serves evaluation while the application inspects, and closing the script
// or destroying the debugger during a break lets the thread go with abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include "debugger/debugger_fixture.h"
#include "ole/variant_convert.h"

namespace qob {
namespace {

using namespace testing;
using namespace std::chrono_literals;

inline constexpr std::u16string_view kEndlessJs =
    u"var i = 0;\n"         // 0
    u"function spin() {\n"  // 1
    u"  while (true) {\n"   // 2
    u"    i = i + 1;\n"     // 3
    u"  }\n"                // 4
    u"}\n";                 // 5

inline constexpr std::u16string_view kSumJs =
    u"function sum(n) {\n"                       // 0
    u"  var s = 0;\n"                            // 1
    u"  for (var i = 1; i <= n; i++) s += i;\n"  // 2
    u"  return s;\n"                             // 3
    u"}\n";                                      // 4

// Breaks wait for the test's thread, which inspects and ends them.
class AXThreadsTest : public DebuggerFixture {
 protected:
  void Break(TQOBScriptControl* AControl, int ALine) override {
    std::lock_guard guard(lock);
    breaks.push_back(U8(AControl->DebugName().view()) + ":" + std::to_string(ALine));
    changed.notify_all();
  }
  void AwaitBreak(size_t ACount = 1) {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return breaks.size() >= ACount; }))
        << "no break";
  }
  // Calls AProc(AArg) on its own thread: the result as text, or the error's message.
  static std::future<std::string> RunAsync(TQOBScriptControl& AControl, std::u16string_view AProc,
                                           int32_t AArg) {
    return std::async(std::launch::async, [&AControl, AProc, AArg] {
      const Variant args[] = {Variant(AArg)};
      try {
        return std::to_string(VarToInt32(AControl.RunProc(WideString(AProc), args)));
      } catch (const Exception& e) {
        return U8(e.Message().view());
      }
    });
  }
  // Runs the endless function on its own thread; its error (the abort) is kept.
  void StartEndless(TQOBScriptControl& AControl) {
    AControl.Open(false);
    runner = std::async(std::launch::async, [&AControl] {
      try {
        AControl.RunProc(u"spin");
      } catch (const Exception& e) {
        return U8(e.Message().view());
      }
      return std::string("finished");
    });
  }
  std::string Outcome() {
    if (runner.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the script thread never came back";
      std::abort();
    }
    return runner.get();
  }

  std::condition_variable changed;
  std::future<std::string> runner;
};

TEST_F(AXThreadsTest, CauseBreakStopsAnEndlessJsLoopAndCloseAbortsIt) {
  TQOBScriptControl& main = AddControl(u"Main", kEndlessJs, slJScript);
  StartEndless(main);
  std::this_thread::sleep_for(50ms);
  debugger.CauseBreak();
  AwaitBreak();
  EXPECT_EQ(debugger.BreakKind(), bkCausedBreak);
  EXPECT_TRUE(breaks[0] >= "Main:2" && breaks[0] <= "Main:4") << breaks[0];
  // The stopped thread evaluates for the application's thread.
  const WideString count = debugger.StackFrames(0)->Eval(u"i > 0");
  EXPECT_EQ(U8(count.view()), "true");
  auto closing = std::async(std::launch::async, [&] { main.Close(false, false); });
  EXPECT_NE(Outcome(), "finished");
  ASSERT_EQ(closing.wait_for(20s), std::future_status::ready) << "Close hung";
  EXPECT_EQ(breaks.size(), 1u);
}

TEST_F(AXThreadsTest, DestroyingTheDebuggerDuringAJsBreakLetsTheThreadGo) {
  auto onBreak = [this](TObject*, TQOBScriptControl* AControl, int32_t ALine) {
    Break(AControl, ALine);
  };
  auto own = std::make_unique<TQOBScriptDebugger>(nullptr);
  own->SetOnBreak(TQOBBreakEvent::Bind(onBreak));
  TQOBScriptControl& main = AddControl(u"Main", kEndlessJs, slJScript);
  main.SetDebugger(own.get());
  StartEndless(main);
  std::this_thread::sleep_for(50ms);
  own->CauseBreak();
  AwaitBreak();
  auto destroying = std::async(std::launch::async, [&] { own.reset(); });
  ASSERT_EQ(destroying.wait_for(20s), std::future_status::ready) << "destroying hung";
  EXPECT_NE(Outcome(), "finished");
}

TEST_F(AXThreadsTest, TimeStoppedInAJsBreakDoesNotCountAgainstTheTimeLimit) {
  TQOBScriptControl& main = AddControl(u"Main", kSumJs, slJScript);
  main.SetTimeLimit(300ms);
  BreakAt(main, 3);
  main.Open(false);
  auto result = RunAsync(main, u"sum", 100);
  AwaitBreak();
  // Longer than the limit, while the script waits in the break.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(U8(debugger.StackFrames(0)->Eval(u"s").view()), "5050");
  debugger.ResumeFromBreak(rkContinue);
  ASSERT_EQ(result.wait_for(20s), std::future_status::ready) << "the script never came back";
  EXPECT_EQ(result.get(), "5050");
}

// The caller in the other engine waits in its call out while the thread is
// stopped: that time does not count against its own limit either.
TEST_F(AXThreadsTest, TimeStoppedInABreakDoesNotCountAgainstTheCallersLimit) {
  struct TCase {
    const char* What;
    TQOBScriptLanguage CallerLanguage;
    std::u16string_view Caller;
    TQOBScriptLanguage LibLanguage;
    std::u16string_view Lib;
  } cases[] = {{"JavaScript calling VBScript", slJScript,
                u"function Run(n) {\n"
                u"  var r = Lib.Twice(n);\n"
                u"  for (var i = 0; i < 200000; i++) r += 0;\n"
                u"  return r;\n"
                u"}\n",
                slVBScript, kVbLibSource},
               {"VBScript calling JavaScript", slVBScript,
                u"Function Run(N)\n"
                u"  Dim R, I\n"
                u"  R = Lib.Twice(N)\n"
                u"  For I = 1 To 200000\n"
                u"    R = R + 0\n"
                u"  Next\n"
                u"  Run = R\n"
                u"End Function\n",
                slJScript, u"function Twice(n) {\n  return n * 2;\n}\n"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    breaks.clear();
    TQOBScriptControl& lib = AddControl(u"Lib", c.Lib, c.LibLanguage);
    TQOBScriptControl& main = AddControl(u"Main", c.Caller, c.CallerLanguage);
    main.SetTimeLimit(300ms);
    BreakAt(lib, 1);
    lib.Open(false);
    main.AddObject(u"Lib", lib.Script(), false);
    main.Open(false);
    auto result = RunAsync(main, u"Run", 4);
    AwaitBreak();
    std::this_thread::sleep_for(700ms);
    debugger.ResumeFromBreak(rkContinue);
    ASSERT_EQ(result.wait_for(20s), std::future_status::ready) << "the script never came back";
    EXPECT_EQ(result.get(), "8");
  }
}

// The heap checks at interrupts, every so many instructions: ThreadSanitizer
// slows the interpreter, and with it the checks, about tenfold.
#if defined(__SANITIZE_THREAD__)
constexpr auto kPrompt = 1200ms;
#else
constexpr auto kPrompt = 120ms;
#endif

TEST_F(AXThreadsTest, JsBreakpointsChangedWhileTheScriptRunsTakeEffectAtOnce) {
  TQOBScriptControl& main = AddControl(u"Main", kEndlessJs, slJScript);
  StartEndless(main);
  std::this_thread::sleep_for(50ms);
  TQOBBreakpoint* bp = nullptr;
  // The heap checks for requests on its own every 200 ms; a change must not
  // wait for that. The median of several rounds counts, so that neither a
  // lucky check nor a busy machine decides alone.
  constexpr int kRounds = 5;
  std::vector<std::chrono::milliseconds> waits;
  for (int round = 0; round < kRounds; ++round) {
    const auto placed = std::chrono::steady_clock::now();
    if (bp)
      bp->SetEnabled(true);
    else
      bp = BreakAt(main, 3);
    AwaitBreak(static_cast<size_t>(round) + 1);
    waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - placed));
    bp->SetEnabled(false);
    debugger.ResumeFromBreak(rkContinue);
    std::this_thread::sleep_for(30ms);
  }
  std::vector<std::chrono::milliseconds> sorted = waits;
  std::sort(sorted.begin(), sorted.end());
  std::string all;
  for (std::chrono::milliseconds wait : waits) all += std::to_string(wait.count()) + " ms ";
  EXPECT_LT(sorted[kRounds / 2], kPrompt) << "waits: " << all;
  main.Close(false, false);
  EXPECT_NE(Outcome(), "finished");
  EXPECT_EQ(breaks.size(), static_cast<size_t>(kRounds));
}

}  // namespace
}  // namespace qob
