/*
 * Keeps the debugger's breakpoints, attached script controls, their open runners and notifiers,
 * and drives break processing through a bridge that matches the language of the first attached
 * control. FLock guards the lists; most methods copy a list under it and then call out without it,
 * so handlers may change breakpoints while being notified. UpdateInRunners pushes breakpoint
 * changes into every runner whose control uses the breakpoint's module. A break runs ProcessBreak
 * and DoBreak, then ends with ResumeFromBreak or EndBreak. Both swap FBreakKind to bkNone and
 * clear the cached stack frames, which FillStackFrames rebuilds from the bridge on first use.
 */
#include "debugger/script_debugger.h"

#include <algorithm>

#include "debugger/ax_runner_debug.h"
#include "debugger/debugger_errors.h"
#include "debugger/debugger_properties.h"
#include "debugger/native_runner_debug.h"
#include "debugger/stack_frame.h"
#include "host/runner.h"
#include "host/script_control.h"
#include "rtl/format.h"
#include "rtl/unicode.h"

namespace qob {

TQOBScriptDebugger::TQOBScriptDebugger(TComponent* AOwner) : TComponent(AOwner) {
  PublishScriptDebuggerProperties();
}

TQOBScriptDebugger::~TQOBScriptDebugger() {
  // Marks the component as destroying, so DoBreak, DoResume, DoLogMessage and DoBreakpointsChanged
  // stay silent during teardown.
  Destroying();
  SetServiceProvider(nullptr);
  // Breakpoints are freed through FreeBreakpoint, so runners drop their patches and each
  // breakpoint's debugger link is cleared.
  for (const auto& breakpoint : BreakpointSnapshot()) FreeBreakpoint(breakpoint.get());
  ClearStackFrames();
  // Closing a control lets go of a thread stopped in it (the bridge resumes
  // it with abort), so nothing waits here for ever.
  for (TQOBScriptControl* control : Scripts()) {
    try {
      if (control->State() != ssInactive) control->Close(false, false);
    } catch (...) {
      // Destruction raises nothing.
    }
    control->SetDebugger(nullptr);
  }
  // The bridge is moved out under FLock and released at the closing brace, outside the lock,
  // because destroying a native bridge joins its break thread.
  std::shared_ptr<TRunnerDebugBase> last;
  {
    std::lock_guard guard(FLock);
    last = std::move(FRunnerDebug);
  }
}

// ------------------------------------------------------------- properties

void TQOBScriptDebugger::SetIsSynchBreaks(bool AValue) {
  // Each native break reads the flag once, when it starts.
  if (BreakKind() != bkNone) throw EQOBScriptControl(WideString(SDebuggerInBreak));
  FIsSynchBreaks.store(AValue);
}

int32_t TQOBScriptDebugger::BreakpointCount() {
  std::lock_guard guard(FLock);
  return static_cast<int32_t>(FBreakpoints.size());
}

TQOBBreakpoint* TQOBScriptDebugger::Breakpoints(int32_t AIndex) {
  std::lock_guard guard(FLock);
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FBreakpoints.size()))
    throw EListError(Format(SListIndexError, {AIndex}));
  return FBreakpoints[static_cast<size_t>(AIndex)].get();
}

// A copy of the shared pointers: callers iterate it without FLock, and a breakpoint freed
// meanwhile stays alive until the copy goes.
std::vector<std::shared_ptr<TQOBBreakpoint>> TQOBScriptDebugger::BreakpointSnapshot() {
  std::lock_guard guard(FLock);
  return FBreakpoints;
}

std::vector<TQOBScriptControl*> TQOBScriptDebugger::Scripts() {
  std::lock_guard guard(FLock);
  return FScripts;
}

std::shared_ptr<TRunnerDebugBase> TQOBScriptDebugger::RunnerDebug() {
  std::lock_guard guard(FLock);
  return FRunnerDebug;
}

// ------------------------------------------------------------ breakpoints

