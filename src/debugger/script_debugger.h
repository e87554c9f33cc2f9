// TQOBScriptDebugger: the debugger component shared by any number of script
// controls of one language family. It holds their breakpoints and modules,
// processes the breaks its family's bridge reports (condition, pass count,
// actions, groups), tells the application through events and notifiers,
// and while a script thread is stopped offers its call stack, evaluation
// and resumption.
//
// Threads: breaks are processed on a script thread or a break thread, the
// application inspects and resumes from its own. The lists of breakpoints,
// controls and notifiers are guarded by one lock and iterated as
// snapshots; no lock is held while an event or a notifier runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "debugger/breakpoint.h"
#include "debugger/debug_modules.h"
#include "host/notify_event.h"
#include "host/runner_debug.h"
#include "ole/widestring.h"
#include "rtl/component.h"
#include "rtl/service_provider.h"

namespace qob {

class TQOBScriptControl;
class TQOBStackFrame;
class TRunnerBase;
class TQOBVirtMachine;

enum TQOBBreakKind : uint8_t { bkNone, bkBreakpoint, bkStep, bkCausedBreak };
enum TQOBDebugMsgKind : uint8_t {
  dmDebuggerOutput,
  dmBreakpointReached,
  dmLogMessage,
  dmEvalExpr,
  dmLogStackHeader,
  dmLogStackFrame
};

class TQOBScriptDebugger;

// A listener of a debugger; not owned by it. A service provider may hold
// it too, for every debugger that is its member.
class IQOBScriptDebuggerNotifier : public IQOBNotifier {
 public:
  virtual void Breaked(TQOBScriptDebugger* ADebugger) = 0;
  virtual void Resumed(TQOBScriptDebugger* ADebugger) = 0;
  virtual void DebugNameChanged(TQOBScriptDebugger* ADebugger, TQOBScriptControl* AScript) = 0;
  virtual void LogMessage(TQOBScriptDebugger* ADebugger, const WideString& AMsg,
                          TQOBDebugMsgKind AKind) = 0;
  virtual void BreakpointsChanged(TQOBScriptDebugger* ADebugger) = 0;
};

// The debugger's events are bound methods (they are published event
// properties); the sender is the debugger. OnResume and
// OnBreakpointsChanged are notify events.
using TQOBBreakEvent =
    TEventSignature<TObject* /*Sender*/, TQOBScriptControl* /*AScriptControl*/, int32_t /*ALine*/>;
using TQOBInvalidBreakpointEvent =
    TEventSignature<TObject* /*Sender*/, TQOBBreakpoint* /*ABreakpoint*/>;
// The handler may rewrite AMsg before it is logged.
using TQOBFormatDebugMsgEvent =
    TEventSignature<TObject* /*Sender*/, TQOBDebugMsgKind /*AMsgKind*/, TQOBBreakpoint* /*BP*/,
                    const WideString& /*S*/, TQOBStackFrame* /*AFrame*/, WideString& /*AMsg*/>;
using TQOBLogMessageEvent =
    TEventSignature<TObject* /*Sender*/, TQOBDebugMsgKind /*AKind*/, const WideString& /*AMsg*/>;

// How a family's bridge evaluates for break processing in the top frame.
class IQOBBreakEvaluator {
 public:
  virtual ~IQOBBreakEvaluator() = default;
  // The condition's value; false when it could not be evaluated.
  virtual bool EvalCondition(const WideString& AExpr, Variant& AValue) = 0;
  // An action expression's value as text (an error gives its message).
  virtual WideString EvalText(const WideString& AExpr) = 0;
  // Enters the break through ADebugger.EnterBreak unless the stopped
  // thread was let go meanwhile (its machine closes); false then.
  virtual bool BeginBreak(TQOBScriptDebugger& ADebugger, TQOBBreakKind AKind) = 0;
};

class TQOBScriptDebugger : public TComponent {
  QOB_CLASS(TQOBScriptDebugger, TComponent)
 public:
  explicit TQOBScriptDebugger(TComponent* AOwner);
  ~TQOBScriptDebugger() override;

