// Scripts on engines under the debugger across threads: CauseBreak from the
// application's thread stops an endless JavaScript loop, the stopped thread
// serves evaluation while the application inspects, and closing the script
// or destroying the debugger during a break lets the thread go with abort.
#include <gtest/gtest.h>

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

// Breaks wait for the test's thread, which inspects and ends them.
class AXThreadsTest : public DebuggerFixture {
 protected:
  void Break(TQOBScriptControl* AControl, int ALine) override {
    std::lock_guard guard(lock);
    breaks.push_back(U8(AControl->DebugName().view()) + ":" + std::to_string(ALine));
    changed.notify_all();
  }
  void AwaitBreak() {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 20s, [&] { return !breaks.empty(); })) << "no break";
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

}  // namespace
}  // namespace qob
