#include "vm/vm_debugger.h"

#include <algorithm>
#include <exception>

#include "rtl/break_time.h"
#include "rtl/threads.h"
#include "vm/interpreter.h"
#include "vm/script_call_stack.h"
#include "vm/virt_machine.h"
#include "vm/vm_runtime_error.h"

namespace qob {

using enum TQOBVMBreakKind;
using enum TQOBVMResumeKind;

namespace {

// The instruction of the code array a frame stands at: a frame running the
// displaced instruction of a breakpoint from its scratch stands at the
// patched one.
const TQOBInstr* CodeIP(const TQOBCallStackFrame& F) noexcept {
  if (F.IP == &F.Scratch[0] || F.IP == &F.Scratch[1]) return F.Scratch[1].Data.Instr - 1;
  return F.IP;
}

// Clears the in-break flags it set, also when the break handler raises.
class TInBreakMarks {
 public:
  TInBreakMarks() = default;
  TInBreakMarks(const TInBreakMarks&) = delete;
  TInBreakMarks& operator=(const TInBreakMarks&) = delete;
  ~TInBreakMarks() {
    for (TQOBThreadVM* record : FMarked) record->SetInBreak(false);
  }
  void Mark(TQOBThreadVM* ARecord) {
    if (ARecord->InBreak()) return;
    FMarked.push_back(ARecord);
    ARecord->SetInBreak(true);
  }

 private:
  std::vector<TQOBThreadVM*> FMarked;
};

// No stepping while the debugger evaluates on the stopped thread, so that
// nothing it runs places step breakpoints (or stops).
class TSteppingSuspended {
 public:
  explicit TSteppingSuspended(TQOBSteppingBase& ABase) noexcept
      : FBase(ABase), FSaved(ABase), FChanged(ABase != kNoStepping) {
    if (FChanged) FBase = kNoStepping;
  }
  TSteppingSuspended(const TSteppingSuspended&) = delete;
  TSteppingSuspended& operator=(const TSteppingSuspended&) = delete;
  ~TSteppingSuspended() {
    if (FChanged) FBase = FSaved;
  }

