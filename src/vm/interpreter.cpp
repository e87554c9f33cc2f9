// The dispatch loop. Every instruction code is masked with the machine's
// interrupt mask before the table jump, so noticing an abort or a break
// request costs one AND per instruction and no branch. Operands live in the
// activation's slot block; nothing here allocates per instruction beyond
// what the value operations themselves need.
#include "vm/interpreter.h"

#include <cxxabi.h>

#include <atomic>
#include <cassert>
#include <iterator>
#include <new>
#include <utility>

#include "ole/variant_convert.h"
#include "rtl/exception_object.h"
#include "vm/interpreter_fast_paths.h"
#include "vm/interpreter_write_back.h"
#include "vm/value_ops.h"
#include "vm/vm_arrays.h"
#include "vm/vm_debugger.h"
#include "vm/vm_globals.h"
#include "vm/vm_invoke.h"
#include "vm/vm_runtime_error.h"

namespace qob {

using enum TQOBVMBreakKind;

namespace {

using fast::Compare;
using fast::SetBool;
using fast::SetInteger;

// The instruction code, read once per dispatch: a breakpoint may patch it
// from another thread at any time.
inline uint8_t CodeOf(const TQOBInstr* AIP) noexcept {
  return QOBInstrCodeOf(AIP);
}

// An index into a name's value, the form the element paths take.
inline bool IsIndexing(const TQOBCall& C) noexcept {
  return C.FBracketType == bkBlock || C.FBracketType == bkVbRound;
}

inline bool Truth(const Variant& AValue) {
  if (AValue.VType == varBoolean) return AValue.VBoolean != 0;
  return VarToBool(AValue.Deref());
}

inline int32_t SetMember(const Variant& AValue) {
  const int32_t e = VarToInt32(AValue.Deref());
  if (e < 0 || e > 31) EQOBVMRuntime::RaiseError(retViolatesBounds);
  return e;
}

inline Variant& ArgSlot(const TQOBCallStackFrame& F, TQOBParamInfo AParam) noexcept {
  return F.Ctx->Args[AParam.Index];
}

// What icPushArgRef pushes for a parameter of the given kind.
void PushArgRef(Variant& ASlot, TQOBParamKind AKind, Variant& ATarget) {
  switch (AKind) {
    case pkSimple:
      // The parameter gets its own value before anything can write through
      // it, so a value parameter never changes the caller's variable.
      if (ASlot.IsRef()) {
        Variant own(ASlot.Deref());
        ASlot = std::move(own);
      }
      ATarget = Variant::RefTo(&ASlot);
      break;
    case pkConst:
      ATarget = ASlot.Deref();
      break;
    case pkByRef:
      ATarget = Variant::RefTo(&ASlot.Deref());
      break;
  }
}

bool IsAbortError(const Exception* E) noexcept {
  const auto* runtime = dynamic_cast<const EQOBVMRuntime*>(E);
  return runtime && runtime->ErrorType() == retAborted;
}

inline Variant& ResultSlot(const TQOBCallStackFrame& F) {
  if (!F.Ctx->Result) EQOBVMRuntime::RaiseError(retIEInvalidInstr);
  return *F.Ctx->Result;
}

// The loop variable of a for loop, bound by its init instruction.
inline Variant& LoopVar(Variant* AStack, const TQOBFor& AFor) {
  const Variant& binding = AStack[AFor.FLoopVarRef];
  if (binding.VType != varVariantRef) EQOBVMRuntime::RaiseError(retIEInvalidInstr);
  return *binding.VVariantRef;
}

// Where a finally call returns, kept in an Integer-typed slot that owns nothing.
inline void StoreReturnPoint(Variant& ASlot, const TQOBInstr* AInstr) noexcept {
  ASlot.Clear();
  ASlot.VType = varInt64;
  ASlot.VInt64 = static_cast<int64_t>(reinterpret_cast<intptr_t>(AInstr));
}

inline const TQOBInstr* ReturnPoint(const Variant& ASlot) {
  if (ASlot.VType != varInt64 || ASlot.VInt64 == 0) EQOBVMRuntime::RaiseError(retIEInvalidInstr);
  return reinterpret_cast<const TQOBInstr*>(static_cast<intptr_t>(ASlot.VInt64));
}

// Leaves the frame on every path: the stepping base, the call stack, the
// exception-state chain and the slot block return to what they were. A
// thread that is not stepping (always so without a debugger) has a base
// below every depth, so stepping costs a comparison per call and nothing
// per instruction.
class TActivation {
 public:
  TActivation(TQOBVirtMachine& AVM, TQOBThread& AThread, const TQOBVMInterpretContext& AContext)
      : FThread(AThread),
        FSize(AContext.Code->StackSize()),
        FBase(AThread.VMData(AVM.Id().Index)->SteppingBase()) {
    FFrame.Stack = AThread.StackPool().AsquireStack(FSize);
    FFrame.VM = &AVM;
    FFrame.Ctx = &AContext;
    FFrame.CurNS = AContext.Code->InitialNamespace();
    FFrame.IP = AContext.Code->Code();
    FFrame.ExcBase = AThread.ExceptionStates().size();
    FFrame.Depth = ++AThread.Depth;
    FFrame.Next = AThread.CallStack();
    AThread.SetCallStack(&FFrame);
  }
  ~TActivation() {
    if (FBase >= FFrame.Depth) [[unlikely]]
      QOBStepOnLeave(FFrame, FThread, FBase);
    auto& states = FThread.ExceptionStates();
    if (states.size() > FFrame.ExcBase) [[unlikely]]
      states.erase(states.begin() + static_cast<std::ptrdiff_t>(FFrame.ExcBase), states.end());
    FThread.SetCallStack(FFrame.Next);
    --FThread.Depth;
    FThread.StackPool().ReleaseStack(FSize);
  }
  TActivation(const TActivation&) = delete;
  TActivation& operator=(const TActivation&) = delete;

