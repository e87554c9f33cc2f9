// A script debugger with Pascal-like script controls attached, recording
// what it reports: breaks with their call stacks, log messages and
// breakpoint changes. Resumptions come from a queue, so a test lists how
// each break is left.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/script_debugger.h"
#include "debugger/stack_frame.h"
#include "host/script_control.h"
#include "support/script_host.h"
#include "support/source_text.h"

namespace qob::testing {

// Scripts the debugger tests run; lines (0-based) on the right.
inline constexpr std::u16string_view kLoopSource =
    u"// Counts to three.\n"   // 0
    u"\n"                      // 1
    u"var I, S;\n"             // 2
    u"begin\n"                 // 3
    u"  for I := 1 to 3 do\n"  // 4
    u"    S := S + I;\n"       // 5
    u"end;\n";                 // 6
inline constexpr std::u16string_view kLongLoopSource =
    u"// Counts to seven.\n"   // 0
    u"\n"                      // 1
    u"var I, S;\n"             // 2
    u"begin\n"                 // 3
    u"  for I := 1 to 7 do\n"  // 4
    u"    S := S + I;\n"       // 5
    u"end;\n";                 // 6
inline constexpr std::u16string_view kLibSource =
    u"function Twice(N);\n"  // 0
    u"begin\n"               // 1
    u"  Result := N * 2;\n"  // 2
    u"end;\n";               // 3
// Calls Twice of a script published to it as Lib.
inline constexpr std::u16string_view kCallerSource =
    u"var R;\n"                // 0
    u"begin\n"                 // 1
    u"  R := Lib.Twice(4);\n"  // 2
    u"  R := R + 1;\n"         // 3
    u"  R := R + 0;\n"         // 4
    u"end;\n";                 // 5
// Twice in the VB-like language.
inline constexpr std::u16string_view kVbLibSource =
    u"Function Twice(N)\n"  // 0
    u"  Twice = N * 2\n"    // 1
    u"End Function\n";      // 2
inline constexpr std::u16string_view kStraightSource =
    u"var X;\n"     // 0
    u"begin\n"      // 1
    u"  X := 1;\n"  // 2
    u"  X := 2;\n"  // 3
    u"  X := 3;\n"  // 4
    u"end;\n";      // 5

class DebuggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    debugger.SetOnBreak(TQOBBreakEvent::Of<DebuggerFixture, &DebuggerFixture::Stopped>(this));
    debugger.SetOnLogMessage(
        TQOBLogMessageEvent::Of<DebuggerFixture, &DebuggerFixture::Logged>(this));
  }

  // Handlers a test binds live in its body; the controls still notify as they go.
  void TearDown() override {
    debugger.SetOnBreak(TQOBBreakEvent::Of<DebuggerFixture, &DebuggerFixture::Stopped>(this));
    debugger.SetOnResume({});
    debugger.SetOnInvalidBreakpoint({});
    debugger.SetOnFormatDebugMsg({});
    debugger.SetOnBreakpointsChanged({});
  }

  void Stopped(TObject*, TQOBScriptControl* AControl, int32_t ALine) { Break(AControl, ALine); }
  void Logged(TObject*, TQOBDebugMsgKind, const WideString& AMsg) {
    std::lock_guard guard(lock);
    log.push_back(U8(AMsg.view()));
  }

  // A control (of the Pascal-like language unless ALanguage says otherwise)
  // attached to the debugger under the module AName.
  TQOBScriptControl& AddControl(std::u16string_view AName, std::u16string_view ASource,
                                TQOBScriptLanguage ALanguage = slPascal) {
    controls.push_back(ScriptControl(ALanguage, ASource));
    TQOBScriptControl& control = *controls.back();
    control.SetDebugger(&debugger);
    control.SetDebugName(WideString(AName));
    return control;
  }

  TQOBBreakpoint* BreakAt(TQOBScriptControl& AControl, int32_t ALine) {
    return debugger.SetBreakpoint(AControl.DebugModule(), ALine);
  }

  // "MODULE:LINE kind [frames]" of the current break, frames as
  // "MODULE:LINE short description", innermost first.
  std::string DescribeBreak(TQOBScriptControl* AControl, int ALine) {
    static const char* const kKinds[] = {"none", "breakpoint", "step", "caused"};
    std::string text = U8(AControl->DebugName().view()) + ":" + std::to_string(ALine) + " " +
                       kKinds[debugger.BreakKind()] + " [";
    for (int32_t i = 0; i < debugger.StackFrameCount(); ++i) {
      std::shared_ptr<TQOBStackFrame> frame = debugger.StackFrames(i);
      text += (i ? ", " : "") + U8(frame->ScriptControl()->DebugName().view()) + ":" +
              std::to_string(frame->Line()) + " " + U8(frame->ShortDescription().view());
    }
    return text + "]";
  }

  // What a break does by default: record it, run `inspect`, then resume as
  // the queue says (continue when it is empty).
  virtual void Break(TQOBScriptControl* AControl, int ALine) {
    {
      std::lock_guard guard(lock);
      breaks.push_back(DescribeBreak(AControl, ALine));
    }
    if (inspect) inspect();
    TQOBBreakResumeKind kind = rkContinue;
    {
      std::lock_guard guard(lock);
      if (!resumes.empty()) {
        kind = resumes.front();
        resumes.pop_front();
      }
    }
    debugger.ResumeFromBreak(kind);
  }

  std::mutex lock;
  TQOBScriptDebugger debugger{nullptr};
  // After the debugger: controls go first and detach themselves.
  std::vector<std::unique_ptr<TQOBScriptControl>> controls;
  std::vector<std::string> breaks;
  std::vector<std::string> log;
  std::deque<TQOBBreakResumeKind> resumes;
  std::function<void()> inspect;
};

}  // namespace qob::testing
