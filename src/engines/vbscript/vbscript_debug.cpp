/*
 * Turns the VBScript machine debugger's breaks into breaks of the debug application. Each break
 * builds debug frames from the machine call stack, opens a break with the application and serves
 * it on the stopped thread; the chosen resume action is then mapped back to a machine resume kind.
 * FLock guards the machine and the current break, so Detach or a closing machine on another thread
 * can end that break with abort. BreakAtNextStatement sets two atomic step flags that the next
 * break consumes to choose its reason or to skip a break on return. Locals and evaluation run on
 * the stopped thread through the break's Run and Post.
 */
#include "engines/vbscript/vbscript_debug.h"

#include "activescript/debug_document.h"
#include "activescript/debug_property.h"
#include "vm/script_call_stack.h"
#include "vm/virt_machine.h"
#include "vm/vm_threads.h"

namespace qob::vbscript {

namespace {

// An evaluation whose result has this type is answered with DISP_E_EXCEPTION.
constexpr std::u16string_view kErrorType = u"Error";

// A machine variable; its members are fetched on the stopped thread of the
// break the variable comes from.
ComPtr<IDebugProperty> PropertyOf(const TQOBPasDebugVar& AVar,
                                  const std::shared_ptr<TDebugBreak>& ABreak) {
  // Members are fetched lazily and only for a variable with children: they are collected inside
  // ABreak->Run on the stopped thread and wrapped afterwards, and each child keeps the same break
  // for its own members.
  TDebugProperty::TMembers members;
  if (AVar.Children)
    members = [children = AVar.Children, ABreak] {
      std::vector<TQOBPasDebugVar> items;
      ABreak->Run([&] {
        children->Enum([&](const TQOBPasDebugVar& AChild, bool&) { items.push_back(AChild); });
      });
      std::vector<ComPtr<IDebugProperty>> result;
      for (const TQOBPasDebugVar& item : items) result.push_back(PropertyOf(item, ABreak));
      return result;
    };
  return ComPtr<IDebugProperty>(new TDebugProperty(
      AVar.Name, AVar.Type_, AVar.Value, DBGPROP_ATTRIB_ACCESS_PUBLIC, std::move(members)));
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
  // A caused break counts as a step when one is pending, otherwise as a debugger halt.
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
      // Both step over and step out become rkStepOver; continue and any action not listed become
      // rkContinue.
      return TQOBVMResumeKind::rkStepOver;
    case BREAKRESUMEACTION_IGNORE:
      return TQOBVMResumeKind::rkIgnore;
    case BREAKRESUMEACTION_CONTINUE:
      break;
  }
  return TQOBVMResumeKind::rkContinue;
}

// On the stopped thread: the machine frame a debug frame stands for; raises
// when it has none.
const TQOBPasStackFrame& MachineFrame(const TDebugFrame& AFrame) {
  const auto* stack = static_cast<const TQOBPasStackFrames*>(AFrame.Native.get());
  // Native holds the stack FrameOf stored; a missing stack, an uninspectable frame or a handle
  // outside 0..Count-1 ends the request with EDebugBreakEnded.
  if (!stack || !AFrame.Inspectable || AFrame.Handle < 0 || AFrame.Handle >= stack->Count())
    throw EDebugBreakEnded();
  return stack->Items(AFrame.Handle);
}

}  // namespace