  TQOBCallStackFrame& Frame() noexcept { return FFrame; }
  // Whether the frame is at or outside the thread's stepping base.
  bool Stepping() const noexcept { return FBase >= FFrame.Depth; }

 private:
  TQOBThread& FThread;
  int32_t FSize;
  TQOBSteppingBase& FBase;
  TQOBCallStackFrame FFrame;
};

// Raises AErrorType on T without a throw; false, for the caller to answer.
[[gnu::cold, gnu::noinline]] bool RaiseWithoutThrow(TQOBThread& T,
                                                    TQOBRuntimeErrorType AErrorType) {
  T.RaisedError = EQOBVMRuntime::Error(AErrorType);
  return false;
}

// The exception OnFormatException is placing on this thread.
thread_local const std::exception_ptr* tPlacing = nullptr;

class TPlacing {
 public:
  explicit TPlacing(const std::exception_ptr& AObject) noexcept : FPrevious(tPlacing) {
    tPlacing = &AObject;
  }
  ~TPlacing() { tPlacing = FPrevious; }
  TPlacing(const TPlacing&) = delete;
  TPlacing& operator=(const TPlacing&) = delete;

 private:
  const std::exception_ptr* FPrevious;
};

}  // namespace

std::exception_ptr QOBExceptionBeingPlaced() noexcept {
  return tPlacing ? *tPlacing : std::current_exception();
}

void TQOBVirtMachine::Execute(TQOBThread& AThread, const TQOBVMInterpretContext& AContext) {
  TQOBInterpreter::Execute(*this, AThread, AContext);
}

void TQOBInterpreter::Execute(TQOBVirtMachine& AVM, TQOBThread& AThread,
                              const TQOBVMInterpretContext& AContext) {
  if (!Activate(AVM, AThread, AContext))
    std::rethrow_exception(std::exchange(AThread.RaisedError, nullptr));
}

// A forced unwind carries no exception object, and the sanitizer's null
// check would report the reference that catches it.
__attribute__((no_sanitize("null"))) bool TQOBInterpreter::Activate(
    TQOBVirtMachine& AVM, TQOBThread& AThread, const TQOBVMInterpretContext& AContext) {
  if (AThread.Depth >= AVM.Limits().MaxCallDepth || !AThread.HasStackRoom()) [[unlikely]]
    return RaiseWithoutThrow(AThread, retStackOverflow);
  TActivation activation(AVM, AThread, AContext);
  TQOBCallStackFrame& frame = activation.Frame();
  if (activation.Stepping()) [[unlikely]]
    QOBStepOnEntry(frame, AThread);
  // The operand stack is empty when the top slot is the last local.
  Variant* const empty = frame.Stack + AContext.Code->StackLocalsOffset();
  for (;;) {
    try {
      try {
        // False: an error the dispatch loop raised without a throw leaves.
        return Run(frame, AThread, empty);
      } catch (const std::bad_alloc&) {
        // The C++ runtime ran out of memory: the script sees the library's own error,
        // placed and catchable like any other.
        RaiseOutOfMemory();
      }
    } catch (Exception& e) {
      if (!EnterHandler(frame, AThread, &e, std::current_exception())) {
        AThread.RaisedError = std::current_exception();
        return false;
      }
    } catch (abi::__forced_unwind&) {
      throw;  // a thread being cancelled unwinds; no script handler may stop it
    } catch (...) {
      if (!EnterHandler(frame, AThread, nullptr, std::current_exception())) {
        AThread.RaisedError = std::current_exception();
        return false;
      }
    }
  }
}

namespace {

// A script procedure called from an activation: the call's checks, then a
// new activation. In line in the dispatch loop: one call level less on
// every script call.
[[gnu::always_inline]] inline bool CallScriptProcedure(TQOBVirtMachine& AVM, TQOBThread& T,
                                                       TQOBProcObject* AProc, const TQOBCall& C,
                                                       Variant* S) {
  const TQOBRuntimeErrorType error =
      QOBProcedureCallError(*AProc, C.FBracketType, C.FResMask, C.FArgCount);
  if (error != retNoError) [[unlikely]]
    return RaiseWithoutThrow(T, error);
  Variant& result = S[-C.FResOffset];
  result.Clear();
  const TQOBVMInterpretContext context{AProc->ByteCode(), S - C.FArgsOffset, &result, nullptr};
  return TQOBInterpreter::Activate(AVM, T, context);
}

}  // namespace

bool TQOBInterpreter::CallProcedure(TQOBVirtMachine& AVM, TQOBThread& T, TQOBProcObject* AProc,
                                    const TQOBCall& C, Variant* S) {
  return CallScriptProcedure(AVM, T, AProc, C, S);
}

bool TQOBInterpreter::EnterRaisedError(TQOBCallStackFrame& F, TQOBThread& T) {
  // Taken out first: the host's hooks may run scripts that raise on this thread.
  const std::exception_ptr error = std::exchange(T.RaisedError, nullptr);
  if (EnterHandler(F, T, ExceptionObjectOf(error), error)) return true;
  T.RaisedError = error;
  return false;
}

bool TQOBInterpreter::EnterHandler(TQOBCallStackFrame& F, TQOBThread& T, Exception* E,
                                   const std::exception_ptr& AObject) {
  TQOBVirtMachine& vm = *F.VM;
  const TQOBInstr* failing = F.IP;
  // An abort that arrives while another error travels replaces it: the host asked the
  // script to stop, and the error it was raising or handling would hide that.
  const bool aborting = vm.IsAborting();
  if (aborting && !IsAbortError(E)) EQOBVMRuntime::RaiseError(retAborted);
  // The host learns the position in every activation the exception passes,
  // innermost first.
  if (E && vm.OnFormatException && !T.VMData(vm.Id().Index)->InBreak()) {
    const TQOBVMSource& source = F.Ctx->Source ? *F.Ctx->Source : vm.Source();
    int32_t line;
    int32_t column;
    source.PosToLine(failing->SourcePos(), line, column);
    // The host's note on the error is not the script's value: a script at its memory
    // limit must still get its error placed.
    TValueBudgetScope uncharged(nullptr);
    const TPlacing placing(AObject);
    vm.OnFormatException(&vm, line, column, *E);
  }
  // An abort passes every handler; a pending break request does not.
  if (failing->TryIndex == kQOBNoTryIndex || aborting) return false;
  const TQOBTry* block = F.Ctx->Code->Trys()[failing->TryIndex];
  auto& states = T.ExceptionStates();
  // Entries whose handler does not contain the failing code are finished.
  while (states.size() > F.ExcBase && !states.back().Try->HandlerRangeContains(block->FHdrHierLow))
    states.pop_back();
  F.Stack[block->FExceptionVar].Clear();
  F.Stack[block->FExceptionVar + 1].Clear();
  states.push_back({block, block->FExceptionVar, AObject});
  if (T.VMData(vm.Id().Index)->SteppingBase() >= F.Depth) [[unlikely]]
    QOBStepOnHandler(F, T, block);
  F.IP = block->FHandlerLabel->Target();
  return true;
}

const TQOBInstr* TQOBInterpreter::Interrupt(TQOBCallStackFrame& F, TQOBThread& T,
                                            const TQOBInstr* AIP) {
  TQOBVirtMachine& vm = *F.VM;
  vm.FTerminateFlag.store(0xFF, std::memory_order_relaxed);
  if (vm.IsAborting()) {
    // Stays 0: every further instruction of the machine raises again.
    vm.FTerminateFlag.store(0, std::memory_order_relaxed);
    EQOBVMRuntime::RaiseError(retAborted);
  }
  TQOBVMDebugger* debugger = vm.Debugger();
  // An interruption with no debugger to serve: run the instruction itself.
  if (!debugger && CodeOf(AIP) != icBreak) return AIP;
  TQOBThreadVM& record = *T.VMData(vm.Id().Index);
  TQOBVMBreakKind kind;
  TQOBInstr origin;
  const TQOBVMGetBPInfoResult info =
      vm.Breakpoints().GetInfo(&T, debugger, record.SteppingBase(), F.Depth, AIP, kind, origin);
  switch (info) {
    case bpirOk:
    case bpirGoThrough:
      // The displaced instruction runs from the scratch, then the jump back
      // continues after the patched one; both keep its place and block.
      // A displaced superinstruction runs as its first instruction: the
      // jump back continues with the rest of its sequence.
      F.Scratch[0] = origin;
      F.Scratch[0].Code = QOBPlainCode(origin.Code);
      F.Scratch[1] = origin;
      F.Scratch[1].Code = icBreakpointJmp;
      F.Scratch[1].Data.Instr = const_cast<TQOBInstr*>(AIP + 1);
      if (info == bpirOk) TQOBVMDebugger::NotifyBreak(F, T, kind);
      return &F.Scratch[0];
    case bpirCausedBreak:
      TQOBVMDebugger::NotifyBreak(F, T, kind);
      return AIP;
    case bpirBPRemoved:
      return AIP;
    case bpirNoBPInfo:
      break;
  }
  if (debugger) {
    debugger->RemoveStepBreakpoints(&T);
  } else {
    vm.Breakpoints().RemoveStepBps(&T);
  }
  EQOBVMRuntime::RaiseError(retIENoBreakpointInfo);
}

#define QOB_DISPATCH()                                                      \
  do {                                                                      \
    F.IP = ip;                                                              \
    goto* kTable[CodeOf(ip) & mask.load(std::memory_order_relaxed) & 0x7F]; \
  } while (0)
#define QOB_NEXT()  \
  do {              \
    ++ip;           \
    QOB_DISPATCH(); \
  } while (0)
#define QOB_JUMP(ALabel)     \
  do {                       \
    ip = (ALabel)->Target(); \
    QOB_DISPATCH();          \
  } while (0)
// Every write above the locals stays inside the activation's slot block.
#define QOB_PUSH()       \
  do {                   \
    ++S;                 \
    assert(S < slotEnd); \
  } while (0)
// The operator a handler applies is the one the instruction table gives.
#define QOB_CHECK_OPERATOR(AName, AOp) \
  static_assert(QOBInstrOperator(AName) == (AOp), "handler and table disagree on the operator");
// A division by zero or a floating fault raises without a throw.
#define QOB_BINARY(AName, AOp)                                                        \
  QOB_CHECK_OPERATOR(AName, AOp)                                                      \
  L_##AName : if (!QOBBinaryOp(S[-1], S[0], S[-1], AOp, T.RaisedError)) goto L_raise; \
  --S;                                                                                \
  QOB_NEXT();
#define QOB_BINARY_INLINE(AName, AOp)                                     \
  QOB_CHECK_OPERATOR(AName, AOp)                                          \
  L_##AName : if (fast::InlineBinary<AName>(S[-1], S[0])) {               \
    --S;                                                                  \
    QOB_NEXT();                                                           \
  }                                                                       \
  if (!QOBBinaryOp(S[-1], S[0], S[-1], AOp, T.RaisedError)) goto L_raise; \
  --S;                                                                    \
  QOB_NEXT();
