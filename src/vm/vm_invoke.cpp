/*
 * Carries script calls to host objects, safe arrays and script procedures. Member calls go through
 * QOBInvokeMember, which tries the object's direct side first and falls back to QOBInvokeDispatch;
 * both dispatch paths copy the script's arguments into a fixed native block in reverse order and
 * send any failed HRESULT through RaiseIfFailed. QOBApplyArgs and QOBIndexedAssign choose by the
 * target's type between a dispatch object's default member and a safe array element.
 * QOBCallProcedure hands a script procedure to the machine with the caller's own argument block
 * and result slot.
 */
#include "vm/vm_invoke.h"

#include <array>
#include <cstring>
#include <span>

#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "rtl/exceptions.h"
#include "vm/virt_machine.h"
#include "vm/vm_runtime_error.h"

namespace qob {

namespace {

// A parameter block for IDispatch::Invoke on the native stack. Entries are
// bitwise copies of slots the caller still owns, so the block never releases
// them: references stay references and a host's by-reference parameter
// writes into the script's variable.
class TDispParamBlock {
 public:
  // The raw bytes seen as Variants; only entries written by Set hold meaningful values, and no
  // Variant destructor ever runs on them.
  Variant* data() noexcept { return reinterpret_cast<Variant*>(FRaw.data()); }
  void Set(int32_t AIndex, const Variant& AValue) noexcept {
    // A byte copy rather than an assignment, so no reference is added or copied and a varByRef
    // entry still points at the script's slot; AIndex must stay below kQOBMaxDispatchArgs + 1.
    std::memcpy(static_cast<void*>(data() + AIndex), &AValue, sizeof(Variant));
  }