TVBScriptDebug::TVBScriptDebug(ComPtr<TDebugApplication> AApp) : FApp(std::move(AApp)) {
  FVMDebugger.OnBreak = [this](TQOBVMDebugger*, TQOBVMBreakKind AKind, TQOBVirtMachine*, int32_t,
                               TQOBPasStackFrames& ACallStack, TQOBVMResumeKind& AResume) {
    AResume = HandleBreak(AKind, ACallStack);
  };
  FVMDebugger.OnMachineClosing = [this](TQOBVirtMachine&) {
    std::lock_guard guard(FLock);
    // A closing machine ends the current break with abort; HandleBreak clears FBreak once Serve
    // returns.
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

std::shared_ptr<TQOBVirtMachine> TVBScriptDebug::Machine() {
  std::lock_guard guard(FLock);
  return FVM;
}

void TVBScriptDebug::Detach() {
  // Removed from the application first, then any current break is resumed with abort under the
  // lock.
  FApp->RemoveEngine(this);
  std::lock_guard guard(FLock);
  if (FBreak) FBreak->Resume(BREAKRESUMEACTION_ABORT);
}

TDebugFrame TVBScriptDebug::FrameOf(const std::shared_ptr<const TQOBPasStackFrames>& AStack,
                                    int32_t AIndex) {
  const TQOBPasStackFrame& frame = AStack->Items(AIndex);
  // The frame keeps AStack and AIndex, which MachineFrame later uses to reach the machine frame.
  TDebugFrame result{this,
                     frame.Line(),
                     frame.Description(),
                     LongFrameDescription(frame.Description(), LanguageName()),
                     AIndex,
                     true,
                     frame.InDynamicCode(),
                     nullptr,
                     AStack};
  // Evaluated text is a document of its own, of the same host.
  if (frame.InDynamicCode()) {
    const TDebugDocument* own = nullptr;
    // The dynamic-code document shares the host of the engine's own document when there is one,
    // else has no host.
    const ComPtr<IDebugDocumentText> document = FApp->DocumentOf(this);
    if (document) own = TDebugDocument::Of(document.get());
    result.Document = ComPtr<IDebugDocumentText>(new TDebugDocument(
        WideString(u"Dynamic code"), frame.Description(), own ? own->Host() : nullptr, true));
  }
  return result;
}

TQOBVMResumeKind TVBScriptDebug::HandleBreak(TQOBVMBreakKind AKind,
                                             TQOBPasStackFrames& ACallStack) {
  // exchange clears the request, so one step request yields at most one step break.
  const bool stepping = FStepPending.exchange(false);
  // Back from a call out of the engine, mid-statement: on to the next one.
  if (stepping && FStepReturning.exchange(false) && AKind == TQOBVMBreakKind::bkCausedBreak)
    return TQOBVMResumeKind::rkStepOver;
  // Taken on every break, so a pending halt request is used up here.
  const bool halt = FApp->TakeHalt();
  // The machine's stack lives on this thread for the whole break.
  const std::shared_ptr<const TQOBPasStackFrames> stack(&ACallStack, [](const void*) {});
  std::vector<TDebugFrame> frames;
  for (int32_t i = 0; i < ACallStack.Count(); ++i) frames.push_back(FrameOf(stack, i));
  // Example: a caused break with a halt pending and no step pending is a debugger halt; a caused
  // break while stepping is a step.
  const BREAKREASON reason = AKind == TQOBVMBreakKind::bkCausedBreak && halt && !stepping
                                 ? BREAKREASON_DEBUGGER_HALT
                                 : ReasonOf(AKind, stepping);
  std::shared_ptr<TQOBVirtMachine> vm = Machine();
  std::shared_ptr<TDebugBreak> brk =
      FApp->BeginBreak(*this, reason, frames, [&](const std::shared_ptr<TDebugBreak>& ABreak) {
        std::lock_guard guard(FLock);
        FBreak = ABreak;
        // A machine closing meanwhile has been missed: the break ends at once.
        if (vm && vm->IsAborting()) ABreak->Resume(BREAKRESUMEACTION_ABORT);
      });
  frames.clear();
  // With no break opened, the machine goes on as if ignored.
  if (!brk) return TQOBVMResumeKind::rkIgnore;
  const BREAKRESUMEACTION action = brk->Serve();
  {
    // Cleared before EndBreak so a later Detach does not resume a finished break.
    std::lock_guard guard(FLock);
    FBreak.reset();
  }
  FApp->EndBreak(brk);
  return ResumeKindOf(action);
}

ComPtr<IDebugProperty> TVBScriptDebug::GetLocals(const std::shared_ptr<TDebugBreak>& ABreak,
                                                 const TDebugFrame& AFrame) {
  TQOBPasDebugVar var;
  // The frame lives on the stopped thread until its break ends, which Run checks.
  ABreak->Run([&] { MachineFrame(AFrame).GetVariables(var); });
  return PropertyOf(var, ABreak);
}

void TVBScriptDebug::Evaluate(const std::shared_ptr<TDebugBreak>& ABreak, const TDebugFrame& AFrame,
                              const WideString& AExpr, TEvalDone ADone) {
  // The copies let the work run later on the stopped thread, after this call returns.
  ABreak->Post([AFrame, ABreak, AExpr, ADone] {
    TQOBPasDebugVar var;
    MachineFrame(AFrame).Eval(AExpr, var);
    ADone(var.Type_ == kErrorType ? DISP_E_EXCEPTION : S_OK, PropertyOf(var, ABreak));
  });
}

int32_t TVBScriptDebug::StackDepth() {
  std::shared_ptr<TQOBVirtMachine> vm = Machine();
  int32_t depth = 0;
  // Example: script frames of this thread belonging to machine A, this machine and this machine
  // give a depth of 2.
  for (const TQOBScriptFrameInfo& frame : QOBCurrentScriptFrames()) depth += frame.VM == vm.get();
  return depth;
}

void TVBScriptDebug::CaptureFrames(TDebugBreak&, int32_t ABase, int32_t ATop,
                                   std::vector<TDebugFrame>& AFrames) {
  // The thread is stopped in another engine: these activations wait in a
  // call out of the machine and can be inspected on it while it stays.
  const std::shared_ptr<const TQOBPasStackFrames> stack = FVMDebugger.CaptureStack();
  const int32_t count = stack->Count();
  for (int32_t k = 0; k < count; ++k) {
    // Index 0 is the deepest frame. Example: count 5, ABase 1, ATop 3 takes k = 2 and 3 (depths 3
    // and 2).
    const int32_t depth = count - k;
    if (depth > ABase && depth <= ATop) AFrames.push_back(FrameOf(stack, k));
  }
}

void TVBScriptDebug::BreakAtNextStatement(bool AReturning) {
  // Stored before the pending flag, which HandleBreak reads first, so a break that sees the step
  // also sees its kind.
  FStepReturning.store(AReturning);
  FStepPending.store(true);
  FVMDebugger.CauseBreak();
}

void TVBScriptDebug::CancelStep() {
  // The caused break is consumed only when a step was pending, so one requested by CauseBreak
  // stays.
  if (FStepPending.exchange(false)) FVMDebugger.ConsumeCausingBreak();
}

void TVBScriptDebug::OtherBreakEnded() {
  CancelStep();
  std::shared_ptr<TQOBVirtMachine> vm = Machine();
  TQOBThread* thread = TVMIndexes::CurrentThread();
  // Without a current thread or a machine, only the pending step is cancelled.
  if (!thread || !vm) return;
  FVMDebugger.RemoveStepBreakpoints(thread);
  // Resets the stepping base of this machine on the current thread.
  TVMIndexes::CurrentThreadVM(vm->Id()).SteppingBase() = kNoStepping;
}

void TVBScriptDebug::CauseBreak() {
  FVMDebugger.CauseBreak();
}

bool TVBScriptDebug::StatementStartsOn(int32_t ALine) {
  std::shared_ptr<TQOBVirtMachine> vm = Machine();
  // False while there is no machine.
  return vm && vm->IsBreakableLine(ALine);
}

bool TVBScriptDebug::SetLineBreakpoint(int32_t ALine, bool AEnabled) {
  std::shared_ptr<TQOBVirtMachine> vm = Machine();
  if (!vm) return false;
  if (AEnabled) return vm->SetBreakpoint(ALine);
  // Removal answers true; enabling answers what the machine answers.
  vm->RemoveBreakpoint(ALine);
  return true;
}

}  // namespace qob::vbscript
