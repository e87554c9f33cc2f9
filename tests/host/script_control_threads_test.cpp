/*
 * Runs scripts on worker threads with a recording user interface installed through
 * SetUserInterface. ShowMessage, MsgBox and InputQuery each record the text and the calling thread
 * id under a mutex. ShowMessage also sets MessageShown, which tells the main thread that a script
 * has reached its loop before it calls Abort. The abort tests check the aborted message and that a
 * closed control opens again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ole/variant_convert.h"
#include "rtl/dialogs.h"
#include "rtl/threads.h"
#include "support/script_host.h"

namespace qob {
namespace {

using testing::ScriptControl;

// Records what scripts show and answers input boxes, noting the threads.
class RecordingUserInterface final : public IUserInterface {
 public:
  // Called on the worker thread, while the main thread may be waiting, so the lists are guarded by
  // FLock.
  void ShowMessage(const WideString& AText) override {
    std::lock_guard lock(FLock);
    Shown.push_back(AText.ToUtf8());
    Threads.push_back(CurrentThreadId());
    MessageShown.SetEvent();
  }
  // Records through ShowMessage, so it also sets MessageShown, and always answers 1.
  int MsgBox(const WideString& AText, int, const WideString&) override {
    ShowMessage(AText);
    return 1;
  }
  bool InputQuery(const WideString&, const WideString& APrompt, WideString& AValue) override {
    std::lock_guard lock(FLock);
    Shown.push_back("asked: " + APrompt.ToUtf8() + " (" + AValue.ToUtf8() + ")");
    Threads.push_back(CurrentThreadId());
    // Answering "typed" and returning true sends the script into its then branch, so the next
    // message is "got typed".
    AValue = u"typed";
    return true;
  }
  void Beep() override {}

  std::vector<std::string> Shown;
  std::vector<uint64_t> Threads;
  TEvent MessageShown;

 private:
  std::mutex FLock;
};

class ScriptThreadsTest : public ::testing::Test {
 protected:
  // The hook is removed in TearDown, so later tests never reach this ui after it is destroyed.
  void SetUp() override { SetUserInterface(&ui); }
  void TearDown() override { SetUserInterface(nullptr); }

  RecordingUserInterface ui;
};

TEST_F(ScriptThreadsTest, DialogsOfAWorkerThreadReachTheUserInterfaceHook) {
  auto control =
      ScriptControl(slPascal,
                    u"procedure Ask;\nvar V;\nbegin\n  V := 'default';\n"
                    u"  if InputQuery('Title', 'Name?', V) then ShowMessage('got ' + V);\nend;\n");
  uint64_t worker = 0;
  std::thread thread([&] {
    worker = CurrentThreadId();
    control->Open(true);
    control->RunProc(u"Ask");
    control->Close(true, true);
  });
  // The join must come before the checks, because it orders the worker's writes to ui and to
  // worker before the reads below.
  thread.join();
  EXPECT_EQ(ui.Shown, (std::vector<std::string>{"asked: Name? (default)", "got typed"}));
  EXPECT_EQ(ui.Threads, (std::vector<uint64_t>{worker, worker}));
  EXPECT_NE(worker, CurrentThreadId());
}

// Abort from another thread stops a script that would never end; the
// control can then be closed and opened again.
TEST_F(ScriptThreadsTest, AbortStopsAScriptRunningOnAnotherThread) {
  auto control =
      ScriptControl(slPascal,
                    u"procedure Spin;\nbegin\n  ShowMessage('spinning');\n  while True do ;\nend;\n"
                    u"function Answer;\nbegin\n  Result := 42;\nend;\n");
  control->SetExceptionSourceInfo(false);
  control->Open(true);
  std::u16string error;
  std::thread thread([&] {
    try {
      control->RunProc(u"Spin");
    } catch (const Exception& e) {
      error = e.Message().str();
    }
  });
  // Waits up to 60000 ms for "spinning", so Abort comes only once the script has started the
  // endless loop.
  ASSERT_TRUE(ui.MessageShown.WaitFor(60000));
  control->Abort();
  thread.join();
  EXPECT_EQ(error, u"Script execution has been aborted.");
  // After the abort the runner's module can no longer be used; Close followed by Open builds a new
  // one.
  EXPECT_THROW(control->RunProc(u"Answer"), Exception);  // the aborted module is gone
  control->Close(false, true);
  control->Open(true);
  EXPECT_EQ(VarToInt32(control->RunProc(u"Answer")), 42);
}

// An abort that came while the script was raising and handling errors in a loop once ended
// RunProc with the script's own error ("Division by zero") instead of the abort.
TEST_F(ScriptThreadsTest, AbortWhileTheScriptRaisesAndHandlesErrorsEndsWithTheAbort) {
  auto control =
      ScriptControl(slPascal,
                    u"procedure Spin;\nvar X;\nbegin\n"
                    u"  ShowMessage('spinning');\n"
                    u"  while True do\n    try\n      X := 1 div 0;\n    except\n    end;\n"
                    u"end;\n");
  control->SetExceptionSourceInfo(false);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    control->Open(true);
    std::u16string error;
    std::thread thread([&] {
      try {
        control->RunProc(u"Spin");
      } catch (const Exception& e) {
        error = e.Message().str();
      }
    });
    ASSERT_TRUE(ui.MessageShown.WaitFor(60000));
    // A sleep of 0 to 3 ms moves the point where the abort lands within the raise-and-handle cycle
    // across the 20 rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    control->Abort();
    thread.join();
    EXPECT_EQ(WideString(error).ToUtf8(), "Script execution has been aborted.");
    control->Close(false, true);
  }
}

}  // namespace
}  // namespace qob
