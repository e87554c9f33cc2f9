/*
 * Turns each break the machine debugger reports into one run of the debugger's break processing,
 * and carries frame queries to the thread that stopped. HandleBreak runs on the script thread: it
 * waits at FGate until no break is published, then publishes a TNativeBreakData record under
 * FLock. It then either runs Process itself or starts a break thread for Process and serves tasks
 * until resumed. Request, CurrentFrame and the runner-debug calls reach the record through
 * FBreakData and compare its Id, so frames of an earlier break are refused. Release,
 * ResumeFromBreak and MachineClosing all end the wait by setting ResumeKind and ResumeRequested
 * under FLock and notifying TaskEvent.
 */
#include "debugger/native_runner_debug.h"

#include "debugger/debugger_errors.h"
#include "debugger/script_debugger.h"
#include "host/script_control.h"
#include "rtl/format.h"
#include "rtl/threads.h"
#include "vm/virt_machine.h"

namespace qob {

namespace {

// The bridge's frame object: a machine frame of the current break.
// The frame pointer is used only while the break it names lasts.
class TNativeRunnerFrame final : public TObject {
  QOB_CLASS(TNativeRunnerFrame, TObject)
 public:
  // BreakId ties the frame object to the break it was listed in. CurrentFrame compares it with the
  // published record before Frame is handed out, so a frame object from an earlier break raises
  // instead of reading a finished stack.
  TNativeRunnerFrame(const TQOBPasStackFrame* AFrame, uint64_t ABreakId) noexcept
      : Frame(AFrame), BreakId(ABreakId) {}
  const TQOBPasStackFrame* Frame;
  uint64_t BreakId;
};

// bkCausedBreak, and any value outside the three listed, falls through to the debugger's
// bkCausedBreak.
TQOBBreakKind DebuggerBreakKind(TQOBVMBreakKind AKind) noexcept {
  switch (AKind) {
    case TQOBVMBreakKind::bkBreakpoint:
      return bkBreakpoint;
    case TQOBVMBreakKind::bkStep:
      return bkStep;
    case TQOBVMBreakKind::bkCausedBreak:
      break;
  }
  return bkCausedBreak;
}

// The reverse mapping, for resumptions: rkAbort and any unlisted value become the machine's
// rkAbort. The machine's rkIgnore has no source here; only Process returns it.
TQOBVMResumeKind MapResumeKind(TQOBBreakResumeKind AKind) noexcept {
  switch (AKind) {
    case rkStepOver:
      return TQOBVMResumeKind::rkStepOver;
    case rkStepInto:
      return TQOBVMResumeKind::rkStepInto;
    case rkContinue:
      return TQOBVMResumeKind::rkContinue;
    case rkAbort:
      break;
  }
  return TQOBVMResumeKind::rkAbort;
}

// The Children pointer doubles as the opaque handle that GetVarChildren later casts back. The last
// argument says whether the variable can be expanded, and every variable is reported as public.
void Report(const TQOBPasDebugVar& AVar, const TVarProc& AProc) {
  AProc(AVar.Children.get(), AVar.Name, AVar.Type_, AVar.Value, VariableFlagBit(vfPublic),
        AVar.Children != nullptr);
}

}  // namespace

// The hand-off record of one break; it lives on the stopped thread's stack.
struct TNativeRunnerDebug::TNativeBreakData {
  TNativeBreakData(TQOBPasStackFrames& ACallStack, TQOBVirtMachine* AVM, bool ASynch, uint64_t AId)
      : CallStack(ACallStack), VM(AVM), Synch(ASynch), Id(AId) {}