std::shared_ptr<TQOBBreakpoint> TQOBScriptDebugger::FindShared(TQOBDebugModule* AModule,
                                                               int32_t ALine) {
  std::lock_guard guard(FLock);
  // Returns the first breakpoint at that module and line, or null.
  for (const auto& breakpoint : FBreakpoints)
    if (breakpoint->Module() == AModule && breakpoint->Line() == ALine) return breakpoint;
  return nullptr;
}

TQOBBreakpoint* TQOBScriptDebugger::FindBreakpoint(TQOBDebugModule* AModule, int32_t ALine) {
  return FindShared(AModule, ALine).get();
}

TQOBBreakpoint* TQOBScriptDebugger::SetBreakpoint(TQOBDebugModule* AModule, int32_t ALine) {
  if (!AModule) throw EInvalidArgument();
  // Asking for an existing place returns the existing breakpoint rather than making a second one.
  if (TQOBBreakpoint* existing = FindBreakpoint(AModule, ALine)) return existing;
  // The breakpoint joins the list before it is placed in runners. A rejected place is reported
  // through OnInvalidBreakpoint, but the breakpoint stays in the list.
  std::shared_ptr<TQOBBreakpoint> breakpoint(new TQOBBreakpoint(*this, AModule, ALine));
  {
    std::lock_guard guard(FLock);
    FBreakpoints.push_back(breakpoint);
  }
  UpdateInRunners(*breakpoint, TUpdate::kSet);
  DoBreakpointsChanged();
  return breakpoint.get();
}

bool TQOBScriptDebugger::PlaceIn(TRunnerBase& ARunner, const TQOBBreakpoint& ABreakpoint,
                                 bool ADelete) {
  bool valid = true;
  // valid starts true, so a runner that leaves it untouched counts as a success.
  ARunner.AdjustBreakpoint(ABreakpoint.Line(), ABreakpoint.Enabled(), ADelete, valid);
  return valid;
}

void TQOBScriptDebugger::UpdateInRunners(TQOBBreakpoint& ABreakpoint, TUpdate AOperation,
                                         int32_t ALine) {
  int32_t invalidCount = 0;
  {
    // Runners leave the list under this lock before they close, so every
    // runner seen here stays open while it is used.
    std::lock_guard guard(FLock);
    // Validity is recomputed for set and delete. kRemoveLine leaves it alone, since it only clears
    // an old line.
    if (AOperation != TUpdate::kRemoveLine) ABreakpoint.FValid = true;
    for (const auto& [control, runner] : FRunners) {
      if (control->DebugModule() != ABreakpoint.Module()) continue;
      // kRemoveLine deletes the patch at ALine, the old line, and ignores the result.
      if (AOperation == TUpdate::kRemoveLine) {
        bool valid = true;
        runner->AdjustBreakpoint(ALine, true, true, valid);
        continue;
      }
      if (!PlaceIn(*runner, ABreakpoint, AOperation == TUpdate::kDelete)) {
        ABreakpoint.FValid = false;
        // A rejected delete clears FValid but raises no event.
        if (AOperation != TUpdate::kDelete) ++invalidCount;
      }
    }
  }
  // Events fire after FLock is released, so handlers may call back into the debugger.
  for (int32_t i = 0; i < invalidCount; ++i) DoInvalidBreakpoint(&ABreakpoint);
}

void TQOBScriptDebugger::SetBreakpointsIn(TQOBScriptControl* AControl, TRunnerBase& ARunner) {
  for (const auto& breakpoint : BreakpointSnapshot()) {
    if (breakpoint->Module() == AControl->DebugModule()) {
      breakpoint->FValid = PlaceIn(ARunner, *breakpoint, false);
      if (!breakpoint->FValid) DoInvalidBreakpoint(breakpoint.get());
    }
    DoBreakpointsChanged();
  }
}