#define QOB_COMPARE(AName, AOp)                          \
  QOB_CHECK_OPERATOR(AName, AOp)                         \
  L_##AName : SetBool(S[-1], Compare(S[-1], S[0], AOp)); \
  --S;                                                   \
  QOB_NEXT();

// X := X + E and X := X & E on a string X: the concatenation and the
// assignment after it in one step (for strings, + concatenates as & does).
#define QOB_APPEND_TO_VARIABLE()                                                                  \
  do {                                                                                            \
    if (S[-1].VType == varOleStr &&                                                               \
        fast::AppendToVariable(                                                                   \
            fast::AssignedLocal(F, ip[1], CodeOf(ip + 1) & mask.load(std::memory_order_relaxed)), \
            S[-1], S[0])) {                                                                       \
      S -= 2;                                                                                     \
      ip += 2;                                                                                    \
      QOB_DISPATCH();                                                                             \
    }                                                                                             \
  } while (0)

// The labelled instruction blocks read best as written. A computed goto
// runs no destructors, so no block keeps an object with one across the
// dispatch: such work lives in helper functions.
// clang-format off
bool TQOBInterpreter::Run(TQOBCallStackFrame& F, TQOBThread& T, Variant* S) {
  TQOBVirtMachine& vm = *F.VM;
  const std::atomic<uint8_t>& mask = vm.FTerminateFlag;
  Variant* const stack = F.Stack;
  Variant* const empty = S;
  // A push-push-operate superinstruction's first operand, and its first
  // instruction's handler, which runs when the superinstruction declines.
  const Variant* left;
  const void* plain;
  [[maybe_unused]] Variant* const slotEnd = stack + F.Ctx->Code->StackSize();
  const TQOBInstr* ip = F.IP;

  // One handler label per row of the instruction table, in code order: a row
  // without a handler fails to compile (label used but not defined), a
  // handler without a row as well (unused label). The 128 invalid entries
  // after them cover every code the 7-bit mask can produce past the set.
#define QOB_LABEL_OF(AName, ...) &&L_##AName,
#define QOB_INVALID8 \
  &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid, &&L_invalid,
#define QOB_INVALID32 QOB_INVALID8 QOB_INVALID8 QOB_INVALID8 QOB_INVALID8
  static const void* const kTable[] = {
      QOB_INSTRUCTIONS(QOB_LABEL_OF)
      QOB_INVALID32 QOB_INVALID32 QOB_INVALID32 QOB_INVALID32};
  static_assert(std::size(kTable) == kQOBInstrCodeCount + 128);
#undef QOB_INVALID32
#undef QOB_INVALID8
#undef QOB_LABEL_OF

  QOB_DISPATCH();

L_invalid:
  EQOBVMRuntime::RaiseError(retIEInvalidInstr);

L_icBreak:
  ip = Interrupt(F, T, ip);
  QOB_DISPATCH();

L_icBreakpointJmp:
  ip = ip->Data.Instr;
  QOB_DISPATCH();

L_icRet:
  return true;

L_raise:
  // T.RaisedError, raised by the instruction at F.IP without a throw, enters
  // a handler of this activation or leaves it.
  if (!EnterRaisedError(F, T)) return false;
  ip = F.IP;
  S = empty;
  QOB_DISPATCH();

L_icJump:
  QOB_JUMP(ip->Data.Label);

L_icPop:
  --S;
  QOB_NEXT();

L_icPush:
  S += ip->Data.Int;
  assert(S < slotEnd);
  QOB_NEXT();

L_icPush0:
  QOB_PUSH();
  SetInteger(*S, 0);
  QOB_NEXT();

L_icPushUnassigned:
  QOB_PUSH();
  S->Clear();
  QOB_NEXT();

L_icPushLiteral:
L_icPushLocalConst:
  QOB_PUSH();
  *S = *ip->Data.Literal;
  QOB_NEXT();

L_icPushLocalVar:
  QOB_PUSH();
  *S = stack[ip->Data.Int];
  QOB_NEXT();

L_icPushArg:
  QOB_PUSH();
  *S = ArgSlot(F, ip->Data.Param).Deref();
  QOB_NEXT();

L_icPushResult:
  QOB_PUSH();
  *S = ResultSlot(F);
  QOB_NEXT();

L_icPushLocalVarRef:
  // In line: VB-like element and call arguments are references.
  QOB_PUSH();
  fast::SetRef(*S, &stack[ip->Data.Int]);
  QOB_NEXT();

L_icPushArgRef:
  QOB_PUSH();
  PushArgRef(ArgSlot(F, ip->Data.Param), ip->Data.Param.ParamKind(), *S);
  QOB_NEXT();

L_icPushResultRef:
  QOB_PUSH();
  *S = Variant::RefTo(&ResultSlot(F));
  QOB_NEXT();

  QOB_COMPARE(icGreater, opGreater)
  QOB_COMPARE(icGreaterEqual, opGreaterEqual)
  QOB_COMPARE(icLess, opLess)
  QOB_COMPARE(icLessEqual, opLessEqual)
  QOB_COMPARE(icEqual, opEqual)
  QOB_COMPARE(icRefEqual, opIdentityEqual)
  QOB_COMPARE(icNotEqual, opNotEqual)
  QOB_COMPARE(icRefNotEqual, opIdentityNotEqual)

L_icIn: {
  const int32_t e = VarToInt32(S[-1].Deref());
  const uint32_t set = static_cast<uint32_t>(VarToInt32(S[0].Deref()));
  SetBool(S[-1], e >= 0 && e <= 31 && ((set >> e) & 1u) != 0);
  --S;
  QOB_NEXT();
}

L_icIs: {
  bool result = false;
  if (vm.OnIsTest) vm.OnIsTest(&vm, S[-1], S[0], result);
  --S;
  SetBool(*S, result);
  QOB_NEXT();
}

  QOB_CHECK_OPERATOR(icPlus, opAdd)
L_icPlus:
  QOB_APPEND_TO_VARIABLE();
  if (fast::InlineBinary<icPlus>(S[-1], S[0])) {
    --S;
    QOB_NEXT();
  }
  if (!QOBBinaryOp(S[-1], S[0], S[-1], opAdd, T.RaisedError)) goto L_raise;
  --S;
  QOB_NEXT();

  QOB_CHECK_OPERATOR(icStrConcat, opConcat)
L_icStrConcat:
  QOB_APPEND_TO_VARIABLE();
  QOBBinaryOp(S[-1], S[0], S[-1], opConcat);
  --S;
  QOB_NEXT();

  QOB_BINARY_INLINE(icMinus, opSubtract)
  QOB_BINARY_INLINE(icMultiply, opMultiply)
  QOB_BINARY_INLINE(icDivide, opDivide)
  QOB_BINARY_INLINE(icIntDiv, opIntDivide)
  QOB_BINARY_INLINE(icMod, opModulus)
  QOB_BINARY(icImp, opImp)
  QOB_BINARY(icEqv, opEqv)
  QOB_BINARY(icOr, opOr)
  QOB_BINARY(icXor, opXor)
  QOB_BINARY(icAnd, opAnd)
  QOB_BINARY(icShl, opShl)
  QOB_BINARY(icShr, opShr)
  QOB_BINARY(icPower, opPower)

L_icUnaryPlus:
  QOB_NEXT();

L_icUnaryMinus:
  QOBNegate(*S, *S);
  QOB_NEXT();

L_icUnaryNot:
  QOBNot(*S, *S);
  QOB_NEXT();

L_icJmpIfTrue:
  if (Truth(*S)) QOB_JUMP(ip->Data.Label);
  QOB_NEXT();

L_icJmpIfFalse:
  if (!Truth(*S)) QOB_JUMP(ip->Data.Label);
  QOB_NEXT();

L_icPopJmpIfTrue: {
  const bool jump = Truth(*S);
  --S;
  if (jump) QOB_JUMP(ip->Data.Label);
  QOB_NEXT();
}

L_icPopJmpIfFalse: {
  const bool jump = !Truth(*S);
  --S;
  if (jump) QOB_JUMP(ip->Data.Label);
  QOB_NEXT();
}

L_icPopJmpIfEqual: {
  const bool jump = Compare(S[-1], S[0], opEqual);
  S -= 2;
  if (jump) QOB_JUMP(ip->Data.Label);
  QOB_NEXT();
}

L_icPopJmpIfNotEqual: {
  const bool jump = Compare(S[-1], S[0], opNotEqual);
  S -= 2;
  if (jump) QOB_JUMP(ip->Data.Label);
  QOB_NEXT();
}

L_icAddValToSet: {
  const int32_t e = SetMember(S[0]);
  const uint32_t set = static_cast<uint32_t>(VarToInt32(S[-1].Deref()));
  SetInteger(S[-1], static_cast<int32_t>(set | (1u << e)));
  --S;
  QOB_NEXT();
}

L_icAddRangeToSet: {
  const int32_t lo = SetMember(S[-1]);
  const int32_t hi = SetMember(S[0]);
  uint32_t set = static_cast<uint32_t>(VarToInt32(S[-2].Deref()));
  // A range whose lower bound lies above its upper bound adds nothing.
  for (int32_t e = lo; e <= hi; ++e) set |= 1u << e;
  SetInteger(S[-2], static_cast<int32_t>(set));
  S -= 2;
  QOB_NEXT();
}

L_icGlobCall: {
  const TQOBCall& C = *ip->Data.Call;
  Variant* R = S - C.FResOffset;
  TQOBGlobalObject* global = C.FResolvedGlobal.load(std::memory_order_acquire);
  if (global && global->FGlobalObjType == gtProcedure) {
    if (!CallScriptProcedure(vm, T, static_cast<TQOBProcObject*>(global), C, S)) goto L_raise;
    S = R;
    QOB_NEXT();
  }
  if (const Variant* source = fast::KnownSource(F, C, global)) {
    if (C.FBracketType == bkNon) {
      *R = source->Deref();
      S = R;
      QOB_NEXT();
    }
    if (IsIndexing(C) && fast::ReadElement(source->Deref(), S - C.FArgsOffset, C.FArgCount, *R)) {
      S = R;
      QOB_NEXT();
    }
  } else if (TQOBGlobalObject* known = global ? nullptr
                                               : fast::KnownHostOrBuiltIn(
                                                     C, vm.FExternObjects->ChangeNumber())) {
    // As the general call runs a built-in or reads a host object, without the search.
    if (known->FGlobalObjType == gtIntrinsic) {
      fast::Empty(*R);
      static_cast<TIntrinsic*>(known)->Execute(&vm, ip->Data.Call, S - C.FArgsOffset, *R);
      S = R;
      QOB_NEXT();
    }
    if (C.FBracketType == bkNon) {
      R->SetDispatch(static_cast<TQOBExternObject*>(known)->FObj.get());
      S = R;
      QOB_NEXT();
    }
  }
  goto L_generalGlobCall;
}

L_icGlobCallRef: {
  const TQOBCall& C = *ip->Data.Call;
  if (C.FBracketType == bkNon) {
    if (Variant* target = fast::KnownTarget(F, C)) {
      Variant* R = S - C.FResOffset;
      fast::SetRef(*R, target);
      S = R;
      QOB_NEXT();
    }
  } else if (IsIndexing(C)) {
    // Indexing reads the element whatever the reference form asked for.
    const Variant* source =
        fast::KnownSource(F, C, C.FResolvedGlobal.load(std::memory_order_acquire));
    Variant* R = S - C.FResOffset;
    if (source && fast::ReadElement(source->Deref(), S - C.FArgsOffset, C.FArgCount, *R)) {
      S = R;
      QOB_NEXT();
    }
  }
  goto L_generalGlobCall;
}

L_icPushLocalElement: {
  const TQOBCall& C = *ip->Data.Call;
  Variant* R = S - C.FResOffset;
  const Variant* source = fast::BoundLocal(F, C, false);
  if (source && fast::ReadElement(source->Deref(), S - C.FArgsOffset, C.FArgCount, *R)) {
    S = R;
    QOB_NEXT();
  }
  goto L_generalGlobCall;
}

L_generalGlobCall: {
  const TStep step = GlobCall(F, T, ip, S, CodeOf(ip) == icGlobCallRef);
  if (step.Raised) goto L_raise;
  if (!step.Next) return true;
  ip = step.Next;
  S = step.S;
  QOB_DISPATCH();
}

L_icMemberCall:
L_icMemberCallRef:
  S = MemberCall(F, T, *ip->Data.Call, S);
  QOB_NEXT();

L_icUnnamedCall:
L_icUnnamedCallRef:
  S = UnnamedCall(*ip->Data.Call, S);
  QOB_NEXT();

L_icNewUnnamedCall:
  S = NewCall(F, *ip->Data.Call, S);
  QOB_NEXT();

L_icAssignGlobCall: {
  const TQOBCall& C = *ip->Data.Call;
  if (Variant* target = fast::KnownTarget(F, C)) {
    if (C.FBracketType == bkNon) {
      *target = std::move(*S);
      --S;
      QOB_NEXT();
    }
    if (IsIndexing(C) && fast::WriteElement(target->Deref(), S - C.FArgsOffset, C.FArgCount, *S)) {
      S -= C.FArgsOffset + 1;
      QOB_NEXT();
    }
  }
  S = AssignGlobCall(F, T, C, S);
  QOB_NEXT();
}

L_icAssignLocalElement: {
  const TQOBCall& C = *ip->Data.Call;
  const Variant* target = fast::BoundLocal(F, C, true);
  if (target && fast::WriteElement(target->Deref(), S - C.FArgsOffset, C.FArgCount, *S)) {
    S -= C.FArgsOffset + 1;
    QOB_NEXT();
  }
  S = AssignGlobCall(F, T, C, S);
  QOB_NEXT();
}

L_icAssignMemberCall:
  S = AssignMemberCall(T, *ip->Data.Call, S);
  QOB_NEXT();

L_icAssignUnnamedCall:
  S = AssignUnnamedCall(*ip->Data.Call, S);
  QOB_NEXT();

L_icAssignLValue:
  if (!S[-1].IsRef()) EQOBVMRuntime::RaiseError(retCannotAssign);
  S[-1].Deref() = S[0].Deref();
  S -= 2;
  QOB_NEXT();

L_icAssignLocalVar:
  stack[ip->Data.Int] = std::move(*S);
  --S;
  QOB_NEXT();

L_icAssignArg: {
  Variant& slot = ArgSlot(F, ip->Data.Param);
  switch (ip->Data.Param.ParamKind()) {
    case pkConst:
      EQOBVMRuntime::RaiseError(retCannotAssign);
    case pkByRef:
      slot.Deref() = std::move(*S);
      break;
    case pkSimple:
      slot = std::move(*S);
      break;
  }
  --S;
  QOB_NEXT();
}

L_icAssignResult:
  ResultSlot(F) = std::move(*S);
  --S;
  QOB_NEXT();

L_icAssignGlobalVar:
L_icAssignGlobalConst:
  ip->Data.GlobalObject->Value = std::move(*S);
  --S;
  QOB_NEXT();

L_icForInitLValue: {
  const TQOBFor& loop = *ip->Data.For;
  if (!S[-1].IsRef()) EQOBVMRuntime::RaiseError(retLoopVar);
  Variant& variable = S[-1].Deref();
  stack[loop.FLoopVarRef] = Variant::RefTo(&variable);
  variable = std::move(*S);
  S -= 2;
  QOB_NEXT();
}

L_icForInitLocal: {
  const TQOBFor& loop = *ip->Data.For;
  Variant& variable = stack[loop.FLoopLocalVar];
  stack[loop.FLoopVarRef] = Variant::RefTo(&variable);
  variable = std::move(*S);
  --S;
  QOB_NEXT();
}

L_icForInc: {
  const TQOBFor& loop = *ip->Data.For;
  Variant& variable = LoopVar(stack, loop);
  fast::StepInPlace(variable, 1);
  // The loop's own test follows: done here unless a breakpoint or an
  // interruption waits there, which the table jump must see.
  if ((CodeOf(ip + 1) & mask.load(std::memory_order_relaxed)) == icForJmpIfLE &&
      ip[1].Data.For == &loop) {
    F.IP = ++ip;
    if (Compare(variable, stack[loop.FToVar], opLessEqual)) QOB_JUMP(loop.FJmpLabel);
  }
  QOB_NEXT();
}

L_icForIncStep: {
  const TQOBFor& loop = *ip->Data.For;
  Variant& variable = LoopVar(stack, loop);
  if (!fast::InlineBinary<icPlus>(variable, stack[loop.FStepVar]) &&
      !QOBBinaryOp(variable, stack[loop.FStepVar], variable, opAdd, T.RaisedError))
    goto L_raise;
  QOB_NEXT();
}

L_icForDec:
  fast::StepInPlace(LoopVar(stack, *ip->Data.For), -1);
  QOB_NEXT();

L_icForJmpIfLE: {
  const TQOBFor& loop = *ip->Data.For;
  if (Compare(LoopVar(stack, loop), stack[loop.FToVar], opLessEqual)) QOB_JUMP(loop.FJmpLabel);
  QOB_NEXT();
}

L_icForJmpIfGE: {
  const TQOBFor& loop = *ip->Data.For;
  if (Compare(LoopVar(stack, loop), stack[loop.FToVar], opGreaterEqual)) QOB_JUMP(loop.FJmpLabel);
  QOB_NEXT();
}

L_icForJmpStep: {
  const TQOBFor& loop = *ip->Data.For;
  const TQOBOperator op =
      Compare(stack[loop.FStepVar], VarIntZero(), opGreaterEqual) ? opLessEqual : opGreaterEqual;
  if (Compare(LoopVar(stack, loop), stack[loop.FToVar], op)) QOB_JUMP(loop.FJmpLabel);
  QOB_NEXT();
}

L_icCaseJmpIfEqual:
  if (Compare(S[0], S[-1], opEqual)) {
    S -= 2;
    QOB_JUMP(ip->Data.Label);
  }
  --S;
  QOB_NEXT();

L_icCaseJmpIfInRange:
  if (Compare(S[-2], S[-1], opGreaterEqual) && Compare(S[-2], S[0], opLessEqual)) {
    S -= 3;
    QOB_JUMP(ip->Data.Label);
  }
  S -= 2;
  QOB_NEXT();

L_icRaise:
  T.RaisedError = Raise(F, T, *S);
  goto L_raise;

L_isReraise:
  T.RaisedError = StateOf(F, T, static_cast<int32_t>(ip->Data.Int)).Object;
  goto L_raise;

L_icRaiseEBCFromFinally:
  T.RaisedError = EQOBVMRuntime::Error(retEBCFromFinally);
  goto L_raise;

L_icCallFinally: {
  const TQOBTry& block = *ip->Data.Try;
  // Run from the breakpoint scratch, the real next instruction is the one
  // the scratch jumps back to.
  const TQOBInstr* next = ip == &F.Scratch[0] ? F.Scratch[1].Data.Instr : ip + 1;
  StoreReturnPoint(stack[block.FFinallyRetVar], next);
  QOB_JUMP(block.FFinallyLabel);
}

L_icFinallyRet:
  ip = ReturnPoint(stack[ip->Data.Try->FFinallyRetVar]);
  QOB_DISPATCH();

L_icExceptJmpIfIs: {
  const bool matches = ExceptionIs(F, T, *ip->Data.ExcJump, *S);
  --S;
  if (matches) QOB_JUMP(ip->Data.ExcJump->FLabel);
  QOB_NEXT();
}

L_icExceptDone:
  ExceptDone(F, T);
  QOB_NEXT();

L_icExceptToVar:
  QOB_PUSH();
  ExceptToVar(F, T, static_cast<int32_t>(ip->Data.Int), *S);
  QOB_NEXT();

L_icSetNamespace:
  F.CurNS = ip->Data.Namespace;
  QOB_NEXT();

L_icArrayCreate: {
  const TQOBArray& array = *ip->Data.Array;
  S -= array.FArgsOffset;  // the bounds make way for the array
  *S = QOBArrayCreate(array, S);
  QOB_NEXT();
}

L_icArrayRedimLValue: {
  const TQOBArrayRedim& redim = *ip->Data.ArrayRedim;
  Variant& target = S[-redim.FArrayOffset];
  if (!target.IsRef()) EQOBVMRuntime::RaiseError(retCannotAssign);
  QOBArrayRedim(target.Deref(), redim, S - redim.FArgsOffset);
  S -= redim.FArrayOffset + 1;
  QOB_NEXT();
}

L_icArrayRedimLocal: {
  const TQOBArrayRedim& redim = *ip->Data.ArrayRedim;
  QOBArrayRedim(stack[redim.FArrayLocalVar].Deref(), redim, S - redim.FArgsOffset);
  S -= redim.FArgsOffset + 1;
  QOB_NEXT();
}

L_icEventHandlerMake:
  QOB_PUSH();
  S->Clear();
  vm.MakeEventHandler(*ip->Data.ProcName, *S);
  QOB_NEXT();

L_icWriteBackArg:
  writeback::PassArgument(&stack[ip->Data.Int], *S);
  QOB_NEXT();

L_icWriteBackInit:
  writeback::Keep(&stack[ip->Data.Int], std::move(*S));
  --S;
  QOB_NEXT();

L_icWriteBackSkip:
  if (writeback::Unchanged(&stack[ip->Data.WriteBack->FVar]))
    QOB_JUMP(ip->Data.WriteBack->FSkipLabel);
  QOB_NEXT();

L_icPushLocalVarMove:
  QOB_PUSH();
  *S = std::move(stack[ip->Data.Int]);
  QOB_NEXT();

L_icsPushLocalOperate:
  left = &stack[ip->Data.Int];
  plain = &&L_icPushLocalVar;
  goto L_pushPushOperate;

L_icsPushArgOperate:
  left = &ArgSlot(F, ip->Data.Param).Deref();
  plain = &&L_icPushArg;
  goto L_pushPushOperate;

L_icsPushLocalPush:
  QOB_PUSH();
  *S = stack[ip->Data.Int];
  QOB_PUSH();
  *S = fast::PushedValue(F, ip[1]);
  ip += 2;
  QOB_DISPATCH();

L_icsPushElement: {
  // The element by a local index in line, and then, with Integers and
  // Doubles, the operator that applies it to the operand below and the
  // assignment of the result to a local, or a jump on a Boolean element.
  // Anything else runs the sequence as emitted. None of the instructions
  // after the first can be patched.
  const Variant* source = fast::BoundLocal(F, *ip[2].Data.Call, false);
  const Variant* element =
      source ? fast::ElementOf(fast::ArrayHeld(source->Deref()), &stack[ip[1].Data.Int], 1)
             : nullptr;
  if (!element) goto L_icPush;
  const TQOBInstr* use = ip + 3;
  if (!use->IsBreakable()) {
    const uint8_t code = use->Code;
    fast::TOperated r;
    if (fast::IsAppliedOperator(code) && fast::Operate(code, *S, *element, r)) {
      ip += 4 + fast::PutOperated(stack, S, use[1], r);
      QOB_DISPATCH();
    }
    if (element->VType == varBoolean && (code == icPopJmpIfFalse || code == icPopJmpIfTrue)) {
      if ((element->VBoolean != 0) == (code == icPopJmpIfTrue)) QOB_JUMP(use->Data.Label);
      ip += 4;
      QOB_DISPATCH();
    }
  }
  QOB_PUSH();
  fast::Assign(*S, *element);
  ip += 3;
  QOB_DISPATCH();
}

L_icsPushLiteralStore: {
  // A literal that owns nothing stored as it is; anything else runs the
  // sequence as emitted. The assignment cannot be patched.
  const Variant& value = *ip->Data.Literal;
  const TQOBCall& C = *ip[1].Data.Call;
  const Variant* target = fast::BoundLocal(F, C, true);
  Variant* element = target && !Variant::NeedsCleanup(value.VType)
                         ? fast::StoredElement(target->Deref(), S + 1 - C.FArgsOffset,
                                               C.FArgCount, value.VType)
                         : nullptr;
  if (!element) goto L_icPushLiteral;
  fast::Assign(*element, value);
  S -= C.FArgsOffset;
  ip += 2;
  QOB_DISPATCH();
}

L_icsPushLiteralOperate: {
  // Integers and Doubles: the operator applied to the operand on top and the
  // literal, and the result assigned to a local where that comes next.
  // Anything else runs the sequence as emitted. The operator cannot be
  // patched.
  fast::TOperated r;
  if (!fast::Operate(ip[1].Code, *S, *ip->Data.Literal, r)) goto L_icPushLiteral;
  ip += 2 + fast::PutOperated(stack, S, ip[2], r);
  QOB_DISPATCH();
}

L_pushPushOperate: {
  // Integers and Doubles: the operator and, where the next instruction
  // assigns the result to a local or an element, jumps on a comparison or
  // applies an operator to the operand below and the result, that too; the
  // operator's result may then be assigned to a local as well. Anything
  // else runs the sequence as emitted, or its rest from where the in-line
  // work stopped. None of these instructions can be patched.
  fast::TOperated r;
  if (!fast::Operate(ip[2].Code, *left, fast::PushedValue(F, ip[1]), r))
    goto* plain;
  const TQOBInstr* use = ip + 3;
  // Tests in the order of how often each use comes: cheaper than a table jump.
  if (!use->IsBreakable()) {
    const uint8_t code = use->Code;
    if (code == icAssignLocalVar) {
      fast::Store(stack[use->Data.Int], r);
      ip += 4;
      QOB_DISPATCH();
    }
    fast::TOperated applied;
    if (fast::IsAppliedOperator(code) && fast::Operate(code, *S, r.Data(), applied)) {
      ip += 4 + fast::PutOperated(stack, S, use[1], applied);
      QOB_DISPATCH();
    } else if (r.Type == varBoolean && (code == icPopJmpIfFalse || code == icPopJmpIfTrue)) {
      if ((r.Payload != 0) == (code == icPopJmpIfTrue)) QOB_JUMP(use->Data.Label);
      ip += 4;
      QOB_DISPATCH();
    } else if (code == icAssignLocalElement &&
               fast::WriteOperated(F, *use, S + 1 - use->Data.Call->FArgsOffset, r)) {
      // The result is the value of an element assignment whose indexes
      // were pushed before the sequence.
      S -= use->Data.Call->FArgsOffset;
      ip += 4;
      QOB_DISPATCH();
    } else if (code == icGlobCall || code == icPushLocalElement) {
      // The result is an argument or an index: straight to the call.
      QOB_PUSH();
      fast::Store(*S, r);
      F.IP = ip = use;
      if (code == icPushLocalElement) goto L_icPushLocalElement;
      goto L_icGlobCall;
    }
  }
  QOB_PUSH();
  fast::Store(*S, r);
  ip += 3;
  QOB_DISPATCH();
}

L_icClearLocalVars:
  for (int32_t i = 0; i < ip->Data.LocalRange->FCount; ++i)
    stack[ip->Data.LocalRange->FFirst + i].Clear();
  QOB_NEXT();
}
// clang-format on

}  // namespace qob
