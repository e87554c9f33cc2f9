#include "engines/vbscript/vbscript_debug.h"

#include "vm/script_call_stack.h"
#include "vm/virt_machine.h"
#include "vm/vm_threads.h"

namespace qob::vbscript {

namespace {

constexpr std::u16string_view kErrorType = u"Error";

TDebugPropertyInfo PropertyOf(const TQOBPasDebugVar& AVar,
                              const std::shared_ptr<TDebugBreak>& ABreak);

// The members of a machine variable, fetched on the stopped thread of the
// break the variable comes from.
class TVBProperty final : public IDebugProperty {
 public:
  TVBProperty(ComPtr<IQOBPasDebugVarChildren> AChildren, std::shared_ptr<TDebugBreak> ABreak)
      : FChildren(std::move(AChildren)), FBreak(std::move(ABreak)) {}

  std::vector<TDebugPropertyInfo> EnumMembers() override {
    std::vector<TQOBPasDebugVar> children;
    FBreak->Run([&] {
      FChildren->Enum([&](const TQOBPasDebugVar& AChild, bool&) { children.push_back(AChild); });
    });
    std::vector<TDebugPropertyInfo> members;
    for (const TQOBPasDebugVar& child : children) members.push_back(PropertyOf(child, FBreak));
    return members;
  }