void TQOBScriptDebugger::ControlModuleChanged(TQOBScriptControl* AControl, TRunnerBase* ARunner,
                                              TQOBDebugModule* AOldModule) {
  // When a control switches modules, breakpoints of the old module are deleted from its runner and
  // those of the new module are placed. With no open runner there is nothing to adjust.
  if (!ARunner) return;
  for (const auto& breakpoint : BreakpointSnapshot()) {
    if (AOldModule && breakpoint->Module() == AOldModule) {
      bool valid = true;
      ARunner->AdjustBreakpoint(breakpoint->Line(), true, true, valid);
    } else if (breakpoint->Module() == AControl->DebugModule()) {
      breakpoint->FValid = PlaceIn(*ARunner, *breakpoint, false);
      if (!breakpoint->FValid) DoInvalidBreakpoint(breakpoint.get());
    }
  }
}

void TQOBScriptDebugger::FreeBreakpoint(TQOBBreakpoint* ABreakpoint) {
  std::shared_ptr<TQOBBreakpoint> held;
  {
    std::lock_guard guard(FLock);
    auto it = std::find_if(FBreakpoints.begin(), FBreakpoints.end(),
                           [&](const auto& AItem) { return AItem.get() == ABreakpoint; });
    if (it == FBreakpoints.end()) return;
    held = *it;
  }
  // The breakpoint leaves runners before it leaves the list. held keeps it alive across the
  // unlocked steps.
  UpdateInRunners(*held, TUpdate::kDelete);
  {
    std::lock_guard guard(FLock);
    std::erase(FBreakpoints, held);
  }
  // Clearing the back link makes Debugger() null for any remaining holder, so MoveBreakpoints
  // rejects it as foreign.
  held->FDebugger.store(nullptr);
  DoBreakpointsChanged();
  // A break being processed may still hold it; it goes with the last holder.
}

void TQOBScriptDebugger::MoveBreakpoints(std::span<TQOBBreakpoint* const> ABreakpoints,
                                         std::span<const int32_t> ANewLines) {
  // Extra new lines are ignored. Fewer new lines than breakpoints raise before anything changes.
  if (ANewLines.size() < ABreakpoints.size())
    throw EQOBScriptControl(WideString(SBreakpointMoveLines));
  if (ABreakpoints.empty()) return;
  for (TQOBBreakpoint* breakpoint : ABreakpoints)
    if (breakpoint->Debugger() != this) throw EQOBScriptControl(WideString(SForeignBreakpoint));
  std::vector<int32_t> oldLines;
  {
    std::lock_guard guard(FLock);
    // Lines are changed first and checked afterwards. If a moved breakpoint now shares module and
    // line with any other, every line is put back and the call raises. Swapping 3 and 4 passes,
    // since each lands on a line the other left.
    for (size_t i = 0; i < ABreakpoints.size(); ++i) {
      oldLines.push_back(ABreakpoints[i]->FLine);
      ABreakpoints[i]->FLine = ANewLines[i];
    }
    for (TQOBBreakpoint* moved : ABreakpoints)
      for (const auto& other : FBreakpoints)
        if (other.get() != moved && other->Module() == moved->Module() &&
            other->Line() == moved->Line()) {
          for (size_t i = 0; i < ABreakpoints.size(); ++i) ABreakpoints[i]->FLine = oldLines[i];
          throw EQOBScriptControl(WideString(SDuplicateBreakpointLines));
        }
  }
  // All old places go before any new one is set: moving 3 and 4 to 4 and 5
  // must not remove the patch the first one just made at 4.
  for (size_t i = 0; i < ABreakpoints.size(); ++i)
    if (oldLines[i] != ABreakpoints[i]->Line())
      UpdateInRunners(*ABreakpoints[i], TUpdate::kRemoveLine, oldLines[i]);
  // Second pass: breakpoints are set at their new lines. A breakpoint whose line did not change is
  // touched in neither pass.
  for (size_t i = 0; i < ABreakpoints.size(); ++i)
    if (oldLines[i] != ABreakpoints[i]->Line()) UpdateInRunners(*ABreakpoints[i], TUpdate::kSet);
  DoBreakpointsChanged();
}