  // Read only while the break lasts: it lives on the stopped thread's stack.
  TQOBPasStackFrames& CallStack;
  TQOBVirtMachine* VM;
  bool Synch;
  uint64_t Id;
  // Captured when HandleBreak builds the record, that is, on the stopped script thread. Request
  // compares it with the caller's thread to decide whether to run a task in place.
  uint64_t ScriptThreadId = CurrentThreadId();
  // Set by BeginBreak once the debugger has entered the break. HandleBreak then calls EndBreak,
  // which does nothing if ResumeFromBreak has already ended the break.
  bool BreakTaken = false;
  std::condition_variable TaskEvent;  // a task is ready, or it is done
  TNativeBreakTask Task = btResume;
  // Request raises TaskPending and ServeTasks lowers it after RunTask. TaskDone tells the waiting
  // requester that the result fields are filled.
  bool TaskPending = false;
  bool TaskDone = false;
  // Once set, ServeTasks stops waiting, Request refuses new tasks and Release ignores later calls.
  // ResumeKind is what HandleBreak finally returns.
  bool ResumeRequested = false;
  // Set by HandleBreak's cleanup. A requester still waiting sees it and raises instead of waiting
  // for ever.
  bool Finished = false;
  TQOBVMResumeKind ResumeKind = TQOBVMResumeKind::rkContinue;
  // Input and output slots of the single pending task. RunTask fills EvalRes, EvalValue or EvalOk,
  // depending on Task.
  const TQOBPasStackFrame* EvalFrame = nullptr;
  WideString EvalExpr;
  TQOBPasDebugVar EvalRes;
  Variant EvalValue;
  bool EvalOk = false;
};

// Conditions and action expressions, evaluated in the top frame on the
// stopped thread.
class TNativeRunnerDebug::TBreakEvaluator final : public IQOBBreakEvaluator {
 public:
  // FTop is the innermost frame (index 0), or null when the stack is empty. With a null FTop every
  // evaluation raises the not-in-break error from Request.
  TBreakEvaluator(TNativeRunnerDebug& AOwner, TNativeBreakData& AData)
      : FOwner(AOwner),
        FData(AData),
        FTop(AData.CallStack.Count() > 0 ? &AData.CallStack.Items(0) : nullptr) {}
  // ok is false when evaluation failed, and BreakpointStops then ignores the condition rather than
  // declining the break.
  bool EvalCondition(const WideString& AExpr, Variant& AValue) override {
    bool ok = false;
    FOwner.Request(FData.Id, btEvalValue, FTop, AExpr, nullptr, &AValue, &ok);
    return ok;
  }
  // Evaluation errors do not escape: RunTask turns an exception into a variable whose Value is the
  // message, so the action log shows the error text.
  WideString EvalText(const WideString& AExpr) override {
    TQOBPasDebugVar var;
    FOwner.Request(FData.Id, btEval, FTop, AExpr, &var, nullptr, nullptr);
    return var.Value;
  }
  // Holding FLock keeps this from interleaving with Release. If the script was already resumed,
  // for example by a closing machine, the break is not entered; otherwise BreakTaken is recorded
  // before the debugger enters the break.
  bool BeginBreak(TQOBScriptDebugger& ADebugger, TQOBBreakKind AKind) override {
    std::lock_guard guard(FOwner.FLock);
    if (FData.ResumeRequested) return false;
    FData.BreakTaken = true;
    ADebugger.EnterBreak(AKind);
    return true;
  }

