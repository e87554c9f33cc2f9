/*
 * Implements the stack frames the debugger lists during a break by passing the held runner frame
 * to the debugger's runner-debug bridge. Every query first checks that the break which listed the
 * frame still lasts. Eval and GetVariables fill a TQOBVariables tree inside one
 * BeginUpdate/EndUpdate pair, so OnChange fires at most once. They also attach the tree to the
 * debugger and break serial, so that later child fetches face the same check.
 */
#include "debugger/stack_frame.h"

#include "debugger/debugger_errors.h"
#include "debugger/script_debugger.h"
#include "debugger/variables.h"
#include "host/script_control.h"

namespace qob {

TQOBStackFrame::TQOBStackFrame(TQOBScriptDebugger& ADebugger, TObject* ARunnerFrame,
                               bool AOwnRunnerFrame, TQOBScriptControl* AScriptControl,
                               int32_t ALine, bool AInDynamicCode, int32_t AIndex,
                               uint64_t ABreakSerial) noexcept
    : FDebugger(ADebugger),
      FRunnerFrame(ARunnerFrame),
      FOwnRunnerFrame(AOwnRunnerFrame),
      FScriptControl(AScriptControl),
      FLine(ALine),
      FInDynamicCode(AInDynamicCode),
      FIndex(AIndex),
      FBreakSerial(ABreakSerial) {}

TQOBStackFrame::~TQOBStackFrame() {
  // Only a frame constructed as owner of its runner frame deletes it.
  if (FOwnRunnerFrame) delete FRunnerFrame;
}

TQOBDebugModule* TQOBStackFrame::Module() const noexcept {
  return FScriptControl ? FScriptControl->DebugModule() : nullptr;
}

void TQOBStackFrame::CheckCurrent() const {
  // The serial check rejects frames from an earlier break even when a new one is in progress; a
  // frame listed at serial 6 fails once resumption moves the serial on.
  FDebugger.CheckInBreak();
  // The runner frame belongs to the break that listed this frame.
  if (FDebugger.BreakSerial() != FBreakSerial)
    throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
}

WideString TQOBStackFrame::LongDescription() const {
  CheckCurrent();
  return FDebugger.RunnerDebug()->GetLongDescription(FRunnerFrame);
}

WideString TQOBStackFrame::ShortDescription() const {
  CheckCurrent();
  return FDebugger.RunnerDebug()->GetShortDescription(FRunnerFrame);
}

void TQOBStackFrame::Eval(const WideString& AExpression, TQOBVariables& AResult) const {
  CheckCurrent();
  AResult.BeginUpdate();
  try {
    AResult.Clear();
    // Attach comes after Clear, which resets the debugger pointer whenever it drops a root.
    AResult.Attach(&FDebugger, FBreakSerial);
    FDebugger.RunnerDebug()->Eval(FRunnerFrame, AExpression, AResult.RootCallback());
  } catch (...) {
    // The update count stays balanced on failure, so a change already marked by Clear or the root
    // still fires before the exception propagates.
    AResult.EndUpdate();
    throw;
  }
  AResult.EndUpdate();
}

WideString TQOBStackFrame::Eval(const WideString& AExpression) const {
  CheckCurrent();
  // This overload returns the bridge's text directly and builds no tree.
  return FDebugger.RunnerDebug()->Eval(FRunnerFrame, AExpression);
}

void TQOBStackFrame::GetVariables(TQOBVariables& AResult) const {
  CheckCurrent();
  AResult.BeginUpdate();
  try {
    AResult.Clear();
    AResult.Attach(&FDebugger, FBreakSerial);
    FDebugger.RunnerDebug()->GetVars(FRunnerFrame, AResult.RootCallback());
  } catch (...) {
    AResult.EndUpdate();
    throw;
  }
  AResult.EndUpdate();
}

}  // namespace qob