void TQOBScriptDebugger::EnableGroup(const WideString& AGroup) {
  // An empty group matches nothing, and names compare without regard to case.
  if (AGroup.empty()) return;
  for (const auto& breakpoint : BreakpointSnapshot())
    if (SameText(breakpoint->Group().view(), AGroup.view())) breakpoint->SetEnabled(true);
}

void TQOBScriptDebugger::DisableGroup(const WideString& AGroup) {
  if (AGroup.empty()) return;
  for (const auto& breakpoint : BreakpointSnapshot())
    if (SameText(breakpoint->Group().view(), AGroup.view())) breakpoint->SetEnabled(false);
}

void TQOBScriptDebugger::ClearBreakpoints() {
  auto all = BreakpointSnapshot();
  // Breakpoints are freed from last to first.
  for (auto it = all.rbegin(); it != all.rend(); ++it) FreeBreakpoint(it->get());
}

void TQOBScriptDebugger::ClearBreakpoints(TQOBDebugModule* AModule) {
  auto all = BreakpointSnapshot();
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if ((*it)->Module() == AModule) FreeBreakpoint(it->get());
}

void TQOBScriptDebugger::ResetBreakpointsState() {
  // Counters start over, so the next hit counts as pass 1.
  for (const auto& breakpoint : BreakpointSnapshot()) breakpoint->SetCurrentPassCount(0);
}

void TQOBScriptDebugger::ModuleDeleting(TQOBDebugModule* AModule) {
  // Controls using the module are detached first, then its breakpoints are freed.
  for (TQOBScriptControl* control : Scripts())
    if (control->DebugModule() == AModule) control->SetDebugModule(nullptr);
  ClearBreakpoints(AModule);
}

// ----------------------------------------------------------------- scripts

void TQOBScriptDebugger::AddScript(TQOBScriptControl* AControl) {
  {
    std::lock_guard guard(FLock);
    // Adding a control twice keeps one entry. ChooseRunnerDebug makes a bridge when this is the
    // first control.
    if (std::find(FScripts.begin(), FScripts.end(), AControl) == FScripts.end())
      FScripts.push_back(AControl);
  }
  ChooseRunnerDebug();
}

void TQOBScriptDebugger::RemoveScript(TQOBScriptControl* AControl) {
  {
    std::lock_guard guard(FLock);
    std::erase(FScripts, AControl);
    // The control's runner goes too, so UpdateInRunners and ControlOfMachine no longer see it.
    std::erase_if(FRunners, [&](const auto& AItem) { return AItem.first == AControl; });
  }
  ChooseRunnerDebug();
}

void TQOBScriptDebugger::ChooseRunnerDebug() {
  std::shared_ptr<TRunnerDebugBase> old;  // freed outside the lock: it may join a thread
  std::lock_guard guard(FLock);
  // The bridge follows the language of the first attached control. When the list empties, or that
  // language differs from the bridge's, the bridge is dropped; if controls remain, one of the new
  // kind is made. A kind that is neither native nor ActiveX leaves no bridge.
  if (FRunnerDebug &&
      (FScripts.empty() || LangKindOf(FScripts.front()->Language()) != FRunnerDebug->GetLangKind()))
    old = std::move(FRunnerDebug);
  if (!FRunnerDebug && !FScripts.empty()) {
    const TQOBScriptLangKind kind = LangKindOf(FScripts.front()->Language());
    if (kind == slkNative) FRunnerDebug = std::make_shared<TNativeRunnerDebug>(*this);
    if (kind == slkActiveX) FRunnerDebug = std::make_shared<TActiveXRunnerDebug>(*this);
  }
}