 private:
  TNativeRunnerDebug& FOwner;
  TNativeBreakData& FData;
  const TQOBPasStackFrame* FTop;
};

// The machine debugger calls back on the script thread. The resume kind HandleBreak returns is
// written into the machine's out parameter.
TNativeRunnerDebug::TNativeRunnerDebug(TQOBScriptDebugger& ADebugger) : FDebugger(ADebugger) {
  FPasDebugger.OnBreak = [this](TQOBVMDebugger*, TQOBVMBreakKind AKind, TQOBVirtMachine* AVM,
                                int32_t ALine, TQOBPasStackFrames& ACallStack,
                                TQOBVMResumeKind& AResume) {
    AResume = HandleBreak(AKind, AVM, ALine, ACallStack);
  };
  FPasDebugger.OnMachineClosing = [this](TQOBVirtMachine& AVM) { MachineClosing(AVM); };
}

// Joining keeps a break thread from running Process after this object is gone.
TNativeRunnerDebug::~TNativeRunnerDebug() {
  JoinBreakThread();
}

void TNativeRunnerDebug::JoinBreakThread() {
  // The thread object is taken out under FThreadLock and joined outside it, so the lock is not
  // held while Process finishes.
  std::thread thread;
  {
    std::lock_guard guard(FThreadLock);
    thread = std::move(FBreakThread);
  }
  // The break thread itself may end the debugger (from OnBreak).
  JoinUnlessSelf(std::move(thread));
}

// ------------------------------------------------------------------ breaks

TQOBVMResumeKind TNativeRunnerDebug::HandleBreak(TQOBVMBreakKind AKind, TQOBVirtMachine* AVM,
                                                 int32_t ALine, TQOBPasStackFrames& ACallStack) {
  // An aborting machine is let go at once, before any waiting.
  if (AVM->IsAborting()) return TQOBVMResumeKind::rkAbort;
  TQOBScriptControl* control = FDebugger.ControlOfMachine(AVM);
  std::shared_ptr<TNativeBreakData> data;
  {
    // One break at a time; a machine that closes meanwhile ends the wait.
    std::unique_lock lock(FLock);
    // Waiting threads are woken through FGate by TUnpublish and MachineClosing. The predicate
    // rechecks abort, so a thread whose machine closes leaves without publishing a break.
    FGate.wait(lock, [&] { return !FBreakData || AVM->IsAborting(); });
    if (AVM->IsAborting()) return TQOBVMResumeKind::rkAbort;
    // Ids start at 1 and grow with each break, so frame objects and requests from an earlier break
    // never match a later record.
    data = std::make_shared<TNativeBreakData>(ACallStack, AVM, FDebugger.IsSynchBreaks(),
                                              FNextBreakId++);
    // FBreakData is a raw pointer. The shared_ptr, also captured by the break thread, keeps the
    // record alive while Process still runs after the script thread has returned.
    FBreakData = data.get();
  }
  // Whatever happens, the record is unpublished and the next break may come.
  struct TUnpublish {
    TNativeRunnerDebug& Owner;
    TNativeBreakData& Data;
    // Runs on every exit, including when a synchronous Process throws. Finished and the
    // notifications wake a requester blocked in Request and any thread waiting at the gate.
    ~TUnpublish() {
      std::lock_guard guard(Owner.FLock);
      Data.Finished = true;
      Owner.FBreakData = nullptr;
      Data.TaskEvent.notify_all();
      Owner.FGate.notify_all();
    }
  } unpublish{*this, *data};
  // Synchronous mode: break processing and OnBreak run right here, and the resumption is whatever
  // ResumeKind holds when they return.
  if (data->Synch) {
    Process(data, AKind, control, ALine);
  } else {
    // A break thread from an earlier break may still be finishing, for example after Release; it
    // is joined before the slot is reused.
    JoinBreakThread();
    {
      std::lock_guard guard(FThreadLock);
      FBreakThread = std::thread(
          [this, data, AKind, control, ALine] { Process(data, AKind, control, ALine); });
    }
    // The script thread stays in ServeTasks until the break thread, ResumeFromBreak or
    // MachineClosing sets ResumeRequested.
    ServeTasks(*data);
  }
  // A break let go without the application's resumption (a synchronous
  // handler that returned, a machine that closes) ends here.
  bool taken;
  {
    std::lock_guard guard(FLock);
    taken = data->BreakTaken;
  }
  // EndBreak is called outside FLock because it runs OnResume handlers.
  if (taken) FDebugger.EndBreak();
  std::lock_guard guard(FLock);
  return data->ResumeKind;
}

// Runs on the break thread in asynchronous mode, or on the script thread in synchronous mode.
void TNativeRunnerDebug::Process(const std::shared_ptr<TNativeBreakData>& AData,
                                 TQOBVMBreakKind AKind, TQOBScriptControl* AControl,
                                 int32_t ALine) {
  TBreakEvaluator evaluator(*this, *AData);
  bool taken = false;
  try {
    // ProcessBreak returns false when a condition, pass count or action declines the break, or
    // when BeginBreak refuses it.
    taken = FDebugger.ProcessBreak(DebuggerBreakKind(AKind), AControl, ALine, evaluator);
  } catch (Exception& e) {
    // In synchronous mode the exception goes up through HandleBreak into the machine, and
    // TUnpublish still clears the record.
    if (AData->Synch) throw;
    // Nothing may keep the script thread waiting: the failure is logged
    // and the script goes on.
    FDebugger.LogDebugMsg(dmDebuggerOutput, Format(SBreakProcessingFailed, {e.Message()}));
    Release(*AData, TQOBVMResumeKind::rkContinue);
    return;
  } catch (...) {
    if (AData->Synch) throw;
    Release(*AData, TQOBVMResumeKind::rkContinue);
    return;
  }
  // A declined break resumes with rkIgnore. A taken one waits for the application to call
  // ResumeFromBreak.
  if (!taken) Release(*AData, TQOBVMResumeKind::rkIgnore);
}

// Only the first resumption counts: a later Release, after ResumeFromBreak or a closing machine,
// leaves ResumeKind as it is.
void TNativeRunnerDebug::Release(TNativeBreakData& AData, TQOBVMResumeKind AKind) {
  std::lock_guard guard(FLock);
  if (AData.ResumeRequested || AData.Finished) return;
  AData.ResumeKind = AKind;
  AData.ResumeRequested = true;
  AData.TaskEvent.notify_all();
}

// FLock is held throughout except around RunTask, so requesters and the break thread can take
// FLock while the machine evaluates.
void TNativeRunnerDebug::ServeTasks(TNativeBreakData& AData) {
  std::unique_lock lock(FLock);
  for (;;) {
    AData.TaskEvent.wait(lock, [&] { return AData.TaskPending || AData.ResumeRequested; });
    // A request made before the resumption is served first.
    if (!AData.TaskPending) break;
    lock.unlock();
    RunTask(AData);
    lock.lock();
    AData.TaskPending = false;
    AData.TaskDone = true;
    AData.TaskEvent.notify_all();
  }
}

// Takes no lock. It touches only the record's task fields, which a requester, serialized by
// FRequestLock, sets before raising TaskPending.
void TNativeRunnerDebug::RunTask(TNativeBreakData& AData) {
  try {
    switch (AData.Task) {
      case btResume:
        break;
      case btGetVars:
        AData.EvalFrame->GetVariables(AData.EvalRes);
        break;
      case btEval:
        AData.EvalFrame->Eval(AData.EvalExpr, AData.EvalRes);
        break;
      case btEvalValue:
        AData.EvalOk = AData.EvalFrame->Eval(AData.EvalExpr, AData.EvalValue);
        break;
    }
  } catch (Exception& e) {
    // A failed evaluation becomes a variable named after the expression, typed Error, whose value
    // is the exception message.
    AData.EvalRes = {AData.EvalExpr, WideString(u"Error"), e.Message(), nullptr};
    AData.EvalOk = false;
  }
}

void TNativeRunnerDebug::Request(uint64_t ABreakId, TNativeBreakTask ATask,
                                 const TQOBPasStackFrame* AFrame, const WideString& AExpr,
                                 TQOBPasDebugVar* AVar, Variant* AValue, bool* AOk) {
  // A null frame means the break had an empty call stack (see TBreakEvaluator).
  if (!AFrame) throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
  auto collect = [&](TNativeBreakData& AData) {
    if (AVar) *AVar = std::move(AData.EvalRes);
    if (AValue) *AValue = std::move(AData.EvalValue);
    if (AOk) *AOk = AData.EvalOk;
  };
  auto current = [&] {
    TNativeBreakData* data = FBreakData;
    // The record must be the very break ABreakId names and still be open; otherwise the caller is
    // told the debugger is not in a break.
    if (!data || data->Id != ABreakId || data->Finished || data->ResumeRequested)
      throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
    return data;
  };
  bool direct;
  {
    std::lock_guard guard(FLock);
    TNativeBreakData* data = current();
    // On the stopped thread (synchronous breaks, or code the stopped thread
    // runs for the debugger) the task runs right here.
    direct = data->Synch || data->ScriptThreadId == CurrentThreadId();
  }
  // On the script thread, or in a synchronous break where no thread serves tasks, waiting for
  // ServeTasks would never end. So the task runs here on a throwaway record.
  if (direct) {
    TQOBPasStackFrames unused;
    // The empty frame list and the null machine are never read, since RunTask uses only Task,
    // EvalFrame and EvalExpr.
    TNativeBreakData task(unused, nullptr, true, ABreakId);
    task.Task = ATask;
    task.EvalFrame = AFrame;
    task.EvalExpr = AExpr;
    RunTask(task);
    collect(task);
    return;
  }
  // FRequestLock is taken before FLock, so concurrent requesters queue here instead of overwriting
  // each other's task fields.
  std::lock_guard request(FRequestLock);
  std::unique_lock lock(FLock);
  // Checked again, because the break may have ended between the two lock sections.
  TNativeBreakData* data = current();
  data->Task = ATask;
  data->EvalFrame = AFrame;
  data->EvalExpr = AExpr;
  data->TaskDone = false;
  data->TaskPending = true;
  data->TaskEvent.notify_all();
  // The wait releases FLock so ServeTasks can run the task. Finished ends the wait if HandleBreak
  // unpublishes the record first.
  data->TaskEvent.wait(lock, [&] { return data->TaskDone || data->Finished; });
  if (!data->TaskDone) throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
  collect(*data);
}

const TQOBPasStackFrame* TNativeRunnerDebug::CurrentFrame(TObject* ARunnerFrame,
                                                          uint64_t& ABreakId) {
  // Only frame objects made by GetStackFrames are accepted. Callers hold FLock while FBreakData is
  // read here.
  if (!ARunnerFrame || !ARunnerFrame->Is<TNativeRunnerFrame>()) throw EInvalidArgument();
  const auto& frame = static_cast<const TNativeRunnerFrame&>(*ARunnerFrame);
  if (!FBreakData || FBreakData->Id != frame.BreakId || FBreakData->Finished)
    throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
  ABreakId = frame.BreakId;
  return frame.Frame;
}

// Threads waiting at the gate wake and recheck IsAborting. Synchronous breaks are not released
// here.
void TNativeRunnerDebug::MachineClosing(TQOBVirtMachine& AVM) {
  std::lock_guard guard(FLock);
  FGate.notify_all();
  TNativeBreakData* data = FBreakData;
  if (!data || data->Synch) return;
  bool involved = data->VM == &AVM;
  // The break is aborted only if the closing machine is the break's own or runs any frame of its
  // call stack.
  for (int32_t i = 0; i < data->CallStack.Count() && !involved; ++i)
    involved = data->CallStack.Items(i).VM() == &AVM;
  if (!involved) return;
  data->ResumeKind = TQOBVMResumeKind::rkAbort;
  data->ResumeRequested = true;
  data->TaskEvent.notify_all();
}

// ------------------------------------------------------ runner-debug calls

void TNativeRunnerDebug::CauseBreak() {
  FPasDebugger.CauseBreak();
}

// Frame data is copied under FLock, and the callback runs after the lock is released, so FLock is
// not held during ControlOfMachine and the debugger's callback.
void TNativeRunnerDebug::GetStackFrames(const TGetFrameProc& AProc) {
  struct TListed {
    const TQOBPasStackFrame* Frame;
    TQOBVirtMachine* VM;
    int32_t Line;
    bool InDynamicCode;
  };
  std::vector<TListed> frames;
  uint64_t breakId;
  {
    std::lock_guard guard(FLock);
    if (!FBreakData || FBreakData->Finished)
      throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
    breakId = FBreakData->Id;
    for (int32_t i = 0; i < FBreakData->CallStack.Count(); ++i) {
      const TQOBPasStackFrame& frame = FBreakData->CallStack.Items(i);
      frames.push_back({&frame, frame.VM(), frame.Line(), frame.InDynamicCode()});
    }
  }
  // Each frame object is new and handed over with AOwnRunnerFrame true. It records the break id,
  // so later calls through it are checked against the current break.
  for (const TListed& frame : frames)
    AProc(new TNativeRunnerFrame(frame.Frame, breakId), true, FDebugger.ControlOfMachine(frame.VM),
          frame.Line, frame.InDynamicCode);
}

void TNativeRunnerDebug::Eval(TObject* ARunnerFrame, const WideString& AExpr,
                              const TVarProc& AProc) {
  Report(EvalVar(ARunnerFrame, btEval, AExpr), AProc);
}

WideString TNativeRunnerDebug::Eval(TObject* ARunnerFrame, const WideString& AExpr) {
  return EvalVar(ARunnerFrame, btEval, AExpr).Value;
}

void TNativeRunnerDebug::GetVars(TObject* ARunnerFrame, const TVarProc& AProc) {
  Report(EvalVar(ARunnerFrame, btGetVars, WideString()), AProc);
}

// The frame is looked up under FLock, but the lock is released before Request, which takes FLock
// itself.
TQOBPasDebugVar TNativeRunnerDebug::EvalVar(TObject* ARunnerFrame, TNativeBreakTask ATask,
                                            const WideString& AExpr) {
  uint64_t breakId;
  const TQOBPasStackFrame* frame;
  {
    std::lock_guard guard(FLock);
    frame = CurrentFrame(ARunnerFrame, breakId);
  }
  TQOBPasDebugVar var;
  Request(breakId, ATask, frame, AExpr, &var, nullptr, nullptr);
  return var;
}

// The handle is the Children pointer Report passed out. A variable with no children gives null,
// and nothing is reported.
void TNativeRunnerDebug::GetVarChildren(IUnknown* ARunnerVar, const TVarProc& AProc) {
  if (!ARunnerVar) return;
  auto* children = static_cast<IQOBPasDebugVarChildren*>(ARunnerVar);
  children->Enum([&](const TQOBPasDebugVar& AChild, bool&) { Report(AChild, AProc); });
}

// Reads Description() on the calling thread with FLock held, instead of going through Request as
// Eval and GetVars do.
WideString TNativeRunnerDebug::GetLongDescription(TObject* ARunnerFrame) {
  std::lock_guard guard(FLock);
  uint64_t breakId;
  return CurrentFrame(ARunnerFrame, breakId)->Description();
}

WideString TNativeRunnerDebug::GetShortDescription(TObject* ARunnerFrame) {
  return GetLongDescription(ARunnerFrame);
}

// Overwrites ResumeKind even if a resumption was already requested. It raises only when no break
// is published.
void TNativeRunnerDebug::ResumeFromBreak(TQOBBreakResumeKind AKind) {
  std::lock_guard guard(FLock);
  if (!FBreakData) throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
  FBreakData->ResumeKind = MapResumeKind(AKind);
  FBreakData->ResumeRequested = true;
  FBreakData->TaskEvent.notify_all();
}

}  // namespace qob
