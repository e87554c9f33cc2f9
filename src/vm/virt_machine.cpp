/*
 * Compiles, runs and tears down one script module. Initialize parses the source through
 * TVMParserCallbacks, which files each global by kind and numbers the variables, constants and
 * procedures as dispatch ids; it then adds the built-ins and emits the procedures and the global
 * statements. Open runs the global statements as an entry, and Close aborts the threads running in
 * the machine, waits for them to leave and resets everything through DiscardModule. FSection
 * serialises these steps. FClosing makes Initialize, Open and RequireCompiled refuse while a Close
 * waits. Host calls (RunProc, ReadVar, WriteVar) run inside a TQOBVMEntry, which swaps in the
 * machine's value budget and sets the time limit for the thread's outermost entry.
 */
#include "vm/virt_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "compiler/compile_error.h"
#include "compiler/name_table.h"
#include "vm/code_object.h"
#include "vm/vm_debugger.h"
#include "vm/vm_globals.h"
#include "vm/vm_invoke.h"

namespace qob {

namespace {

constexpr char16_t kNotInitializedMsg[] = u"Virtual machine should be not initialized.";
constexpr char16_t kLimitsOfActiveMsg[] = u"The limits of an active virtual machine cannot change.";

}  // namespace

// Receives what the parser reports while a module is compiled.
class TVMParserCallbacks final : public IQOBParserCallbacks {
 public:
  explicit TVMParserCallbacks(TQOBVirtMachine& AVM) : FVM(AVM) {}

  TQOBNameId GetNameId(std::u16string_view AName) override { return QOBNameId(AName); }

  // Kept in parse order, and emitted later in that same order into the global byte code.
  void GlobalStmtParsed(std::unique_ptr<IQOBEmitable> AStmt) override {
    FVM.FGlobalStmts.push_back(std::move(AStmt));
  }

  // AObj is released only after Add succeeds, so a duplicate stays owned by the caller's pointer;
  // from then on the machine's tables hold raw pointers.
  void GlobalObjParsed(std::unique_ptr<TQOBGlobalObject>& AObj, bool& ADuplicateName) override {
    ADuplicateName = !FVM.FScriptGlobals.Add(AObj.get());
    if (ADuplicateName) return;
    TQOBGlobalObject* object = AObj.release();
    switch (object->FGlobalObjType) {
      case gtVar:
        FVM.FGlobalVars.push_back(static_cast<TQOBVarObject*>(object));
        break;
      case gtConst:
        FVM.FGlobalConsts.push_back(static_cast<TQOBConstObject*>(object));
        break;
      case gtProcedure:
        FVM.FProcedures.push_back(static_cast<TQOBProcObject*>(object));
        break;
      default:
        return;  // no dispatch id for anything else
    }
    // The id is the object's index in FScriptGlobalsByDispId: slot 0 holds the nullptr pushed by
    // the constructor and the count starts at 1, so the first variable gets id 1 at index 1. The
    // invariant size == FDispIdsCount holds after every push.
    auto* exposed = static_cast<TQOBDispIdObject*>(object);
    exposed->FDispId = FVM.FDispIdsCount++;
    FVM.FScriptGlobalsByDispId.push_back(exposed);
  }

  // Used units are never reported as duplicates.
  void UsedUnitParsed(const WideString& /*AName*/, bool& ADuplicateName) override {
    ADuplicateName = false;
  }