void TQOBScriptDebugger::PublishRunner(TQOBScriptControl* AControl, TRunnerBase* ARunner) {
  std::lock_guard guard(FLock);
  // One runner per control: a new runner replaces the old one, and null only removes it.
  std::erase_if(FRunners, [&](const auto& AItem) { return AItem.first == AControl; });
  if (ARunner) FRunners.emplace_back(AControl, ARunner);
}

// Maps a machine to the attached control whose published runner runs it. The result is null if
// there is none, for example for a removed control.
TQOBScriptControl* TQOBScriptDebugger::ControlOfMachine(const TQOBVirtMachine* AVM) {
  std::lock_guard guard(FLock);
  for (TQOBScriptControl* control : FScripts)
    for (const auto& [owner, runner] : FRunners)
      if (owner == control && runner->NativeMachine() == AVM) return control;
  return nullptr;
}

void TQOBScriptDebugger::DebugNameChanged(TQOBScriptControl* AControl) {
  if (Destroying()) return;
  for (IQOBScriptDebuggerNotifier* notifier : NotifierSnapshot())
    notifier->DebugNameChanged(this, AControl);
}

// ------------------------------------------------------------ notifications

void TQOBScriptDebugger::AddNotifier(IQOBScriptDebuggerNotifier* ANotifier) {
  std::lock_guard guard(FLock);
  if (std::find(FNotifiers.begin(), FNotifiers.end(), ANotifier) == FNotifiers.end())
    FNotifiers.push_back(ANotifier);
}

void TQOBScriptDebugger::RemoveNotifier(IQOBScriptDebuggerNotifier* ANotifier) {
  std::lock_guard guard(FLock);
  std::erase(FNotifiers, ANotifier);
}

std::vector<IQOBScriptDebuggerNotifier*> TQOBScriptDebugger::NotifierSnapshot() {
  std::lock_guard guard(FLock);
  // Own notifiers come first, then those shared through the service provider. The copy lets
  // notifiers be added or removed while they are called.
  std::vector<IQOBScriptDebuggerNotifier*> notifiers = FNotifiers;
  if (FServiceProvider)
    for (IQOBScriptDebuggerNotifier* shared :
         FServiceProvider->NotifiersOf<IQOBScriptDebuggerNotifier>())
      notifiers.push_back(shared);
  return notifiers;
}

void TQOBScriptDebugger::SetServiceProvider(TQOBServiceProvider* AValue) {
  std::lock_guard guard(FLock);
  // The same provider again does nothing. Otherwise the debugger leaves the old provider,
  // registration and free notification, before joining the new one.
  if (AValue == FServiceProvider) return;
  if (FServiceProvider) {
    FServiceProvider->UnregisterMember(this);
    RemoveFreeNotification(FServiceProvider);
  }
  FServiceProvider = AValue;
  if (FServiceProvider) {
    FServiceProvider->RegisterMember(this);
    FreeNotification(FServiceProvider);
  }
}

void TQOBScriptDebugger::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  // Only removal is handled. The pointer is cleared without UnregisterMember.
  if (AOperation != opRemove) return;
  std::lock_guard guard(FLock);
  // The provider is being freed: nothing of it may be touched any more.
  if (AComponent == FServiceProvider) FServiceProvider = nullptr;
}

void TQOBScriptDebugger::DoBreak(TQOBScriptControl* AScriptControl, int32_t ALine) {
  if (Destroying()) return;
  // Notifiers hear of the break before OnBreak runs.
  for (IQOBScriptDebuggerNotifier* notifier : NotifierSnapshot()) notifier->Breaked(this);
  TQOBBreakEvent::Call(Event(FOnBreak), this, AScriptControl, ALine);
}

void TQOBScriptDebugger::DoResume() {
  if (Destroying()) return;
  for (IQOBScriptDebuggerNotifier* notifier : NotifierSnapshot()) notifier->Resumed(this);
  CallNotifyEvent(Event(FOnResume), this);
}

