// The "JScript" engine and other threads: Abort and Close stop a running
// script, and objects the host holds may be released anywhere.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engines/jscript/js_engine_state.h"
#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"
#include "support/source_text.h"

namespace qob {
namespace {

using testing::U8;

// A sleep of 100 milliseconds gives RunProc time to enter the loop before Abort is called from the
// other thread, so the abort has to stop a script that is already running.
TEST(JScriptThreads, AbortFromAnotherThreadStopsAnEndlessLoop) {
  auto control = testing::ScriptControl(slJScript, u"function Spin() { for (;;) {} }\n");
  control->Open(false);
  std::thread aborter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    control->Abort();
  });
  try {
    control->RunProc(u"Spin");
    ADD_FAILURE() << "the loop ended";
  } catch (const Exception& e) {
    // The prefix of 34 UTF-16 code units is exactly the length of the expected sentence, so any
    // text the engine appends after it still passes.
    EXPECT_EQ(e.Message().view().substr(0, 34), u"Script execution has been aborted.");
  }
  aborter.join();
}

TEST(JScriptThreads, CloseFromAnotherThreadStopsAnEndlessLoop) {
  auto control = testing::ScriptControl(slJScript, u"function Spin() { while (true) {} }\n");
  control->Open(false);
  // The code object is taken before the closer starts, and the call goes through its dispatch
  // directly, so the abort comes back as DISP_E_EXCEPTION with the text in EXCEPINFO instead of as
  // a thrown exception.
  ComPtr<IDispatch> code = control->CodeObject();
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    control->Close(false, false);
  });
  DISPID id = DISPID_UNKNOWN;
  const char16_t* names[] = {u"Spin"};
  ASSERT_EQ(code->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  DISPPARAMS none;
  EXCEPINFO info;
  EXPECT_EQ(code->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_NE(U8(info.bstrDescription.view()).find("Script execution has been aborted."),
            std::string::npos);
  closer.join();
}

TEST(JScriptThreads, ObjectsReleasedOnAnotherThreadAreDroppedByTheHeap) {
  auto control = testing::ScriptControl(slJScript, u"function Make() { return { n: 2 }; }\n");
  control->Open(false);
  for (int i = 0; i < 3; ++i) {
    Variant made = control->RunProc(u"Make");
    ASSERT_EQ(made.VType, varDispatch);
    // Moving the Variant into the thread makes Clear drop the dispatch reference on a thread other
    // than the one that ran the script.
    std::thread([moved = std::move(made)]() mutable { moved.Clear(); }).join();
  }
  // The heap's next user drops them; the script goes on.
  EXPECT_EQ(VarToInt32(control->Eval(u"1 + 1")), 2);
}

// While a break thread is set, an entry from that thread succeeds, but one from any other thread
// gets E_UNEXPECTED at once instead of waiting; after ClearBreakThread other threads enter with
// S_OK.
TEST(JScriptThreads, AHeapHeldInABreakRefusesOtherThreadsAtOnce) {
  auto state = std::make_shared<jscript::TJSEngineState>();
  state->SetBreakThread(std::this_thread::get_id());
  {
    // The scope ends this entry before the other thread tries, so only the break-thread mark can
    // refuse it.
    jscript::TJSEntry own(*state);
    EXPECT_FALSE(own.Failed());
  }
  HRESULT other = S_OK;
  std::thread([&] {
    jscript::TJSEntry entry(*state);
    other = entry.Result();
  }).join();
  EXPECT_EQ(other, E_UNEXPECTED);
  state->ClearBreakThread();
  std::thread([&] {
    jscript::TJSEntry entry(*state);
    other = entry.Result();
  }).join();
  EXPECT_EQ(other, S_OK);
}

}  // namespace
}  // namespace qob
