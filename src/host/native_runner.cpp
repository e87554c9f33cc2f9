#include "host/native_runner.h"

#include "debugger/native_runner_debug.h"
#include "debugger/script_debugger.h"
#include "host/host_errors.h"
#include "host/script_control.h"
#include "host/source_info.h"
#include "pascal/pas_language.h"
#include "rtl/format.h"
#include "vb/vb_language.h"
#include "vm/interpreter.h"
#include "vm/script_call_stack.h"
#include "vm/virt_machine.h"
#include "vm/vm_threads.h"
#include "wrappers/type_operations.h"

namespace qob {

namespace {

// Whether the error being described lies in dynamic code rather than in the
// module source: a compile error of dynamic code comes from the prepared
// code object, a run-time error from the machine while the thread's
// innermost activation runs dynamic code.
bool InDynamicCode(const TObject* ASender, const TQOBVirtMachine& AVM) {
  if (ASender != &AVM) return true;
  const TQOBThread* thread = TVMIndexes::CurrentThread();
  const TQOBCallStackFrame* frame = thread ? thread->CallStack() : nullptr;
  return frame && frame->VM == &AVM && frame->Ctx->Source != nullptr;
}

// The script call stack of the calling thread as an error records it; each
// frame names its script by the identity its machine's host gave it.
std::vector<TExceptionStackFrame> ErrorCallStack() {
  std::vector<TExceptionStackFrame> stack;
  for (const TQOBScriptFrameInfo& frame : QOBCurrentScriptFrames())
    stack.push_back({frame.VM->HostIdentity(), frame.InDynamicCode, frame.Line, frame.Description});
  return stack;
}

// A fresh language object for every preparation: the machine keeps it.
ComPtr<IQOBLanguage> CreateLanguage(TQOBScriptLanguage ALanguage) {
  switch (ALanguage) {
    case slPascal:
      return ComPtr<IQOBLanguage>(new TQOBPasLanguage());
    case slNativeVb:
      return ComPtr<IQOBLanguage>(new TQOBVbLanguage());
    default:
      // Runners are chosen by their language's family: never reached.
      throw EAssertionFailed();
  }
}

}  // namespace

TNativeRunner::TNativeRunner(TQOBScriptControl* ASControl, bool AAddSrcInfo) noexcept
    : FSControl(ASControl), FAddSrcInfo(AAddSrcInfo) {}

std::unique_ptr<TRunnerBase> TNativeRunner::Create(TQOBScriptControl* ASControl, bool AAddSrcInfo) {
  return std::make_unique<TNativeRunner>(ASControl, AAddSrcInfo);
}

TNativeRunner::~TNativeRunner() {
  try {
    Close();
  } catch (...) {
    // Close refuses only when called from inside the machine; nothing to add here.
  }
}

TQOBVirtMachine& TNativeRunner::VM() const {
  if (!FVM) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
  return *FVM;
}

void TNativeRunner::Prepare(TRunnerDebugBase* ARunnerDebug) {
  ComPtr<IQOBLanguage> language = CreateLanguage(FSControl->Language());
  try {
    FVM = std::make_unique<TQOBVirtMachine>(language.get());
    FVM->SetLimits(FSControl->Limits());
    TQOBScriptControl* control = FSControl;
    FVM->OnTimeLimit = [control] { CallNotifyEvent(control->OnTimeLimit(), control); };
    const WideString text = FSControl->Source().Text();
    FRunnerDebug = ARunnerDebug;
    FPasDebugger = nullptr;
    if (auto* bridge = dynamic_cast<TNativeRunnerDebug*>(ARunnerDebug))
      FPasDebugger = &bridge->PasDebugger();
    FVM->SetHostIdentity(FSControl);
    InstallWrapperHooks(*FVM, FSControl);
    if (FAddSrcInfo) {
      const TQOBVirtMachine* vm = FVM.get();
      FVM->OnFormatException = [control, vm, label = control->SourceLabel()](
                                   TObject* Sender, int32_t ALine, int32_t ALinePos, Exception& E) {
        // Recorded once, where the error arises: the activations it passes
        // on its way out are on the stack already.
        if (HasSourceInfo(E.Message().view())) return;
        AddSourceInfo(E, control, label.view(), ALine, ALinePos, InDynamicCode(Sender, *vm),
                      ErrorCallStack());
      };
    }
    FVM->Initialize(text);
    AddNamedObjectsToEngine(*FSControl);
    ComPtr<IDispatch> holder =
        ComPtr<IQOBNamedValuesHolder>(FSControl->NamedValuesHolder()).As<IDispatch>(IID_IDispatch);
    FVM->AddExternObject(holder.get(), WideString(kNamedValuesHolderName), true);
    // The control is not prepared yet: its breakpoints go into this runner directly.
    if (FRunnerDebug && FSControl->Debugger()) SetBreakpoints(*FSControl, *FSControl->Debugger());
  } catch (...) {
    Close();
    throw;
  }
}

void TNativeRunner::Open() {
  VM().Open(FPasDebugger);
}

void TNativeRunner::Close() {
  if (!FVM) return;
  FVM->Close();
  FVM.reset();
  FRunnerDebug = nullptr;
  FPasDebugger = nullptr;
}

void TNativeRunner::AdjustBreakpoint(int32_t ALine, bool AEnabled, bool ADelete, bool& AIsValid) {
  if (ADelete || !AEnabled) {
    VM().RemoveBreakpoint(ALine);
    AIsValid = !ADelete;
    return;
  }
  AIsValid = VM().SetBreakpoint(ALine);
}

void TNativeRunner::Abort() {
  // Closing the machine makes every running instruction raise the abort
  // error and waits until all threads have left; the module is gone after it.
  if (FVM) FVM->Close();
}

void TNativeRunner::AddNamedObjectToEngine(const TNamedItem& AItem) {
  VM().AddExternObject(AItem.Value.Deref().VDispatch, AItem.Name, AItem.PubMembers);
}

Variant TNativeRunner::RunProc(const WideString& AName) {
  return VM().RunProc(AName);
}

Variant TNativeRunner::RunProc(const WideString& AName, std::span<const Variant> AArgs) {
  return VM().RunProc(AName, AArgs);
}

Variant TNativeRunner::ReadVar(const WideString& AName) {
  return VM().ReadVar(AName);
}

void TNativeRunner::WriteVar(const WideString& AName, const Variant& AValue) {
  VM().WriteVar(AName, AValue);
}

std::unique_ptr<TObject> TNativeRunner::PrepareExpr(const WideString& AExpr) {
  return VM().PrepareExpr(AExpr);
}

std::unique_ptr<TObject> TNativeRunner::PrepareStmt(const WideString& AStmt) {
  return VM().PrepareStmt(AStmt);
}

Variant TNativeRunner::Eval(TObject* APreparedExpr) {
  return VM().Eval(APreparedExpr);
}

Variant TNativeRunner::Eval(const WideString& AExpr) {
  return VM().Eval(AExpr);
}

void TNativeRunner::ExecStmt(TObject* APreparedStmt) {
  VM().ExecStmt(APreparedStmt);
}

void TNativeRunner::ExecStmt(const WideString& AStmt) {
  VM().ExecStmt(AStmt);
}

ComPtr<IDispatch> TNativeRunner::GetCodeObject() {
  return VM().CodeObject();
}

}  // namespace qob