void TQOBScriptDebugger::DoInvalidBreakpoint(TQOBBreakpoint* ABreakpoint) {
  TQOBInvalidBreakpointEvent::Call(Event(FOnInvalidBreakpoint), this, ABreakpoint);
}

// Handlers may rewrite AMsg before it is logged.
void TQOBScriptDebugger::DoFormatDebugMsg(TQOBDebugMsgKind AMsgKind, TQOBBreakpoint* ABreakpoint,
                                          const WideString& S, TQOBStackFrame* AFrame,
                                          WideString& AMsg) {
  TQOBFormatDebugMsgEvent::Call(Event(FOnFormatDebugMsg), this, AMsgKind, ABreakpoint, S, AFrame,
                                AMsg);
}

void TQOBScriptDebugger::DoLogMessage(TQOBDebugMsgKind AKind, const WideString& AMsg) {
  if (Destroying()) return;
  for (IQOBScriptDebuggerNotifier* notifier : NotifierSnapshot())
    notifier->LogMessage(this, AMsg, AKind);
  TQOBLogMessageEvent::Call(Event(FOnLogMessage), this, AKind, AMsg);
}

void TQOBScriptDebugger::DoBreakpointsChanged() {
  if (Destroying()) return;
  for (IQOBScriptDebuggerNotifier* notifier : NotifierSnapshot())
    notifier->BreakpointsChanged(this);
  CallNotifyEvent(Event(FOnBreakpointsChanged), this);
}

void TQOBScriptDebugger::LogDebugMsg(TQOBDebugMsgKind AKind, const WideString& AText) {
  // Plain text with no breakpoint or frame. It is logged as is unless a format handler changes it.
  LogMessage(AKind, nullptr, AText, nullptr);
}

void TQOBScriptDebugger::LogMessage(TQOBDebugMsgKind AKind, TQOBBreakpoint* ABreakpoint,
                                    const WideString& S, TQOBStackFrame* AFrame) {
  WideString message;
  auto moduleName = [&] {
    return ABreakpoint && ABreakpoint->Module() ? ABreakpoint->Module()->Name() : WideString();
  };
  // dmBreakpointReached, dmLogMessage, dmEvalExpr and dmLogStackHeader read ABreakpoint, and
  // dmLogStackFrame reads AFrame, without null checks, so callers must pass them.
  switch (AKind) {
    case dmDebuggerOutput:
      message = S;
      break;
    case dmBreakpointReached:
      // With a pass count the message shows progress: pass count 3, hit for the second time,
      // formats current 2 of 3.
      if (ABreakpoint->PassCount() != 0)
        message = Format(SBreakpointReachedPass,
                         {moduleName(), ABreakpoint->Line(), ABreakpoint->CurrentPassCount(),
                          ABreakpoint->PassCount()});
      else
        message = Format(SBreakpointReached, {moduleName(), ABreakpoint->Line()});
      break;
    case dmLogMessage:
      message = Format(SBreakpointMessage, {ABreakpoint->Action().LogMessage()});
      break;
    case dmEvalExpr:
      message = Format(SBreakpointExpression, {ABreakpoint->Action().EvalExpression(), S});
      break;
    case dmLogStackHeader:
      // kLogAllStackFrames selects the fixed all-frames text instead of a count.
      if (ABreakpoint->Action().LogStackFrames() == kLogAllStackFrames)
        message = WideString(SLogAllStackFrames);
      else
        message = Format(SLogStackFrames, {ABreakpoint->Action().LogStackFrames()});
      break;
    case dmLogStackFrame: {
      const WideString name =
          AFrame->ScriptControl() ? AFrame->ScriptControl()->DebugName() : WideString();
      // Frame lines are indented four spaces and prefixed with the control's debug name, which is
      // empty for a frame without a control.
      message = WideString(u"    ") + name + u": " + AFrame->LongDescription();
      break;
    }
  }
  // The text goes to the format handler first, then to notifiers and OnLogMessage.
  DoFormatDebugMsg(AKind, ABreakpoint, S, AFrame, message);
  DoLogMessage(AKind, message);
}

