/*
 * Holds the breakpoint and action setters and the queries that consult the owning debugger. Each
 * setter goes through Store or an atomic exchange, so only a real change notifies anyone. A change
 * calls DoBreakpointsChanged on the debugger, if the breakpoint still has one. Enabling or
 * disabling also updates the runners first.
 */
#include "debugger/breakpoint.h"

#include "debugger/script_debugger.h"
#include "host/script_control.h"

namespace qob {

namespace {

// Returns true only when the value changed; T needs equality and assignment.
template <class T>
bool Store(T& AField, const T& AValue) {
  if (AField == AValue) return false;
  AField = AValue;
  return true;
}

}  // namespace

void TQOBBreakpointAction::Changed() {
  if (TQOBScriptDebugger* debugger = FBP.Debugger()) debugger->DoBreakpointsChanged();
}

void TQOBBreakpointAction::SetBreak(bool AValue) {
  if (Store(FBreak, AValue)) Changed();
}

void TQOBBreakpointAction::SetLogMessage(const WideString& AValue) {
  if (Store(FLogMessage, AValue)) Changed();
}

void TQOBBreakpointAction::SetLogStackFrames(int32_t AValue) {
  if (Store(FLogStackFrames, AValue)) Changed();
}

void TQOBBreakpointAction::SetEvalExpression(const WideString& AValue) {
  if (Store(FEvalExpression, AValue)) Changed();
}

void TQOBBreakpointAction::SetEnableGroup(const WideString& AValue) {
  if (Store(FEnableGroup, AValue)) Changed();
}

void TQOBBreakpointAction::SetDisableGroup(const WideString& AValue) {
  if (Store(FDisableGroup, AValue)) Changed();
}

// A linear search of the debugger's list; -1 once removed or when not found.
int32_t TQOBBreakpoint::Index() const {
  TQOBScriptDebugger* debugger = Debugger();
  if (!debugger) return -1;
  const int32_t count = debugger->BreakpointCount();
  for (int32_t i = 0; i < count; ++i)
    if (debugger->Breakpoints(i) == this) return i;
  return -1;
}

void TQOBBreakpoint::Changed() {
  if (TQOBScriptDebugger* debugger = Debugger()) debugger->DoBreakpointsChanged();
}

void TQOBBreakpoint::SetEnabled(bool AValue) {
  if (!Store(FEnabled, AValue)) return;
  if (TQOBScriptDebugger* debugger = Debugger())
    debugger->UpdateInRunners(*this, TQOBScriptDebugger::TUpdate::kSet);
  Changed();
}

void TQOBBreakpoint::SetCondition(const WideString& AValue) {
  if (Store(FCondition, AValue)) Changed();
}

void TQOBBreakpoint::SetPassCount(int32_t AValue) {
  if (Store(FPassCount, AValue)) Changed();
}

void TQOBBreakpoint::SetCurrentPassCount(int32_t AValue) {
  // The exchange compares and stores in one atomic step.
  if (FCurrentPassCount.exchange(AValue) != AValue) Changed();
}

void TQOBBreakpoint::SetGroup(const WideString& AValue) {
  if (Store(FGroup, AValue)) Changed();
}

TQOBBreakpointState TQOBBreakpoint::State() const {
  TQOBScriptDebugger* debugger = Debugger();
  if (!debugger) return bsNonactive;
  for (TQOBScriptControl* control : debugger->Scripts())
    if (control->State() != ssInactive) return FValid.load() ? bsValid : bsInvalid;
  return bsNonactive;
}

void TQOBBreakpoint::Delete() {
  if (TQOBScriptDebugger* debugger = Debugger()) debugger->FreeBreakpoint(this);
}

}  // namespace qob