 private:
  ComPtr<IQOBPasDebugVarChildren> FChildren;
  std::shared_ptr<TDebugBreak> FBreak;
};

TDebugPropertyInfo PropertyOf(const TQOBPasDebugVar& AVar,
                              const std::shared_ptr<TDebugBreak>& ABreak) {
  TDebugPropertyInfo info{AVar.Name, AVar.Type_, AVar.Value, DBGPROP_ATTRIB_ACCESS_PUBLIC, nullptr};
  if (AVar.Children) {
    info.Attributes |= DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE;
    info.Property = std::make_shared<TVBProperty>(AVar.Children, ABreak);
  }
  return info;
}

BREAKREASON ReasonOf(TQOBVMBreakKind AKind, bool AStepping) noexcept {
  switch (AKind) {
    case TQOBVMBreakKind::bkBreakpoint:
      return BREAKREASON_BREAKPOINT;
    case TQOBVMBreakKind::bkStep:
      return BREAKREASON_STEP;
    case TQOBVMBreakKind::bkCausedBreak:
      break;
  }
  return AStepping ? BREAKREASON_STEP : BREAKREASON_DEBUGGER_HALT;
}

TQOBVMResumeKind ResumeKindOf(BREAKRESUMEACTION AAction) noexcept {
  switch (AAction) {
    case BREAKRESUMEACTION_ABORT:
      return TQOBVMResumeKind::rkAbort;
    case BREAKRESUMEACTION_STEP_INTO:
      return TQOBVMResumeKind::rkStepInto;
    case BREAKRESUMEACTION_STEP_OVER:
    case BREAKRESUMEACTION_STEP_OUT:
      return TQOBVMResumeKind::rkStepOver;
    case BREAKRESUMEACTION_IGNORE:
      return TQOBVMResumeKind::rkIgnore;
    case BREAKRESUMEACTION_CONTINUE:
      break;
  }
  return TQOBVMResumeKind::rkContinue;
}

}  // namespace

TVBScriptDebug::TVBScriptDebug(ComPtr<TDebugApplication> AApp) : FApp(std::move(AApp)) {
  FVMDebugger.OnBreak = [this](TQOBVMDebugger*, TQOBVMBreakKind AKind, TQOBVirtMachine*, int32_t,
                               TQOBPasStackFrames& ACallStack, TQOBVMResumeKind& AResume) {
    AResume = HandleBreak(AKind, ACallStack);
  };
  FVMDebugger.OnMachineClosing = [this](TQOBVirtMachine&) {
    std::lock_guard guard(FLock);
    if (FBreak) FBreak->Resume(BREAKRESUMEACTION_ABORT);
  };
}

TVBScriptDebug::~TVBScriptDebug() {
  Detach();
}

void TVBScriptDebug::SetMachine(std::shared_ptr<TQOBVirtMachine> AVM) {
  std::lock_guard guard(FLock);
  FVM = std::move(AVM);
}

void TVBScriptDebug::Detach() {
  FApp->RemoveEngine(this);
  std::lock_guard guard(FLock);
  if (FBreak) FBreak->Resume(BREAKRESUMEACTION_ABORT);
}

TQOBVMResumeKind TVBScriptDebug::HandleBreak(TQOBVMBreakKind AKind,
                                             TQOBPasStackFrames& ACallStack) {
  const bool stepping = FStepPending.exchange(false);
  // Back from a call out of the engine, mid-statement: on to the next one.
  if (stepping && FStepReturning.exchange(false) && AKind == TQOBVMBreakKind::bkCausedBreak)
    return TQOBVMResumeKind::rkStepOver;
  const bool halt = FApp->TakeHalt();
  std::vector<TDebugFrame> frames;
  for (int32_t i = 0; i < ACallStack.Count(); ++i) {
    const TQOBPasStackFrame& frame = ACallStack.Items(i);
    frames.push_back(
        TDebugFrame{this, frame.Line(), frame.Description(), frame.Description(), i, true});
  }
  const BREAKREASON reason = AKind == TQOBVMBreakKind::bkCausedBreak && halt && !stepping
                                 ? BREAKREASON_DEBUGGER_HALT
                                 : ReasonOf(AKind, stepping);
  std::shared_ptr<TDebugBreak> brk =
      FApp->BeginBreak(*this, reason, frames, [&](const std::shared_ptr<TDebugBreak>& ABreak) {
        std::lock_guard guard(FLock);
        FBreak = ABreak;
        FCallStack = &ACallStack;
        // A machine closing meanwhile has been missed: the break ends at once.
        if (FVM && FVM->IsAborting()) ABreak->Resume(BREAKRESUMEACTION_ABORT);
      });
  if (!brk) return TQOBVMResumeKind::rkIgnore;
  const BREAKRESUMEACTION action = brk->Serve();
  {
    std::lock_guard guard(FLock);
    FBreak.reset();
    FCallStack = nullptr;
  }
  FApp->EndBreak(brk);
  return ResumeKindOf(action);
}

bool TVBScriptDebug::InFrame(const TDebugFrame& AFrame,
                             const std::function<void(const TQOBPasStackFrame&)>& AWork,
                             std::shared_ptr<TDebugBreak>& ABreak) {
  TQOBPasStackFrames* stack;
  {
    std::lock_guard guard(FLock);
    ABreak = FBreak;
    stack = FCallStack;
  }
  if (!ABreak || !stack || !AFrame.Inspectable || AFrame.Handle < 0 ||
      AFrame.Handle >= stack->Count())
    throw EDebugBreakEnded();
  // The stack lives on the stopped thread until its break ends, which Run checks.
  ABreak->Run([&] { AWork(stack->Items(AFrame.Handle)); });
  return true;
}

bool TVBScriptDebug::GetLocals(const TDebugFrame& AFrame, TDebugPropertyInfo& AResult) {
  TQOBPasDebugVar var;
  std::shared_ptr<TDebugBreak> brk;
  InFrame(
      AFrame, [&](const TQOBPasStackFrame& AF) { AF.GetVariables(var); }, brk);
  AResult = PropertyOf(var, brk);
  return true;
}

bool TVBScriptDebug::Evaluate(const TDebugFrame& AFrame, const WideString& AExpr,
                              TDebugPropertyInfo& AResult) {
  TQOBPasDebugVar var;
  std::shared_ptr<TDebugBreak> brk;
  InFrame(
      AFrame, [&](const TQOBPasStackFrame& AF) { AF.Eval(AExpr, var); }, brk);
  AResult = PropertyOf(var, brk);
  return var.Type_ != kErrorType;
}

int32_t TVBScriptDebug::StackDepth() {
  std::shared_ptr<TQOBVirtMachine> vm;
  {
    std::lock_guard guard(FLock);
    vm = FVM;
  }
  int32_t depth = 0;
  for (const TQOBScriptFrameInfo& frame : QOBCurrentScriptFrames()) depth += frame.VM == vm.get();
  return depth;
}

void TVBScriptDebug::CaptureFrames(int32_t ABase, int32_t ATop, std::vector<TDebugFrame>& AFrames) {
  std::shared_ptr<TQOBVirtMachine> vm;
  {
    std::lock_guard guard(FLock);
    vm = FVM;
  }
  std::vector<TQOBScriptFrameInfo> own;
  for (TQOBScriptFrameInfo& frame : QOBCurrentScriptFrames())
    if (frame.VM == vm.get()) own.push_back(std::move(frame));
  const auto count = static_cast<int32_t>(own.size());
  for (int32_t k = 0; k < count; ++k) {
    const int32_t depth = count - k;
    if (depth > ABase && depth <= ATop) {
      const TQOBScriptFrameInfo& frame = own[static_cast<size_t>(k)];
      AFrames.push_back(
          TDebugFrame{this, frame.Line, frame.Description, frame.Description, -1, false});
    }
  }
}

void TVBScriptDebug::BreakAtNextStatement(bool AReturning) {
  FStepReturning.store(AReturning);
  FStepPending.store(true);
  FVMDebugger.CauseBreak();
}

void TVBScriptDebug::CancelStep() {
  if (FStepPending.exchange(false)) FVMDebugger.ConsumeCausingBreak();
}

void TVBScriptDebug::ForgetSteps() {
  CancelStep();
  std::shared_ptr<TQOBVirtMachine> vm;
  {
    std::lock_guard guard(FLock);
    vm = FVM;
  }
  TQOBThread* thread = TVMIndexes::CurrentThread();
  if (!thread || !vm) return;
  FVMDebugger.RemoveStepBreakpoints(thread);
  TVMIndexes::CurrentThreadVM(vm->Id()).SteppingBase() = kNoStepping;
}

void TVBScriptDebug::CauseBreak() {
  FVMDebugger.CauseBreak();
}

bool TVBScriptDebug::SetLineBreakpoint(int32_t ALine, bool AEnabled) {
  std::shared_ptr<TQOBVirtMachine> vm;
  {
    std::lock_guard guard(FLock);
    vm = FVM;
  }
  if (!vm || !vm->SetBreakpoint(ALine)) return false;
  if (!AEnabled) vm->RemoveBreakpoint(ALine);
  return true;
}

}  // namespace qob::vbscript