  // --- properties
  TQOBDebugModules& Modules() noexcept { return FModules; }
  void SetModules(const TQOBDebugModules& AValue) { FModules.Assign(AValue); }
  bool IsSynchBreaks() const noexcept { return FIsSynchBreaks.load(); }
  // Only outside a break.
  void SetIsSynchBreaks(bool AValue);
  int32_t BreakpointCount();
  TQOBBreakpoint* Breakpoints(int32_t AIndex);
  int32_t StackFrameCount();
  // Frames stay usable objects after the break; used then they raise
  // "Script debugger is not in Break.".
  std::shared_ptr<TQOBStackFrame> StackFrames(int32_t AIndex);
  TQOBBreakKind BreakKind() const noexcept { return FBreakKind.load(); }
  // The debugger joins the provider's members, and notifications reach the
  // provider's debugger notifiers after its own; none by default.
  TQOBServiceProvider* ServiceProvider() const noexcept { return FServiceProvider; }
  void SetServiceProvider(TQOBServiceProvider* AValue);

  // Events; each holds a method made by its signature (TQOBBreakEvent::Bind, ...).
  TMethod OnBreak() const { return Event(FOnBreak); }
  void SetOnBreak(const TMethod& AValue) { SetEvent(FOnBreak, AValue); }
  TNotifyEvent OnResume() const { return Event(FOnResume); }
  void SetOnResume(const TNotifyEvent& AValue) { SetEvent(FOnResume, AValue); }
  TMethod OnInvalidBreakpoint() const { return Event(FOnInvalidBreakpoint); }
  void SetOnInvalidBreakpoint(const TMethod& AValue) { SetEvent(FOnInvalidBreakpoint, AValue); }
  TMethod OnFormatDebugMsg() const { return Event(FOnFormatDebugMsg); }
  void SetOnFormatDebugMsg(const TMethod& AValue) { SetEvent(FOnFormatDebugMsg, AValue); }
  TMethod OnLogMessage() const { return Event(FOnLogMessage); }
  void SetOnLogMessage(const TMethod& AValue) { SetEvent(FOnLogMessage, AValue); }
  TNotifyEvent OnBreakpointsChanged() const { return Event(FOnBreakpointsChanged); }
  void SetOnBreakpointsChanged(const TNotifyEvent& AValue) {
    SetEvent(FOnBreakpointsChanged, AValue);
  }

  // --- operations
  TQOBBreakpoint* FindBreakpoint(TQOBDebugModule* AModule, int32_t ALine);
  TQOBBreakpoint* SetBreakpoint(TQOBDebugModule* AModule, int32_t ALine);
  void MoveBreakpoints(std::span<TQOBBreakpoint* const> ABreakpoints,
                       std::span<const int32_t> ANewLines);
  void EnableGroup(const WideString& AGroup);
  void DisableGroup(const WideString& AGroup);
  void ClearBreakpoints();
  void ClearBreakpoints(TQOBDebugModule* AModule);
  void ResetBreakpointsState();
  void CauseBreak();
  void ResumeFromBreak(TQOBBreakResumeKind AKind);
  void AddNotifier(IQOBScriptDebuggerNotifier* ANotifier);
  void RemoveNotifier(IQOBScriptDebuggerNotifier* ANotifier);

  // --- for script controls and runners
  void AddScript(TQOBScriptControl* AControl);
  void RemoveScript(TQOBScriptControl* AControl);
  // The family of the attached controls may have changed.
  void ChooseRunnerDebug();
  std::shared_ptr<TRunnerDebugBase> RunnerDebug();
  std::vector<TQOBScriptControl*> Scripts();
  // A control's runner joins (after a successful Prepare) and leaves (before
  // it closes) the runners breakpoints are placed in; the control that runs
  // a machine is found among them.
  void PublishRunner(TQOBScriptControl* AControl, TRunnerBase* ARunner);
  TQOBScriptControl* ControlOfMachine(const TQOBVirtMachine* AVM);
  void DebugNameChanged(TQOBScriptControl* AControl);
  // A control's module changed while it is prepared: its runner's
  // breakpoints follow.
  void ControlModuleChanged(TQOBScriptControl* AControl, TRunnerBase* ARunner,
                            TQOBDebugModule* AOldModule);
  // Places every breakpoint of AControl's module in ARunner, the runner
  // being prepared; every breakpoint examined notifies a change.
  void SetBreakpointsIn(TQOBScriptControl* AControl, TRunnerBase& ARunner);

  // --- for the family bridges
  // Break processing; answers true when the break was taken (the script
  // thread then stays stopped until resumed). Evaluation goes through
  // AEvaluator; exceptions propagate.
  bool ProcessBreak(TQOBBreakKind AKind, TQOBScriptControl* AControl, int32_t ALine,
                    IQOBBreakEvaluator& AEvaluator);
  // Whether frames, descriptions, variables and evaluation may be asked for.
  bool InBreak() const noexcept { return FBreakKind.load() != bkNone || FLoggingStack.load(); }
  void CheckInBreak() const;
  // Changes with every break and resumption; frames and variables of an
  // earlier one compare unequal.
  uint64_t BreakSerial() const noexcept { return FBreakSerial.load(); }
  // Lets go of a break the bridge ends by itself (synchronous handler that
  // returned without resuming, abort at close): as ResumeFromBreak without
  // telling the bridge.
  void EndBreak();
  void EnterBreak(TQOBBreakKind AKind) noexcept { FBreakKind.store(AKind); }
  void LogDebugMsg(TQOBDebugMsgKind AKind, const WideString& AText);