 private:
  TQOBSteppingBase& FBase;
  TQOBSteppingBase FSaved;
  bool FChanged;
};

}  // namespace

// ------------------------------------------------------------------ frames

TQOBPasStackFrame::TQOBPasStackFrame(const TQOBPasStackFrames& AOwner,
                                     const TQOBCallStackFrame& AFrame)
    : FOwner(AOwner),
      FFrame(AFrame),
      FVM(AFrame.VM),
      FLine(QOBFrameLine(AFrame)),
      FInDynamicCode(AFrame.Ctx->Source != nullptr),
      FDescription(AFrame.Ctx->Code->Description()) {}

void TQOBPasStackFrame::CheckThread() const {
  if (CurrentThreadId() != FOwner.BreakedThreadId()) throw EQOBVirtMachine(kDebugEvalThreadMsg);
}

void TQOBPasStackFrame::GetVariables(TQOBPasDebugVar& AVars) const {
  CheckThread();
  AVars = QOBFrameVariables(FFrame);
}

void TQOBPasStackFrame::Eval(const WideString& AExpr, TQOBPasDebugVar& AVar) const {
  CheckThread();
  Variant value;
  try {
    TSteppingSuspended suspended(
        TVMIndexes::CurrentThread()->VMData(FVM->Id().Index)->SteppingBase());
    value = QOBEvalInFrame(FFrame, AExpr);
  } catch (Exception& e) {
    AVar = {AExpr, WideString(u"Error"), e.Message(), nullptr};
    return;
  } catch (...) {
    AVar = {AExpr, WideString(u"Error"), WideString(u"Unknown error"), nullptr};
    return;
  }
  AVar = QOBFillVar(AExpr, QOBDebugTypeName(value.Deref().VType), value, FVM->Language());
}

bool TQOBPasStackFrame::Eval(const WideString& AExpr, Variant& AValue) const {
  CheckThread();
  try {
    TSteppingSuspended suspended(
        TVMIndexes::CurrentThread()->VMData(FVM->Id().Index)->SteppingBase());
    AValue = QOBEvalInFrame(FFrame, AExpr);
    return true;
  } catch (...) {
    AValue.Clear();
    return false;
  }
}

// ---------------------------------------------------------------- debugger

TQOBVMDebugger::TQOBVMDebugger() : FId(TVMIndexes::Instance().GetNextDebuggerId()) {}

TQOBVMDebugger::~TQOBVMDebugger() {
  std::lock_guard guard(FSection);
  for (TQOBVirtMachine* vm : FVMs) vm->FDebugger.store(nullptr, std::memory_order_release);
}

void TQOBVMDebugger::Attach(TQOBVirtMachine* AVM) {
  std::lock_guard guard(FSection);
  if (std::find(FVMs.begin(), FVMs.end(), AVM) == FVMs.end()) FVMs.push_back(AVM);
}

void TQOBVMDebugger::Detach(TQOBVirtMachine* AVM) {
  std::lock_guard guard(FSection);
  std::erase(FVMs, AVM);
  // A request no thread took goes with the last machine it could stop; it
  // must not stop the first statement of machines opened later.
  if (FVMs.empty()) FCausingBreak.store(false);
}

void TQOBVMDebugger::CauseBreak() {
  std::lock_guard guard(FSection);
  FCausingBreak.store(true);
  for (TQOBVirtMachine* vm : FVMs) vm->Interrupt();
}

void TQOBVMDebugger::RemoveStepBreakpoints(TQOBThread* AThread) {
  // Held across the machines: a machine detaches (under this section)
  // before its breakpoints go.
  std::lock_guard guard(FSection);
  for (TQOBVirtMachine* vm : FVMs) vm->Breakpoints().RemoveStepBps(AThread);
}

std::shared_ptr<TQOBPasStackFrames> TQOBVMDebugger::CaptureStack() const {
  auto frames = std::make_shared<TQOBPasStackFrames>();
  frames->FBreakedThreadId = CurrentThreadId();
  if (const TQOBThread* thread = TVMIndexes::CurrentThread())
    for (const TQOBCallStackFrame* f = thread->CallStack(); f; f = f->Next)
      if (f->VM->Debugger() == this)
        frames->FItems.push_back(std::make_unique<TQOBPasStackFrame>(*frames, *f));
  return frames;
}

TQOBVMResumeKind TQOBVMDebugger::DoBreak(TQOBVMBreakKind ABreakKind, TQOBVirtMachine* AVM,
                                         int32_t ALine, TQOBPasStackFrames& ACallStack) {
  TQOBVMResumeKind resume = rkContinue;
  // The thread's time limits stand still while it is stopped.
  const TBreakTimeScope stopped;
  if (OnBreak) OnBreak(this, ABreakKind, AVM, ALine, ACallStack, resume);
  return resume;
}

void TQOBVMDebugger::NotifyBreak(TQOBCallStackFrame& F, TQOBThread& T, TQOBVMBreakKind AKind) {
  TQOBVirtMachine& vm = *F.VM;
  TQOBThreadVM& record = *T.VMData(vm.Id().Index);
  // A thread stopped already (evaluating for the debugger) does not stop again.
  if (record.InBreak()) return;
  TQOBVMDebugger* debugger = vm.Debugger();
  if (!debugger) return;
  TQOBVMResumeKind resume;
  {
    TQOBPasStackFrames frames;
    frames.FBreakedThreadId = CurrentThreadId();
    TInBreakMarks marks;
    for (const TQOBCallStackFrame* f = T.CallStack(); f; f = f->Next) {
      if (f->VM->Debugger() != debugger) continue;
      frames.FItems.push_back(std::make_unique<TQOBPasStackFrame>(frames, *f));
      marks.Mark(T.VMData(f->VM->Id().Index));
    }
    resume = debugger->DoBreak(AKind, &vm, QOBFrameLine(F), frames);
  }
  TQOBSteppingBase& base = record.SteppingBase();
  switch (resume) {
    case rkStepOver:
    case rkStepInto:
      debugger->RemoveStepBreakpoints(&T);
      // Dynamic code is never patched: it may be freed while patched.
      if (!F.Ctx->Source) vm.Breakpoints().SetStepBPs(&T, CodeIP(F), true);
      base = resume == rkStepOver ? F.Depth : kSteppingAnyFrame;
      break;
    case rkContinue:
      debugger->RemoveStepBreakpoints(&T);
      base = kNoStepping;
      break;
    case rkIgnore:
      break;
    case rkAbort:
      debugger->RemoveStepBreakpoints(&T);
      base = kNoStepping;
      EQOBVMRuntime::RaiseError(retAborted);
  }
}

// ---------------------------------------------------------------- stepping

void QOBStepOnEntry(TQOBCallStackFrame& F, TQOBThread& T) {
  if (F.Ctx->Source) return;
  F.VM->Breakpoints().SetStepBPs(&T, F.Ctx->Code->Code(), false);
}

void QOBStepOnLeave(TQOBCallStackFrame& F, TQOBThread& T, TQOBSteppingBase& ABase) noexcept {
  if (ABase == F.Depth) ABase = kSteppingAnyFrame;
  // Leaving by an exception: the handler that takes it places its own.
  if (std::uncaught_exceptions() > 0) return;
  TQOBCallStackFrame* caller = F.Next;
  if (!caller || caller->Ctx->Source) return;
  // Only a caller that steps with the same base (the same debugger).
  if (&T.VMData(caller->VM->Id().Index)->SteppingBase() != &ABase) return;
  try {
    caller->VM->Breakpoints().SetStepBPs(&T, CodeIP(*caller), true);
  } catch (...) {
    // A broken walk only costs the stop in the caller.
  }
}

void QOBStepOnHandler(TQOBCallStackFrame& F, TQOBThread& T, const TQOBTry* ABlock) {
  if (F.Ctx->Source) return;
  F.VM->Breakpoints().SetExcStepBPs(&T, ABlock);
}

}  // namespace qob
