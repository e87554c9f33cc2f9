// Calls the interpreter and the code object share: invoking members of
// IDispatch objects, indexing values and arrays in place, and running a
// script procedure with an argument block.
#pragma once

#include <cstdint>

#include "compiler/global_objects.h"
#include "ole/com.h"
#include "ole/direct_invoke.h"
#include "ole/safearray.h"
#include "ole/variant.h"
#include "vm/bytecode_instr.h"
#include "vm/vm_runtime_error.h"

namespace qob {

class TQOBVirtMachine;
class TQOBThread;

// Most arguments a host call takes (OLE Automation passes them on one block).
inline constexpr int32_t kQOBMaxDispatchArgs = 63;
// Most dimensions an index list may name.
inline constexpr int32_t kQOBMaxIndexCount = 59;

// The safe array held by a Variant (by value or by reference), or nil.
TSafeArray* QOBArrayOf(const Variant& AValue) noexcept;

// The kind of access a call's brackets ask for: round brackets call a
// method, square ones read a property, none (or VB's round) either.
inline uint16_t QOBDispatchFlagsOf(TQOBBracketType ABracketType) noexcept {
  if (ABracketType == bkRound) return DISPATCH_METHOD;
  if (ABracketType == bkBlock) return DISPATCH_PROPERTYGET;
  return DISPATCH_METHOD | DISPATCH_PROPERTYGET;
}

// Calls member ADispId of AObj with AArgCount arguments from AArgs (first
// argument first), as a method and/or property get chosen by ABracketType.
// The result goes to AResult when AResMask is set.
void QOBInvokeDispatch(IDispatch* AObj, DISPID ADispId, TQOBBracketType ABracketType,
                       uint32_t AResMask, int32_t AArgCount, Variant* AArgs, Variant& AResult);
// Inside a handler of what a direct call (ole/direct_invoke.h) threw:
// raises what the failed Invoke would have led to.
[[noreturn]] void QOBRaiseDirectFailure(IQOBDirectInvoke& ADirect);
// QOBInvokeDispatch through ADirect, AObj's direct side: the same answer,
// the same errors. False when the side declines; only AResult has been
// cleared then, as the general call clears it too. AHeld tells that the
// caller holds a reference to AObj of its own for the whole call, which
// neither the callee nor the result can drop. In line: the interpreter's
// member calls take this path.
inline bool QOBInvokeDirect(IQOBDirectInvoke& ADirect, IDispatch* AObj, bool AHeld, DISPID ADispId,
                            TQOBBracketType ABracketType, uint32_t AResMask, int32_t AArgCount,
                            Variant* AArgs, Variant& AResult) {
  if (AArgCount > kQOBMaxDispatchArgs) return false;
  // As in QOBInvokeDispatch: the callee, or clearing the result slot, may
  // drop the last reference.
  const ComPtr<IDispatch> keep(AHeld ? nullptr : AObj);
  AResult.Clear();
  try {
    return ADirect.DirectInvoke(ADispId, QOBDispatchFlagsOf(ABracketType),
                                {AArgs, static_cast<size_t>(AArgCount)},
                                AResMask ? &AResult : nullptr);
  } catch (...) {
    QOBRaiseDirectFailure(ADirect);
  }
}

// QOBInvokeDispatch, through AObj's direct side when it has one that takes
// the call.
void QOBInvokeMember(IDispatch* AObj, DISPID ADispId, TQOBBracketType ABracketType,
                     uint32_t AResMask, int32_t AArgCount, Variant* AArgs, Variant& AResult);

// Property put of member ADispId with index arguments and the value. A
// write-back (AIsWriteBack) to a member that has no property to put does
// nothing: the argument was a call's result, which has nowhere to go back to.
void QOBPutDispatch(IDispatch* AObj, DISPID ADispId, TQOBBracketType ABracketType,
                    int32_t AArgCount, Variant* AArgs, const Variant& AValue,
                    bool AIsWriteBack = false);

// Indexing or default member of ATarget (a final value, read in place).
void QOBApplyArgs(Variant& ATarget, int32_t AArgCount, Variant* AArgs, Variant& AResult);
// Indexed assignment into ATarget (a final value, changed in place).
void QOBIndexedAssign(Variant& ATarget, int32_t AArgCount, Variant* AArgs, const Variant& AValue);

// Runs AProc on the calling thread with AArgs as its argument block and
// AResult as its result slot (reset to Unassigned before the call).
void QOBCallProcedure(TQOBVirtMachine& AVM, TQOBThread& AThread, TQOBProcObject* AProc,
                      int32_t AArgCount, Variant* AArgs, Variant& AResult);
// The checks of a call written in script code: square brackets and a used
// result of a procedure without one are type mismatches, a wrong argument
// count is one too. Answers the error type, or retNoError when the call fits.
inline TQOBRuntimeErrorType QOBProcedureCallError(const TQOBProcObject& AProc,
                                                  TQOBBracketType ABracketType, uint32_t AResMask,
                                                  int32_t AArgCount) noexcept {
  if (ABracketType == bkBlock) return retTypeMismatch;
  if (AArgCount != AProc.FParamCount) return retInvalidParamCount;
  if (AResMask != 0 && AProc.FResMask == 0) return retTypeMismatch;
  return retNoError;
}
// QOBCallProcedure after those checks.
void QOBCallProcedureChecked(TQOBVirtMachine& AVM, TQOBThread& AThread, TQOBProcObject* AProc,
                             TQOBBracketType ABracketType, uint32_t AResMask, int32_t AArgCount,
                             Variant* AArgs, Variant& AResult);

}  // namespace qob