// ------------------------------------------------------------------ breaks

void TQOBScriptDebugger::CheckInBreak() const {
  if (!InBreak()) throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
}

void TQOBScriptDebugger::CauseBreak() {
  std::shared_ptr<TRunnerDebugBase> bridge = RunnerDebug();
  // No bridge exists while no control is attached.
  if (!bridge) throw EQOBScriptControl(WideString(SNoScriptsAttached));
  bridge->CauseBreak();
}

bool TQOBScriptDebugger::ProcessBreak(TQOBBreakKind AKind, TQOBScriptControl* AControl,
                                      int32_t ALine, IQOBBreakEvaluator& AEvaluator) {
  BeginBreakSerial();
  // The frame cache is emptied, so this break lists its own stack.
  ClearStackFrames();
  // Only breakpoint hits look up a breakpoint. Steps and caused breaks go straight to BeginBreak.
  std::shared_ptr<TQOBBreakpoint> breakpoint =
      AKind == bkBreakpoint && AControl ? FindShared(AControl->DebugModule(), ALine) : nullptr;
  bool take;
  try {
    // Short-circuit: BeginBreak, which enters the break, runs only after the breakpoint has
    // decided to stop.
    take = (!breakpoint || BreakpointStops(*breakpoint, AEvaluator)) &&
           AEvaluator.BeginBreak(*this, AKind);
  } catch (...) {
    // Logging the call stack may have listed frames of a break that is not taken.
    ClearStackFrames();
    BeginBreakSerial();
    throw;
  }
  if (!take) {
    // A declined break drops the frames its actions may have listed.
    ClearStackFrames();
    BeginBreakSerial();
    return false;
  }
  // OnBreak runs on the thread that processes the break: the break thread, or the script thread in
  // synchronous mode.
  DoBreak(AControl, ALine);
  return true;
}

bool TQOBScriptDebugger::BreakpointStops(TQOBBreakpoint& ABreakpoint,
                                         IQOBBreakEvaluator& AEvaluator) {
  // The settings as they are now: the application may change them while
  // the actions run.
  const WideString condition = ABreakpoint.Condition();
  const int32_t passCount = ABreakpoint.PassCount();
  const TQOBBreakpointAction action = ABreakpoint.Action();
  Variant value;
  // A condition that fails to evaluate is ignored. One that gives anything but a true Boolean
  // declines the break without counting a pass.
  if (!condition.empty() && AEvaluator.EvalCondition(condition, value)) {
    const Variant& result = value.Deref();
    if (result.VType != varBoolean || result.VBoolean == 0) return false;
  }
  // Pass counting wraps: with pass count 3 the counter goes 1, 2, 3, then back to 1, so every
  // third hit breaks.
  if (passCount > 0) {
    const int32_t current = ABreakpoint.CurrentPassCount();
    ABreakpoint.SetCurrentPassCount(current >= passCount ? 1 : current + 1);
  }
  // Every hit that passed the condition is logged, even one the pass count then declines.
  LogMessage(dmBreakpointReached, &ABreakpoint, WideString(), nullptr);
  if (passCount > 0 && ABreakpoint.CurrentPassCount() < passCount) return false;
  if (!action.LogMessage().empty()) LogMessage(dmLogMessage, &ABreakpoint, WideString(), nullptr);
  if (!action.EvalExpression().empty())
    LogMessage(dmEvalExpr, &ABreakpoint, AEvaluator.EvalText(action.EvalExpression()), nullptr);
  if (action.LogStackFrames() > 0) {
    // FLoggingStack is set while an action lists stack frames, and cleared on both the normal and
    // the exceptional exit.
    FLoggingStack.store(true);
    try {
      LogMessage(dmLogStackHeader, &ABreakpoint, WideString(), nullptr);
      // Asking for 5 frames with 3 on the stack logs 3.
      const int32_t count = std::min(action.LogStackFrames(), StackFrameCount());
      for (int32_t i = 0; i < count; ++i) {
        std::shared_ptr<TQOBStackFrame> frame = StackFrames(i);
        LogMessage(dmLogStackFrame, &ABreakpoint, WideString(), frame.get());
      }
    } catch (...) {
      FLoggingStack.store(false);
      throw;
    }
    FLoggingStack.store(false);
  }
  if (!action.EnableGroup().empty()) EnableGroup(action.EnableGroup());
  if (!action.DisableGroup().empty()) DisableGroup(action.DisableGroup());
  // The action's Break flag decides in the end. With Break off, a breakpoint only logs and runs
  // its actions.
  return action.Break();
}