 protected:
  virtual void DoBreak(TQOBScriptControl* AScriptControl, int32_t ALine);
  virtual void DoResume();
  virtual void DoInvalidBreakpoint(TQOBBreakpoint* ABreakpoint);
  virtual void DoFormatDebugMsg(TQOBDebugMsgKind AMsgKind, TQOBBreakpoint* ABreakpoint,
                                const WideString& S, TQOBStackFrame* AFrame, WideString& AMsg);
  virtual void DoLogMessage(TQOBDebugMsgKind AKind, const WideString& AMsg);
  virtual void DoBreakpointsChanged();
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TQOBBreakpoint;
  friend class TQOBBreakpointAction;
  friend class TQOBDebugModules;
  friend class TQOBDebugModule;

  enum class TUpdate { kSet, kDelete, kRemoveLine };
  // Places or removes ABreakpoint (kRemoveLine: removes its patch at
  // ALine) in the runners of its module's controls.
  void UpdateInRunners(TQOBBreakpoint& ABreakpoint, TUpdate AOperation, int32_t ALine = -1);
  // Places ABreakpoint in ARunner; false when the runner finds no code there.
  static bool PlaceIn(TRunnerBase& ARunner, const TQOBBreakpoint& ABreakpoint, bool ADelete);
  std::shared_ptr<TQOBBreakpoint> FindShared(TQOBDebugModule* AModule, int32_t ALine);
  std::vector<std::shared_ptr<TQOBBreakpoint>> BreakpointSnapshot();
  void FreeBreakpoint(TQOBBreakpoint* ABreakpoint);
  void ModuleDeleting(TQOBDebugModule* AModule);
  bool Destroying() const noexcept { return (ComponentState() & csDestroying) != 0; }
  std::vector<IQOBScriptDebuggerNotifier*> NotifierSnapshot();
  void ClearStackFrames();
  void FillStackFrames();
  void LogMessage(TQOBDebugMsgKind AKind, TQOBBreakpoint* ABreakpoint, const WideString& S,
                  TQOBStackFrame* AFrame);
  // The condition, pass count and actions of the breakpoint a thread stopped
  // at; true when the break is to be taken.
  bool BreakpointStops(TQOBBreakpoint& ABreakpoint, IQOBBreakEvaluator& AEvaluator);
  void BeginBreakSerial() noexcept { FBreakSerial.fetch_add(1); }
  // Events are read on break threads while the application may set them.
  TMethod Event(const TMethod& AField) const {
    std::lock_guard guard(FLock);
    return AField;
  }
  void SetEvent(TMethod& AField, const TMethod& AValue) {
    std::lock_guard guard(FLock);
    AField = AValue;
  }

  mutable std::recursive_mutex FLock;  // breakpoints, scripts, notifiers, runner-debug object
  TQOBDebugModules FModules{*this};
  std::vector<TQOBScriptControl*> FScripts;
  std::vector<std::pair<TQOBScriptControl*, TRunnerBase*>> FRunners;
  std::vector<std::shared_ptr<TQOBBreakpoint>> FBreakpoints;
  std::shared_ptr<TRunnerDebugBase> FRunnerDebug;
  std::atomic<TQOBBreakKind> FBreakKind{bkNone};
  std::atomic<bool> FLoggingStack{false};
  std::atomic<uint64_t> FBreakSerial{0};
  std::mutex FFramesLock;
  std::vector<std::shared_ptr<TQOBStackFrame>> FStackFrames;
  std::atomic<bool> FIsSynchBreaks{false};
  std::vector<IQOBScriptDebuggerNotifier*> FNotifiers;
  TQOBServiceProvider* FServiceProvider = nullptr;  // guarded by FLock
  // Guarded by FLock.
  TMethod FOnBreak;
  TNotifyEvent FOnResume;
  TMethod FOnInvalidBreakpoint;
  TMethod FOnFormatDebugMsg;
  TMethod FOnLogMessage;
  TNotifyEvent FOnBreakpointsChanged;
};

}  // namespace qob