 private:
  TQOBVirtMachine& FVM;
};

// ------------------------------------------------------------- lifecycle

TQOBVirtMachine::TQOBVirtMachine(IQOBLanguage* ALanguage)
    : FLanguage(ALanguage), FExternObjects(std::make_unique<TQOBExternObjects>(this)) {
  // FId must be filled before the namespace, which is built with FId.Index.
  TVMIndexes::Instance().AsquireId(this, &FTerminateFlag, FId);
  FGlobalNamespace = std::make_unique<TGlobalObjectsNamespace>(this, FId.Index);
  FScriptGlobalsByDispId.reserve(4);
  FScriptGlobalsByDispId.push_back(nullptr);  // dispatch ids start at 1
}

TQOBVirtMachine::~TQOBVirtMachine() {
  // Destroying a machine from a thread that runs in it would free the code
  // under that thread's own activations: a host error that cannot be undone,
  // so it stops the process with a clear message instead of running on
  // freed memory.
  if (TVMIndexes::CurrentThreadVM(FId).IsEntered()) {
    std::fputs("qob: a virtual machine was destroyed by a thread running in it\n", stderr);
    std::abort();
  }
  // Close cannot throw here, since the check above rules out a calling thread that is inside; it
  // waits for the other threads and then discards the module before the id and budget go.
  Close();
  TVMIndexes::Instance().ReleaseId(FId);
  ReleaseValueBudget(FValueBudget);
}

void TQOBVirtMachine::SetLimits(const TQOBVMLimits& ALimits) {
  std::lock_guard guard(FSection);
  if (State() == msActive) throw EQOBVirtMachine(kLimitsOfActiveMsg);
  // A MaxMemory of zero or less means no budget. The new budget is acquired before the swap so the
  // old one is released only once a replacement is in place.
  TValueBudget* budget = ALimits.MaxMemory > 0 ? AcquireValueBudget(ALimits.MaxMemory) : nullptr;
  ReleaseValueBudget(std::exchange(FValueBudget, budget));
  FLimits = ALimits;
  // Clamped to at least one, so a MaxCallDepth of 0 or -5 becomes 1.
  FLimits.MaxCallDepth = std::max(FLimits.MaxCallDepth, 1);
}

TQOBAbstractNamespace* TQOBVirtMachine::GlobalNamespace() const noexcept {
  return FGlobalNamespace.get();
}

void TQOBVirtMachine::Initialize(const WideString& ASource) {
  std::lock_guard guard(FSection);
  // A Close that is still waiting also blocks a new compile.
  if (State() != msUninitialized || FClosing > 0) throw EQOBVirtMachine(kNotInitializedMsg);
  FSource.SetText(ASource);
  // Bumped before parsing, so code prepared against the previous module is refused even when this
  // compile fails.
  FModuleGeneration.fetch_add(1, std::memory_order_acq_rel);
  try {
    {
      // The parser points at these callbacks. Being made second, it is destroyed first, and both
      // are gone before the built-ins are added.
      TVMParserCallbacks callbacks(*this);
      std::unique_ptr<IQOBParserBase> parser = FLanguage->CreateParser(&callbacks);
      parser->Parse(ASource);
    }
    FLanguage->EnumGlobalObjects(
        [](void* AData, std::unique_ptr<TQOBGlobalObject> AObject) {
          // A built-in whose name is taken is refused (and freed).
          if (static_cast<TQOBVirtMachine*>(AData)->FIntrinsicObjects.Add(AObject.get()))
            AObject.release();
        },
        this);
    // The procedures are emitted before the global code, each in parse order, against the global
    // namespace.
    for (TQOBProcObject* proc : FProcedures) proc->EmitByteCode(FGlobalNamespace.get());
    auto code = std::make_unique<TQOBByteCode>();
    code->BeginEmit(u"Global code", FGlobalNamespace.get(), 0);
    for (auto& statement : FGlobalStmts) statement->Emit(FGlobalNamespace.get(), code.get());
    // Without the final icRet, execution of the global statements would run past their last
    // instruction.
    code->Emit(icRet);
    code->EndEmit();
    // Published only once emission has succeeded, and the code object comes last.
    FGlobalByteCode = std::move(code);
    FCodeObject = ComPtr<IDispatch>(new TQOBCodeObject(*this));
  } catch (EQOBCompileBase& e) {
    if (OnFormatException) {
      int32_t line;
      int32_t column;
      // The position must be turned into a line and column before DiscardModule clears FSource.
      FSource.PosToLine(e.SourcePos(), line, column);
      OnFormatException(this, line, column, e);
    }
    DiscardModule();
    throw;
  } catch (const std::bad_alloc&) {
    DiscardModule();
    // An allocation failure is turned into the runtime's out-of-memory error once the partial
    // module is gone.
    RaiseOutOfMemory();
  } catch (...) {
    DiscardModule();
    throw;
  }
  // Reached only on success; every failure path leaves msUninitialized.
  FState.store(msInitialized, std::memory_order_release);
}

void TQOBVirtMachine::Open(TQOBVMDebugger* ADebugger) {
  {
    std::lock_guard guard(FSection);
    if (State() != msInitialized || FClosing > 0) throw EQOBVirtMachine(kVMShouldBeInitializedMsg);
    FState.store(msActive, std::memory_order_release);
    // 0xFF means no interruption is pending, which clears any interrupt left from an earlier run.
    FTerminateFlag.store(0xFF, std::memory_order_relaxed);
    // Attached before it is published through FDebugger, so readers never see an unattached
    // debugger; MarkOpened receives -1 when there is none.
    if (ADebugger) ADebugger->Attach(this);
    FDebugger.store(ADebugger, std::memory_order_release);
    TVMIndexes::Instance().MarkOpened(FId, ADebugger ? ADebugger->Id() : -1);
  }
  // The global statements run as an ordinary entry, outside the section:
  // they may call back into the machine, and Close may abort them.
  TQOBVMEntry entry(FId);
  // Global byte code with no argument slots, no result and no dynamic source text.
  const TQOBVMInterpretContext context{FGlobalByteCode.get(), nullptr, nullptr, nullptr};
  Execute(entry.Thread(), context);
}

void TQOBVirtMachine::Close() {
  {
    std::lock_guard guard(FSection);
    // Nothing was compiled, so there is nothing to abort or discard.
    if (State() == msUninitialized) return;
    // Waiting for ourselves would never end, and the code would go from
    // under the running activation.
    if (TVMIndexes::CurrentThreadVM(FId).IsEntered()) throw EQOBVirtMachine(kVMCloseFromInsideMsg);
    // Counted under the section, so Initialize, Open and RequireCompiled refuse while this Close
    // is in progress.
    ++FClosing;
  }
  // Wait outside the section: a thread being aborted may still need it (a
  // host call that asks for the code object, say) before it can leave. A
  // thread stopped in a break is let go first, or it would never leave.
  TVMIndexes::Instance().MarkClosing(FId);
  if (TQOBVMDebugger* debugger = Debugger(); debugger && debugger->OnMachineClosing)
    debugger->OnMachineClosing(*this);
  TVMIndexes::Instance().WaitUntilLeft(FId);
  std::lock_guard guard(FSection);
  // Several Close calls may wait at once: the module may be replaced only
  // when the last of them is done.
  --FClosing;
  if (State() == msUninitialized) return;  // another Close finished first
  FState.store(msUninitialized, std::memory_order_release);
  // Detached before the breakpoints go: the debugger reaches them only
  // through its attached machines.
  if (TQOBVMDebugger* debugger = FDebugger.exchange(nullptr)) debugger->Detach(this);
  DiscardModule();
}

void TQOBVirtMachine::DiscardModule() noexcept {
  // Cleared first: the user breakpoints hold instructions of the byte code that is freed below.
  FBreakpoints.Clear();
  FCodeObject.reset();
  FSource.Clear();
  FGlobalStmts.clear();
  FGlobalByteCode.reset();
  // Restores the dispatch-id invariant: only the empty slot 0 remains and the next id is 1.
  FDispIdsCount = 1;
  FScriptGlobalsByDispId.resize(1);
  FProcedures.clear();
  FGlobalVars.clear();
  FGlobalConsts.clear();
  FScriptGlobals.Clear();
  FIntrinsicObjects.Clear();
  // The extern objects container is closed but kept, so the next module reuses it.
  FExternObjects->Close();
}

bool TQOBVirtMachine::IsAborting() const {
  return TVMIndexes::Instance().IsInactiveOrClosing(FId);
}

void TQOBVirtMachine::RequireCompiled(const char16_t* AMessage) const {
  const TQOBVMState state = State();
  // A waiting Close counts as not compiled, even while the state is still msActive.
  if ((state != msInitialized && state != msActive) || FClosing > 0)
    throw EQOBVirtMachine(AMessage);
}

TQOBInstr* TQOBVirtMachine::FindBreakInstr(int32_t ALine) const {
  int32_t pos = -1;
  int32_t length = 0;
  // A negative pos means the line does not exist.
  FSource.LineToPos(ALine, pos, length);
  if (pos < 0) return nullptr;
  // The global code is searched first, then the procedures in parse order, and the first breakable
  // instruction found wins.
  if (FGlobalByteCode)
    if (TQOBInstr* instr = FGlobalByteCode->GetFirstBreakInstr(pos, length)) return instr;
  for (TQOBProcObject* proc : FProcedures)
    if (TQOBInstr* instr = proc->ByteCode()->GetFirstBreakInstr(pos, length)) return instr;
  return nullptr;
}

bool TQOBVirtMachine::SetBreakpoint(int32_t ALine) {
  std::lock_guard guard(FSection);
  if (State() == msUninitialized) throw EQOBVirtMachine(kVMShouldBeInitializedMsg);
  TQOBInstr* instr = FindBreakInstr(ALine);
  if (!instr) return false;
  FBreakpoints.SetUserBP(instr);
  return true;
}

bool TQOBVirtMachine::IsBreakableLine(int32_t ALine) {
  std::lock_guard guard(FSection);
  return State() != msUninitialized && FindBreakInstr(ALine) != nullptr;
}

void TQOBVirtMachine::RemoveBreakpoint(int32_t ALine) {
  std::lock_guard guard(FSection);
  if (State() == msUninitialized) return;
  if (TQOBInstr* instr = FindBreakInstr(ALine)) FBreakpoints.RemoveUserBP(instr);
}

bool TQOBVirtMachine::AddExternObject(IDispatch* AObj, const WideString& AName,
                                      bool APublishMembers) {
  std::lock_guard guard(FSection);
  RequireCompiled(kVMShouldBeInitializedMsg);
  return FExternObjects->Add(AObj, AName, APublishMembers);
}

ComPtr<IDispatch> TQOBVirtMachine::CodeObject() {
  std::lock_guard guard(FSection);
  RequireCompiled(kVMShouldBeInitializedMsg);
  return FCodeObject;
}

void TQOBVirtMachine::MakeEventHandler(const WideString& AProcName, Variant& AResult) {
  // Cleared first, so without an OnEventMake hook the result is empty.
  AResult.Clear();
  if (OnEventMake) OnEventMake(this, AProcName, AResult);
}

// ------------------------------------------------------------ host entries

TQOBVMEntry::TQOBVMEntry(const TQOBVMId& AId) : FRecord(&TVMIndexes::CurrentThreadVM(AId)) {
  // Lock fails when the machine cannot be entered on this thread.
  if (!FRecord->Lock()) throw EQOBVirtMachine(kVMShouldBeActiveMsg);
  // A code object may outlive its machine; the slot may belong to another now.
  FVM = AId.Lock->VM();
  if (!FVM || FVM->Id().Id != AId.Id) {
    // The destructor does not run for a constructor that throws, so the lock must be undone here.
    FRecord->Unlock();
    throw EQOBVirtMachine(kVMShouldBeActiveMsg);
  }
  // The thread-local budget is swapped here and restored by the destructor, so nested entries of
  // different machines charge their own budgets.
  FOuterBudget = std::exchange(tCurrentValueBudget, FVM->ValueBudget());
  const std::chrono::milliseconds timeLimit = FVM->Limits().TimeLimit;
  // Only the outermost entry (LockCount 1) gets a deadline; re-entries run under the deadline
  // already set.
  if (timeLimit.count() > 0 && FRecord->LockCount() == 1) {
    try {
      FDeadline.emplace(AId, timeLimit, &FVM->OnTimeLimit);
    } catch (...) {
      // Undoes both steps above by hand, because the destructor will not run.
      tCurrentValueBudget = FOuterBudget;
      FRecord->Unlock();
      throw;
    }
  }
}

void TQOBVirtMachine::Lock() {
  if (!TVMIndexes::CurrentThreadVM(FId).Lock()) throw EQOBVirtMachine(kVMShouldBeActiveMsg);
}

void TQOBVirtMachine::Unlock() {
  TVMIndexes::CurrentThreadVM(FId).Unlock();
}

bool TQOBVirtMachine::IsModuleGlobal(const WideString& AName) const {
  // A name the table does not know cannot be a global. This lookup lets callers tell a global of
  // the wrong kind from an undeclared one.
  const TQOBNameId name = QOBNameTable().GetNameIndex(AName, false);
  return name != kQOBNoName && FScriptGlobals.Find(name) != nullptr;
}

Variant TQOBVirtMachine::RunProc(const WideString& AName) {
  return RunProc(AName, {});
}

Variant TQOBVirtMachine::RunProc(const WideString& AName, std::span<const Variant> AArgs) {
  TQOBVMEntry entry(FId);
  TQOBProcObject* proc = entry.Record().Globals().FindProcByStrName(AName);
  if (!proc) {
    // A module global that is not a procedure gets retProcRequired; any other name gets
    // retUndeclaredId.
    if (IsModuleGlobal(AName)) EQOBVMRuntime::RaiseError(retProcRequired);
    EQOBVMRuntime::RaiseError(retUndeclaredId, AName.view());
  }
  const int32_t count = static_cast<int32_t>(AArgs.size());
  // The argument count must match exactly; there is no defaulting here.
  if (count != proc->FParamCount) EQOBVMRuntime::RaiseError(retInvalidParamCount);
  // One slot more than the arguments holds the result, so with 2 arguments slots 0 and 1 take them
  // and slot 2 receives the result.
  TQOBPoolSlots slots(entry.Thread(), count + 1);
  for (int32_t i = 0; i < count; ++i) slots[i] = AArgs[static_cast<size_t>(i)];
  QOBCallProcedure(*this, entry.Thread(), proc, count, slots.data(), slots[count]);
  // Moved out before the slots go back to the pool.
  return std::move(slots[count].Deref());
}

Variant TQOBVirtMachine::ReadVar(const WideString& AName) {
  TQOBVMEntry entry(FId);
  TQOBGlobalValuedObject* object = entry.Record().Globals().FindValObjByStrName(AName);
  if (!object) {
    if (IsModuleGlobal(AName)) EQOBVMRuntime::RaiseError(retValObjRequired);
    EQOBVMRuntime::RaiseError(retUndeclaredId, AName.view());
  }
  return object->Value.Deref();
}

void TQOBVirtMachine::WriteVar(const WideString& AName, const Variant& AValue) {
  TQOBVMEntry entry(FId);
  TQOBGlobalValuedObject* object = entry.Record().Globals().FindValObjByStrName(AName);
  if (!object) {
    if (IsModuleGlobal(AName)) EQOBVMRuntime::RaiseError(retValObjRequired);
    EQOBVMRuntime::RaiseError(retUndeclaredId, AName.view());
  }
  // A constant is found like a variable but may not be assigned.
  if (object->FGlobalObjType == gtConst) EQOBVMRuntime::RaiseError(retCannotAssign);
  object->Value = AValue.Deref();
}

}  // namespace qob