 private:
  // Plain bytes instead of a Variant array, so building or leaving the block constructs and
  // releases nothing.
  alignas(Variant) std::array<unsigned char, sizeof(Variant) * (kQOBMaxDispatchArgs + 1)> FRaw;
};

void RaiseIfFailed(HRESULT AResult, EXCEPINFO& AInfo) {
  if (!Failed(AResult)) return;
  // A host object of this process raised a runtime exception: scripts
  // handle that object, with its class, rather than a new error.
  if (AResult == DISP_E_EXCEPTION)
    if (std::exception_ptr original = TakeInvokeException(AInfo)) std::rethrow_exception(original);
  // Any other failure, or an exception with no stored original, becomes an EQOBVMRuntime built
  // from the HRESULT; true lets RaiseError take over and reset AInfo's contents.
  EQOBVMRuntime::RaiseError(AResult, &AInfo, true);
}

// The indexes of an element: the arguments converted to integers in order.
std::span<const int32_t> IndexesOf(const TSafeArray& AArray, int32_t AArgCount, Variant* AArgs,
                                   std::array<int32_t, kQOBMaxIndexCount>& AIndexes) {
  // The count must equal the array's dimensions exactly, so one index into a two-dimensional array
  // raises; the cap also keeps the loop inside AIndexes.
  if (AArgCount > kQOBMaxIndexCount || AArgCount != SafeArrayDimCount(AArray))
    EQOBVMRuntime::RaiseError(retInvalidParamCount);
  for (int32_t i = 0; i < AArgCount; ++i)
    AIndexes[static_cast<size_t>(i)] = VarToInt32(AArgs[i].Deref());
  // The span points into the caller's AIndexes and is valid only while that array lives.
  return {AIndexes.data(), static_cast<size_t>(AArgCount)};
}

IDispatch* DispatchOf(const Variant& AValue) noexcept {
  if (AValue.VType == varDispatch) return AValue.VDispatch;
  // A by-reference object is read through its pointer; the result may still be null for a nil
  // object, which callers raise as retObjectRequired.
  if (AValue.VType == (varByRef | varDispatch)) return *static_cast<IDispatch**>(AValue.VPointer);
  return nullptr;
}

bool IsDispatch(const Variant& AValue) noexcept {
  // Tests the type alone, so a nil object still counts here and gives "Object required" rather
  // than a type mismatch.
  return AValue.VType == varDispatch || AValue.VType == (varByRef | varDispatch);
}

}  // namespace

TSafeArray* QOBArrayOf(const Variant& AValue) noexcept {
  if ((AValue.VType & varArray) == 0) return nullptr;
  // A by-reference array is read through VPointer, giving the array the script's variable holds.
  if (AValue.VType & varByRef) return *static_cast<TSafeArray**>(AValue.VPointer);
  return AValue.VArray;
}

void QOBInvokeDispatch(IDispatch* AObj, DISPID ADispId, TQOBBracketType ABracketType,
                       uint32_t AResMask, int32_t AArgCount, Variant* AArgs, Variant& AResult) {
  if (AArgCount > kQOBMaxDispatchArgs) EQOBVMRuntime::RaiseError(retInvalidParamCount);
  TDispParamBlock block;
  // DISPPARAMS lists the last argument first: with AArgs holding a, b, c the block holds c, b, a.
  for (int32_t i = 0; i < AArgCount; ++i) block.Set(i, AArgs[AArgCount - 1 - i]);
  DISPPARAMS params{block.data(), nullptr, static_cast<uint32_t>(AArgCount), 0};
  const uint16_t flags = QOBDispatchFlagsOf(ABracketType);
  // The callee, or clearing the result slot that may hold the object, may
  // drop the script's last reference.
  ComPtr<IDispatch> keep(AObj);
  // Cleared before the call so the callee writes into an empty Variant; keep holds AObj alive if
  // AResult held its last reference.
  AResult.Clear();
  EXCEPINFO info;
  // A null result pointer when AResMask is 0, so a call whose result goes unused asks for none.
  RaiseIfFailed(AObj->Invoke(ADispId, IID_NULL, 0, flags, &params, AResMask ? &AResult : nullptr,
                             &info, nullptr),
                info);
}

void QOBInvokeMember(IDispatch* AObj, DISPID ADispId, TQOBBracketType ABracketType,
                     uint32_t AResMask, int32_t AArgCount, Variant* AArgs, Variant& AResult) {
  IQOBDirectInvoke* direct = QOBDirectInvokeOf(AObj);
  // A declining direct side has only cleared AResult, so the general path below starts as if
  // fresh.
  if (direct && QOBInvokeDirect(*direct, AObj, false, ADispId, ABracketType, AResMask, AArgCount,
                                AArgs, AResult))
    return;
  QOBInvokeDispatch(AObj, ADispId, ABracketType, AResMask, AArgCount, AArgs, AResult);
}

void QOBRaiseDirectFailure(IQOBDirectInvoke& ADirect) {
  EXCEPINFO info;
  const HRESULT result = ADirect.ExceptionResult(info);
  RaiseIfFailed(result, info);
  // Needs a current exception: this runs only inside the catch of a direct call.
  throw;  // never: every exception is a failure
}

void QOBPutDispatch(IDispatch* AObj, DISPID ADispId, TQOBBracketType ABracketType,
                    int32_t AArgCount, Variant* AArgs, const Variant& AValue, bool AIsWriteBack) {
  // Round brackets name a method call, which cannot be assigned; a write-back through one is
  // dropped quietly.
  if (ABracketType == bkRound) {
    if (AIsWriteBack) return;
    EQOBVMRuntime::RaiseError(retCannotAssign);
  }
  // One slot goes to the value, leaving at most kQOBMaxDispatchArgs - 1 index arguments.
  if (AArgCount > kQOBMaxDispatchArgs - 1) EQOBVMRuntime::RaiseError(retInvalidParamCount);
  TDispParamBlock block;
  block.Set(0, AValue);
  // The value sits first and the indexes follow reversed: Obj[i, j] := v gives the block v, j, i.
  for (int32_t i = 0; i < AArgCount; ++i) block.Set(i + 1, AArgs[AArgCount - 1 - i]);
  DISPID named = DISPID_PROPERTYPUT;
  // A property put names its value argument DISPID_PROPERTYPUT, hence one named argument.
  DISPPARAMS params{block.data(), &named, static_cast<uint32_t>(AArgCount + 1), 1};
  ComPtr<IDispatch> keep(AObj);
  EXCEPINFO info;
  const HRESULT result =
      AObj->Invoke(ADispId, IID_NULL, 0, DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, &params,
                   nullptr, &info, nullptr);
  if (AIsWriteBack && result == DISP_E_MEMBERNOTFOUND) return;
  RaiseIfFailed(result, info);
}

void QOBApplyArgs(Variant& ATarget, int32_t AArgCount, Variant* AArgs, Variant& AResult) {
  if (IsDispatch(ATarget)) {
    IDispatch* object = DispatchOf(ATarget);
    if (!object) EQOBVMRuntime::RaiseError(retObjectRequired);
    // The default member read with the arguments as indexes, always asking for a result: obj(1)
    // reads obj's default property at 1.
    QOBInvokeMember(object, DISPID_VALUE, bkBlock, ~0u, AArgCount, AArgs, AResult);
    return;
  }
  if (TSafeArray* array = QOBArrayOf(ATarget)) {
    std::array<int32_t, kQOBMaxIndexCount> indexes;
    // Indexes are converted and checked before the element is read.
    AResult = SafeArrayElement(*array, IndexesOf(*array, AArgCount, AArgs, indexes));
    return;
  }
  EQOBVMRuntime::RaiseError(retTypeMismatch);
}

void QOBIndexedAssign(Variant& ATarget, int32_t AArgCount, Variant* AArgs, const Variant& AValue) {
  if (IsDispatch(ATarget)) {
    IDispatch* object = DispatchOf(ATarget);
    if (!object) EQOBVMRuntime::RaiseError(retObjectRequired);
    // Not a write-back, so an object with no default property to put raises.
    QOBPutDispatch(object, DISPID_VALUE, bkBlock, AArgCount, AArgs, AValue);
    return;
  }
  if (TSafeArray* array = QOBArrayOf(ATarget)) {
    std::array<int32_t, kQOBMaxIndexCount> indexes;
    // Deref stores the value a by-reference source points at, not the reference itself.
    SafeArrayPutElement(*array, IndexesOf(*array, AArgCount, AArgs, indexes), AValue.Deref());
    return;
  }
  EQOBVMRuntime::RaiseError(retTypeMismatch);
}

void QOBCallProcedure(TQOBVirtMachine& AVM, TQOBThread& AThread, TQOBProcObject* AProc,
                      int32_t AArgCount, Variant* AArgs, Variant& AResult) {
  // Checked here too, so a host call with a wrong count raises before the machine runs anything.
  if (AArgCount != AProc->FParamCount) EQOBVMRuntime::RaiseError(retInvalidParamCount);
  AResult.Clear();
  const TQOBVMInterpretContext context{AProc->ByteCode(), AArgs, &AResult, nullptr};
  AVM.Execute(AThread, context);
}

void QOBCallProcedureChecked(TQOBVirtMachine& AVM, TQOBThread& AThread, TQOBProcObject* AProc,
                             TQOBBracketType ABracketType, uint32_t AResMask, int32_t AArgCount,
                             Variant* AArgs, Variant& AResult) {
  const TQOBRuntimeErrorType error =
      QOBProcedureCallError(*AProc, ABracketType, AResMask, AArgCount);
  // Script-level rules come first; QOBCallProcedure then repeats only the count check.
  if (error != retNoError) EQOBVMRuntime::RaiseError(error);
  QOBCallProcedure(AVM, AThread, AProc, AArgCount, AArgs, AResult);
}

}  // namespace qob
