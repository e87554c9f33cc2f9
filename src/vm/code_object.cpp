/*
 * Exposes one machine's module globals by dispatch id, both to hosts through IDispatch and
 * directly to another module's interpreter. The constructor records which name each id stood for,
 * and GlobalOf checks that record against the machine's current table on every call, so a stale id
 * fails instead of reaching another global. Every call enters the machine through TQOBVMEntry by
 * the stored id. Invoke turns each thrown exception into an HRESULT with EXCEPINFO, while the
 * direct methods let errors propagate. Lifetime follows the atomic reference count, which starts
 * at zero.
 */
#include "vm/code_object.h"

#include <new>

#include "compiler/name_table.h"
#include "ole/excep_info.h"
#include "vm/interpreter.h"
#include "vm/virt_machine.h"
#include "vm/vm_invoke.h"

namespace qob {

TQOBCodeObject::TQOBCodeObject(TQOBVirtMachine& AVM) : FId(AVM.Id()) {
  const auto count = static_cast<size_t>(AVM.FDispIdsCount);
  FNamesByDispId.reserve(count);
  // Index 0 holds kQOBNoName so that a vector index equals a dispatch id; with FDispIdsCount 4 the
  // ids 1, 2 and 3 are recorded.
  FNamesByDispId.push_back(kQOBNoName);
  for (size_t dispId = 1; dispId < count; ++dispId) {
    const TQOBNameId name = AVM.FScriptGlobalsByDispId[dispId]->FName;
    FNamesByDispId.push_back(name);
    // emplace keeps the first id if two ids carry the same name.
    FIdsByName.emplace(name, static_cast<int32_t>(dispId));
  }
}

TQOBCodeObject* TQOBCodeObject::FromDispatch(IDispatch* AObj) noexcept {
  void* self = nullptr;
  // The IID_QOBCodeObject answer adds no reference, so the returned pointer borrows AObj's
  // reference and must not be released.
  if (AObj->QueryInterface(IID_QOBCodeObject, &self) != S_OK) return nullptr;
  return static_cast<TQOBCodeObject*>(self);
}

// ------------------------------------------------------------ direct side

bool TQOBCodeObject::GetIdOfName(TQOBNameId ANameIndex, int32_t& ADispId) const {
  auto found = FIdsByName.find(ANameIndex);
  if (found == FIdsByName.end()) return false;
  ADispId = found->second;
  return true;
}

// The global behind a dispatch id, checked against the module the machine
// holds now: after Close and a new Initialize an id answers only while it
// still names the same global, never one that took its number.
TQOBDispIdObject* TQOBCodeObject::GlobalOf(TQOBVirtMachine& AVM, int32_t ADispId) const noexcept {
  // The last bound matters when the machine's current module has fewer globals than the one
  // recorded here.
  if (ADispId < 1 || static_cast<size_t>(ADispId) >= FNamesByDispId.size() ||
      ADispId >= AVM.FDispIdsCount)
    return nullptr;
  TQOBDispIdObject* object = AVM.FScriptGlobalsByDispId[static_cast<size_t>(ADispId)];
  return object->FName == FNamesByDispId[static_cast<size_t>(ADispId)] ? object : nullptr;
}

void TQOBCodeObject::InvokeMember(TQOBThread& AThread, int32_t DispID, TQOBBracketType ABracketType,
                                  uint32_t AResMask, int32_t AArgCount, Variant* AArgs,
                                  Variant& AResult) {
  (void)AThread;  // the calling thread; its record for the target is found through the entry
  TQOBVMEntry entry(FId);
  TQOBVirtMachine& vm = entry.VM();
  TQOBDispIdObject* object = GlobalOf(vm, DispID);
  if (!object) EQOBVMRuntime::RaiseError(retInvalidDispId);
  // Variables and constants answer with their dereferenced value, or with QOBApplyArgs on it when
  // round or block brackets carry arguments; other bracket kinds are type mismatches.
  switch (object->FGlobalObjType) {
    case gtVar:
    case gtConst: {
      Variant& value = static_cast<TQOBGlobalValuedObject*>(object)->Value.Deref();
      if (ABracketType == bkNon) {
        AResult = value;
      } else if (ABracketType == bkVbRound || ABracketType == bkBlock) {
        QOBApplyArgs(value, AArgCount, AArgs, AResult);
      } else {
        EQOBVMRuntime::RaiseError(retTypeMismatch);
      }
      return;
    }
    case gtProcedure:
      QOBCallProcedureChecked(vm, entry.Thread(), static_cast<TQOBProcObject*>(object),
                              ABracketType, AResMask, AArgCount, AArgs, AResult);
      return;
    default:
      EQOBVMRuntime::RaiseError(retTypeMismatch);
  }
}

void TQOBCodeObject::InvokePropPut(TQOBThread& AThread, int32_t DispID,
                                   TQOBBracketType ABracketType, int32_t AArgCount, Variant* AArgs,
                                   const Variant& AValue, bool AIsWriteBack) {
  (void)AThread;
  TQOBVMEntry entry(FId);
  TQOBVirtMachine& vm = entry.VM();
  TQOBDispIdObject* object = GlobalOf(vm, DispID);
  if (!object) EQOBVMRuntime::RaiseError(retInvalidDispId);
  if (object->FGlobalObjType != gtVar) {
    if (AIsWriteBack) return;
    EQOBVMRuntime::RaiseError(retCannotAssign);
  }
  Variant& value = static_cast<TQOBVarObject*>(object)->Value;
  if (ABracketType == bkNon) {
    // A reference in AValue is stored as the value it points to, not as the reference.
    value = AValue.Deref();
  } else if (ABracketType == bkVbRound || ABracketType == bkBlock) {
    QOBIndexedAssign(value.Deref(), AArgCount, AArgs, AValue.Deref());
  } else {
    EQOBVMRuntime::RaiseError(retCannotAssign);
  }
}

// -------------------------------------------------------------- IDispatch

HRESULT TQOBCodeObject::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Unlike the IUnknown and IDispatch answers below, this one does no AddRef.
  if (iid == IID_QOBCodeObject) {
    *object = this;
    return S_OK;
  }
  if (iid == IID_IUnknown || iid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

uint32_t TQOBCodeObject::AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t TQOBCodeObject::Release() {
  // acq_rel on the decrement makes every earlier write visible to the thread that reaches zero and
  // deletes.
  const uint32_t left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT TQOBCodeObject::GetTypeInfoCount(uint32_t* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}

HRESULT TQOBCodeObject::GetTypeInfo(uint32_t /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TQOBCodeObject::GetIDsOfNames(REFIID /*iid*/, const char16_t** names, uint32_t count,
                                      LCID /*lcid*/, DISPID* ids) {
  if (!names || !ids || count == 0 || !names[0]) return E_INVALIDARG;
  // Only the first name is resolved: the module has no named arguments.
  for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const TQOBNameId name = QOBNameTable().GetNameIndex(names[0], false);
  int32_t dispId;
  if (name == kQOBNoName || !GetIdOfName(name, dispId)) return DISP_E_UNKNOWNNAME;
  ids[0] = dispId;
  return S_OK;
}

HRESULT TQOBCodeObject::Invoke(DISPID id, REFIID /*iid*/, LCID /*lcid*/, uint16_t flags,
                               DISPPARAMS* params, Variant* result, EXCEPINFO* excepInfo,
                               uint32_t* /*argErr*/) {
  // Fills EXCEPINFO, when given, with this module's source, the message and E_FAIL, and always
  // returns DISP_E_EXCEPTION.
  auto fail = [excepInfo](const WideString& AMessage) {
    if (excepInfo) {
      *excepInfo = EXCEPINFO();
      excepInfo->bstrSource = WideString(kQOBCodeObjectSource);
      excepInfo->bstrDescription = AMessage;
      excepInfo->scode = E_FAIL;
    }
    return DISP_E_EXCEPTION;
  };
  try {
    TQOBVMEntry entry(FId);
    // The entry stays alive for the whole call; anything thrown inside passes its destructor on
    // the way to the handlers below.
    return InvokeEntered(entry.VM(), entry.Thread(), id, flags, params, result);
  } catch (const Exception& e) {
    // A conversion of the caller's values is the caller's type mismatch; a
    // type error the script raised keeps its message and place.
    if (e.Is<EVariantTypeCastError>() && !e.SourceInfo()) return DISP_E_TYPEMISMATCH;
    const HRESULT result = fail(e.Message());
    // The caller's own error shows where this one was raised, through which scripts.
    if (excepInfo) KeepSourceInfo(e, *excepInfo);
    return result;
  } catch (const std::bad_alloc&) {
    return fail(EOutOfMemory().Message());
  } catch (const std::exception& e) {
    return fail(WideString::FromUtf8(e.what()));
  } catch (...) {
    return fail(WideString(u"Unknown exception"));
  }
}

HRESULT TQOBCodeObject::InvokeEntered(TQOBVirtMachine& AVM, TQOBThread& AThread, DISPID id,
                                      uint16_t flags, DISPPARAMS* params, Variant* result) {
  TQOBDispIdObject* object = GlobalOf(AVM, id);
  if (!object) return DISP_E_MEMBERNOTFOUND;
  const int32_t argCount = params ? static_cast<int32_t>(params->cArgs) : 0;
  // Asking for a result from a global with an empty result mask fails before any flag is examined.
  if (result && object->FResMask == 0) return DISP_E_TYPEMISMATCH;
  // The action is what both the global allows and the caller asks for, within the low four flag
  // bits. A global allowing get and put (2|4) called with method and get (1|2) yields 2, a
  // property get; one allowing method and get called with both yields 3 and falls to the default.
  switch (object->FInvokeFlags & flags & 0xF) {
    case DISPATCH_METHOD: {
      auto* proc = static_cast<TQOBProcObject*>(object);
      if (argCount != proc->FParamCount) return DISP_E_BADPARAMCOUNT;
      // The host's arguments arrive last-first; the procedure gets its own
      // slots, first argument first, and the last slot for the result.
      TQOBPoolSlots slots(AThread, argCount + 1);
      // With argCount 3, rgvarg[2] goes to slot 0 and rgvarg[0] to slot 2, and slot 3 receives the
      // result.
      for (int32_t i = 0; i < argCount; ++i) slots[i] = params->rgvarg[argCount - 1 - i];
      QOBCallProcedure(AVM, AThread, proc, argCount, slots.data(), slots[argCount]);
      if (result) *result = std::move(slots[argCount]);
      return S_OK;
    }
    case DISPATCH_PROPERTYGET:
      if (argCount != 0) return DISP_E_BADPARAMCOUNT;
      if (result) *result = static_cast<TQOBGlobalValuedObject*>(object)->Value.Deref();
      return S_OK;
    case DISPATCH_PROPERTYPUT:
    case DISPATCH_PROPERTYPUTREF:
    case DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF:
      if (argCount != 1) return DISP_E_BADPARAMCOUNT;
      // Whether a put is accepted rests on FInvokeFlags alone; the value is stored dereferenced.
      static_cast<TQOBGlobalValuedObject*>(object)->Value = params->rgvarg[0].Deref();
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace qob