void TQOBScriptDebugger::ResumeFromBreak(TQOBBreakResumeKind AKind) {
  // The exchange ends a break only once: a second call, or one racing EndBreak, finds bkNone and
  // raises.
  if (FBreakKind.exchange(bkNone) == bkNone)
    throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
  BeginBreakSerial();
  ClearStackFrames();
  std::shared_ptr<TRunnerDebugBase> bridge = RunnerDebug();
  // OnResume comes before the script runs on, so it never follows the next OnBreak.
  try {
    DoResume();
  } catch (...) {
    // The bridge is resumed even when an OnResume handler throws, so the script does not stay
    // stopped.
    if (bridge) bridge->ResumeFromBreak(AKind);
    throw;
  }
  if (bridge) bridge->ResumeFromBreak(AKind);
}

void TQOBScriptDebugger::EndBreak() {
  // Called by the bridge when a break ends. A break already resumed is left as it is.
  if (FBreakKind.exchange(bkNone) == bkNone) return;
  BeginBreakSerial();
  ClearStackFrames();
  try {
    DoResume();
  } catch (...) {
    // The break ends whatever a handler does.
  }
}

int32_t TQOBScriptDebugger::StackFrameCount() {
  // Outside a break the count is 0 rather than an error. Inside one, frames are listed from the
  // bridge on first use.
  if (!InBreak()) return 0;
  FillStackFrames();
  std::lock_guard guard(FFramesLock);
  return static_cast<int32_t>(FStackFrames.size());
}

std::shared_ptr<TQOBStackFrame> TQOBScriptDebugger::StackFrames(int32_t AIndex) {
  CheckInBreak();
  FillStackFrames();
  std::lock_guard guard(FFramesLock);
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FStackFrames.size()))
    throw EListError(Format(SListIndexError, {AIndex}));
  return FStackFrames[static_cast<size_t>(AIndex)];
}

void TQOBScriptDebugger::FillStackFrames() {
  std::lock_guard guard(FFramesLock);
  // Filled once per break. ClearStackFrames drops the cache when a break begins or ends.
  if (!FStackFrames.empty()) return;
  std::shared_ptr<TRunnerDebugBase> bridge = RunnerDebug();
  if (!bridge) return;
  // Each frame carries the serial of the break it was listed in, and its index in the list.
  const uint64_t serial = BreakSerial();
  bridge->GetStackFrames([&](TObject* ARunnerFrame, bool AOwnRunnerFrame,
                             TQOBScriptControl* AScriptControl, int ALine, bool AInDynamicCode) {
    FStackFrames.push_back(std::make_shared<TQOBStackFrame>(
        *this, ARunnerFrame, AOwnRunnerFrame, AScriptControl, ALine, AInDynamicCode,
        static_cast<int32_t>(FStackFrames.size()), serial));
  });
}

void TQOBScriptDebugger::ClearStackFrames() {
  // old is declared before the guard, so the frames are destroyed after FFramesLock is released.
  std::vector<std::shared_ptr<TQOBStackFrame>> old;
  std::lock_guard guard(FFramesLock);
  old.swap(FStackFrames);
}

}  // namespace qob
