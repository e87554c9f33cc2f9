/*
 * Implements the IDispatch side of host wrappers. A descriptor (wrapper class) builds its member
 * table once, and every wrapper object answers GetIDsOfNames, Invoke and the interpreter's direct
 * calls from that table. Invoke has Resolve decide from the id, flags and argument count whether
 * to perform, forward to a default member or refuse. Perform puts the caller's arguments into
 * source order and calls the virtual InvokeItem, and every exception becomes an HRESULT with
 * exception info. VarToWrapper recovers the wrapper behind a Variant through a private interface.
 */
#include "wrappers/wrapper.h"

#include <array>
#include <cstring>
#include <mutex>
#include <new>

#include "ole/dispatch_object.h"
#include "rtl/exceptions.h"

namespace qob {

namespace {

constexpr std::u16string_view kExceptionSource = u"QOB-Tresk wrappers.";

// Wrapper data is built under one lock; building a class's data builds its
// parent's first on the same thread, hence recursive.
std::recursive_mutex& WrapperDataLock() {
  // Never freed, so the lock stays usable during static destruction.
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

// The arguments in source order: bitwise copies of the caller's entries,
// which stay owned by the caller (references stay references).
class TArgBuffer {
 public:
  // DISPPARAMS stores arguments last to first: buffer entry i is rgvarg[ACount-1-i]. E.g. for a,
  // b, c the caller holds c, b, a and the buffer holds a, b, c. Copies are bitwise, so nothing is
  // released when the buffer goes away.
  TArgBuffer(const DISPPARAMS* AParams, int32_t ACount) noexcept {
    for (int32_t i = 0; i < ACount; ++i)
      std::memcpy(static_cast<void*>(data() + i), &AParams->rgvarg[ACount - 1 - i],
                  sizeof(Variant));
  }
  const Variant* data() const noexcept { return reinterpret_cast<const Variant*>(FRaw.data()); }

 private:
  Variant* data() noexcept { return reinterpret_cast<Variant*>(FRaw.data()); }
  // Raw storage, so no Variant is constructed or destroyed; it holds kQOBMaxWrapperArgs entries, a
  // limit that Perform checks before building one.
  alignas(Variant) std::array<unsigned char, sizeof(Variant) * kQOBMaxWrapperArgs> FRaw;
};

HRESULT ReportException(EXCEPINFO* AExcepInfo, const WideString& AMessage) {
  // The info is reset first, so only source, description and scode are set; DISP_E_EXCEPTION is
  // returned even when the caller passed no info block.
  if (AExcepInfo) {
    *AExcepInfo = EXCEPINFO();
    AExcepInfo->bstrSource = WideString(kExceptionSource);
    AExcepInfo->bstrDescription = AMessage;
    AExcepInfo->scode = E_FAIL;
  }
  return DISP_E_EXCEPTION;
}

// Nothing escapes Invoke: every exception becomes an HRESULT.
HRESULT HResultOfCurrentException(EXCEPINFO* AExcepInfo) noexcept {
  try {
    // Rethrows the exception in flight, so this may only be called from inside a catch handler.
    throw;
  } catch (const EVariantTypeCastError&) {
    // Caught first, so a cast error is reported as a type mismatch with no exception info.
    return DISP_E_TYPEMISMATCH;
  } catch (const Exception& e) {
    // The exception object goes to SetInvokeException together with the info block before its
    // message is reported.
    SetInvokeException(AExcepInfo, std::current_exception());
    return ReportException(AExcepInfo, e.Message());
  } catch (const std::bad_alloc&) {
    return ReportException(AExcepInfo, WideString(u"Out of memory"));
  } catch (const std::exception& e) {
    return ReportException(AExcepInfo, WideString::FromUtf8(e.what()));
  } catch (...) {
    return ReportException(AExcepInfo, WideString(u"Unknown exception in a host routine"));
  }
}

// Depth of nested ForwardToDefault calls on this thread.
thread_local int forwarding_depth = 0;

uint32_t ArgCount(const DISPPARAMS* AParams) noexcept {
  return AParams ? AParams->cArgs : 0;
}

// A member's answer goes to the caller's result, if it asked for one; it is
// dropped (released) only after the call otherwise.
void Store(Variant&& AValue, Variant* AResult) noexcept {
  // Without a result pointer the value is destroyed with the temporary, after the member has run.
  if (AResult) *AResult = std::move(AValue);
}

}  // namespace

bool TQOBWrapperClass::InheritsFrom(const TQOBWrapperClass* AAncestor) const noexcept {
  // Walks the parent chain from this class: a class inherits from itself, and a nil ancestor never
  // matches.
  for (const TQOBWrapperClass* c = this; c; c = c->FParent)
    if (c == AAncestor) return true;
  return false;
}

std::unique_ptr<TQOBDispWrapperData> TQOBWrapperClass::CreateWrapperData() const {
  return std::make_unique<TQOBDispWrapperData>(*this);
}

void TQOBWrapperClass::InitWrapperData(TQOBDispWrapperData&) const {}

TQOBDispWrapperData& TQOBWrapperClass::BuildWrapperData() const {
  std::lock_guard lock(WrapperDataLock());
  // Checked again under the lock, so only the first thread builds the data.
  if (TQOBDispWrapperData* data = FData.load(std::memory_order_relaxed)) return *data;
  std::unique_ptr<TQOBDispWrapperData> data = CreateWrapperData();
  // Filled before it is published, so the table is complete when FData is set.
  InitWrapperData(*data);
  // Kept for the life of the process, like the descriptor itself.
  FData.store(data.get(), std::memory_order_release);
  return *data.release();
}

TQOBInvokeItem& TQOBDispWrapperData::AddMethodItem(std::u16string_view AName,
                                                   TQOBInvokeProc AInvokeProc, int32_t AParamsCount,
                                                   TQOBDebugTypeFunc ADebugType,
                                                   bool AHasOptionalParams, bool AIsMeta,
                                                   bool AIsHidden) {
  // A method without a debug-type function gives no result.
  TQOBInvokeItemAttrs attrs = ADebugType ? 0u : uint32_t{iiaNoResult};
  if (AHasOptionalParams) attrs |= iiaOptParams;
  if (AIsMeta) attrs |= iiaMetaMember;
  if (AIsHidden) attrs |= iiaHidden;
  return FDispInfo.Add(AName, attrs, ADebugType, AParamsCount, DISPATCH_METHOD, AInvokeProc);
}

TQOBInvokeItem& TQOBDispWrapperData::AddConstructorItem(std::u16string_view AName,
                                                        TQOBInvokeProc AInvokeProc,
                                                        int32_t AParamsCount,
                                                        TQOBDebugTypeFunc ADebugType,
                                                        bool AHasOptionalParams, bool AIsHidden) {
  // Constructors are always class-level members, so metatype objects can reach them.
  TQOBInvokeItemAttrs attrs = iiaMetaMember | iiaConstructor;
  if (!ADebugType) attrs |= iiaNoResult;
  if (AHasOptionalParams) attrs |= iiaOptParams;
  if (AIsHidden) attrs |= iiaHidden;
  return FDispInfo.Add(AName, attrs, ADebugType, AParamsCount, DISPATCH_METHOD, AInvokeProc);
}

TQOBInvokeItem& TQOBDispWrapperData::AddPropertyItem(std::u16string_view AName,
                                                     TQOBInvokeProc AInvokeProc,
                                                     TQOBDebugTypeFunc ADebugType, bool AIsReadable,
                                                     bool AIsWritable, int32_t AParamsCount,
                                                     bool AIsMeta, bool AIsHidden,
                                                     bool AIsDefault) {
  TQOBInvokeItemAttrs attrs = 0;
  if (AIsMeta) attrs |= iiaMetaMember;
  if (AIsHidden) attrs |= iiaHidden;
  if (AIsDefault) attrs |= iiaDefaultProp;
  uint32_t flags = AIsReadable ? DISPATCH_PROPERTYGET : 0;
  if (AIsWritable) {
    flags |= DISPATCH_PROPERTYPUT;
    // A writable property of dispatch type also takes a reference put; ADebugType is called here,
    // so a writable property needs one.
    if (ADebugType() == varDispatch) flags |= DISPATCH_PROPERTYPUTREF;
  }
  return FDispInfo.Add(AName, attrs, ADebugType, AParamsCount, flags, AInvokeProc);
}

Variant TQOBDispWrapper::InvokeItem(const TQOBInvokeItem&, const Variant*, int32_t, bool) {
  return {};
}

Variant TQOBDispWrapper::ToVariant() {
  return Variant(static_cast<IDispatch*>(this));
}

bool TQOBDispWrapper::TryAddRef() noexcept {
  // Increments only while the count is above zero, so an object already being destroyed is never
  // revived; on failure compare_exchange_weak reloads count and the loop retries.
  uint32_t count = FRefCount.load(std::memory_order_relaxed);
  while (count != 0)
    if (FRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  return false;
}

HRESULT TQOBDispWrapper::QueryInterface(REFIID AIid, void** AObject) {
  if (!AObject) return E_POINTER;
  // First: the interpreter asks these at every member call; neither adds
  // a reference.
  if (AIid == IID_IQOBDirectInvoke) {
    *AObject = static_cast<IQOBDirectInvoke*>(this);
    return S_OK;
  }
  if (AIid == IID_IQOBNameScope) {
    *AObject = static_cast<IQOBNameScope*>(this);
    return S_OK;
  }
  if (AIid == IID_IUnknown || AIid == IID_IDispatch)
    *AObject = static_cast<IDispatch*>(this);
  else if (AIid == IID_IQOBDispWrapper)
    *AObject = static_cast<IQOBDispWrapper*>(this);
  else {
    *AObject = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t TQOBDispWrapper::AddRef() {
  return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t TQOBDispWrapper::Release() {
  const uint32_t left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The last Release deletes the wrapper; acq_rel orders every earlier use before the delete.
  if (left == 0) delete this;
  return left;
}

HRESULT TQOBDispWrapper::GetTypeInfoCount(uint32_t* ACount) {
  if (!ACount) return E_POINTER;
  *ACount = 1;
  return S_OK;
}

HRESULT TQOBDispWrapper::GetTypeInfo(uint32_t, LCID, ITypeInfo** AInfo) {
  if (!AInfo) return E_POINTER;
  try {
    *AInfo = ComPtr<ITypeInfo>(GetDispInfo().TypeInfo()).Detach();
    return S_OK;
  } catch (...) {
    *AInfo = nullptr;
    return E_FAIL;
  }
}

uint64_t TQOBDispWrapper::NameScope() const noexcept {
  try {
    return GetDispInfo().NameScope();
  } catch (...) {
    return 0;  // a table that cannot be built promises nothing
  }
}

HRESULT TQOBDispWrapper::GetIDsOfNames(REFIID, const char16_t** ANames, uint32_t ACount, LCID,
                                       DISPID* AIds) {
  if (ACount == 0) return S_OK;
  if (!ANames || !AIds) return E_INVALIDARG;
  int32_t id = -1;
  try {
    // Only the first name, the member, is looked up; a search that throws counts as not found.
    if (ANames[0]) id = GetDispInfo().FindName(ANames[0], false);
  } catch (...) {
    id = -1;
  }
  // Only a positive id is accepted. On success only AIds[0] is set; otherwise all ACount slots
  // receive DISPID_UNKNOWN.
  if (id > 0) {
    AIds[0] = id;
    return S_OK;
  }
  for (uint32_t i = 0; i < ACount; ++i) AIds[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

TQOBDispWrapper::TAccess TQOBDispWrapper::Resolve(DISPID ADispId, uint16_t AFlags,
                                                  int64_t AArgCount, bool AWantsResult,
                                                  const TQOBInvokeItem*& AItem,
                                                  HRESULT& ARefusal) const {
  const auto refuse = [&ARefusal](HRESULT AResult) {
    ARefusal = AResult;
    return TAccess::Refuse;
  };
  const TQOBAbstractDispInfo& info = GetDispInfo();
  // The unsigned compare also rejects negative ids, e.g. DISPID_UNKNOWN (-1) becomes 0xFFFFFFFF.
  if (static_cast<uint32_t>(ADispId) >= static_cast<uint32_t>(info.GetCount()))
    return refuse(DISP_E_MEMBERNOTFOUND);
  const TQOBInvokeItem& item = info.GetItem(ADispId);
  if (!Reachable(item)) return refuse(DISP_E_MEMBERNOTFOUND);
  AItem = &item;
  const int64_t n = AArgCount;
  // The case is chosen by the access kinds that both the caller asked for and the item supports,
  // in the low four flag bits; e.g. a get on a method-only item leaves 0 and falls to default.
  const uint32_t f = item.InvokeFlags & AFlags & 15u;
  // The caller wants a value, but the item's result mask is empty.
  const bool resultFromNothing = AWantsResult && item.ResMask == 0;
  // Either the exact count, or at least MinParamCount when parameters are optional.
  const bool takesCount = n == item.ParamCount || n >= item.MinParamCount;
  switch (f) {
    case DISPATCH_METHOD:
      if (resultFromNothing) return refuse(DISP_E_TYPEMISMATCH);
      if (!takesCount) return refuse(DISP_E_BADPARAMCOUNT);
      return TAccess::Perform;
    case DISPATCH_PROPERTYGET:
      if (resultFromNothing) return refuse(DISP_E_TYPEMISMATCH);
      if (takesCount) return TAccess::Perform;
      // A parameterless property read with arguments: the arguments go to the default member of
      // the value read.
      if (n > 0 && item.ParamCount == 0) return TAccess::ForwardToDefault;
      return refuse(DISP_E_BADPARAMCOUNT);
    case DISPATCH_PROPERTYPUT:
    case DISPATCH_PROPERTYPUTREF:
    case DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF:
      if (resultFromNothing) return refuse(DISP_E_TYPEMISMATCH);
      // A put carries the new value as one extra argument; e.g. a property with one parameter
      // takes two arguments.
      if (n == int64_t{item.ParamCount} + 1) return TAccess::Perform;
      // With no parameters of its own, the index arguments and the value go to the default member
      // of the value read.
      if (n >= 2 && item.ParamCount == 0) return TAccess::ForwardToDefault;
      return refuse(DISP_E_BADPARAMCOUNT);
    default:
      // obj.Items(3) := x through a read-only Items: the put goes to the
      // default member of the value read, as for a writable property.
      if ((AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) &&
          (item.InvokeFlags & DISPATCH_PROPERTYGET) && item.ParamCount == 0 && n >= 2)
        return TAccess::ForwardToDefault;
      // Id 0 on an item that supports no access at all counts as absent rather than as a mismatch.
      return refuse(ADispId == 0 && item.InvokeFlags == 0 ? DISP_E_MEMBERNOTFOUND
                                                          : DISP_E_TYPEMISMATCH);
  }
}

HRESULT TQOBDispWrapper::Invoke(DISPID ADispId, REFIID, LCID, uint16_t AFlags, DISPPARAMS* AParams,
                                Variant* AResult, EXCEPINFO* AExcepInfo, uint32_t* AArgErr) {
  try {
    const TQOBInvokeItem* item = nullptr;
    HRESULT refusal = S_OK;
    // Whether AResult is set tells Resolve if the caller wants a value.
    switch (Resolve(ADispId, AFlags, ArgCount(AParams), AResult != nullptr, item, refusal)) {
      case TAccess::Perform:
        return Perform(*item, AFlags, AParams, AResult);
      case TAccess::ForwardToDefault:
        return ForwardToDefault(*item, AFlags, AParams, AResult, AExcepInfo, AArgErr);
      case TAccess::Refuse:
        break;
    }
    return refusal;
  } catch (...) {
    // Whatever Resolve, InvokeItem or forwarding throws is converted here, so nothing leaves
    // Invoke.
    return HResultOfCurrentException(AExcepInfo);
  }
}

// Perform without the parameter block: the caller's arguments are in source
// order already. Puts decline, as their value travels as a named argument.
bool TQOBDispWrapper::DirectInvoke(DISPID ADispId, uint16_t AFlags, std::span<const Variant> AArgs,
                                   Variant* AResult) {
  if (AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) return false;
  // More arguments than the limit, like any outcome other than Perform, declines with false.
  if (AArgs.size() > static_cast<size_t>(kQOBMaxWrapperArgs)) return false;
  const auto n = static_cast<int32_t>(AArgs.size());
  const TQOBInvokeItem* item = nullptr;
  HRESULT refusal = S_OK;
  if (Resolve(ADispId, AFlags, n, AResult != nullptr, item, refusal) != TAccess::Perform)
    return false;
  // Always called as a get; unlike Invoke, exceptions from InvokeItem propagate to the caller.
  Store(InvokeItem(*item, n ? AArgs.data() : nullptr, n, true), AResult);
  return true;
}

HRESULT TQOBDispWrapper::ExceptionResult(EXCEPINFO& AInfo) noexcept {
  // For direct callers; like the helper it calls, it must run inside a catch handler.
  return HResultOfCurrentException(&AInfo);
}

HRESULT TQOBDispWrapper::Perform(const TQOBInvokeItem& AItem, uint16_t AFlags, DISPPARAMS* AParams,
                                 Variant* AResult) {
  const uint32_t n = ArgCount(AParams);
  // Beyond the buffer's capacity the call is refused before any argument is copied.
  if (n > static_cast<uint32_t>(kQOBMaxWrapperArgs)) return DISP_E_BADPARAMCOUNT;
  // A put or put-reference makes the call a set; every other access is a get.
  const bool isGet = (AFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) == 0;
  // The caller's entries run last to first; a single one is already in order.
  if (n <= 1) {
    Store(InvokeItem(AItem, n ? AParams->rgvarg : nullptr, static_cast<int32_t>(n), isGet),
          AResult);
  } else {
    const TArgBuffer args(AParams, static_cast<int32_t>(n));
    Store(InvokeItem(AItem, args.data(), static_cast<int32_t>(n), isGet), AResult);
  }
  return S_OK;
}

HRESULT TQOBDispWrapper::ForwardToDefault(const TQOBInvokeItem& AItem, uint16_t AFlags,
                                          DISPPARAMS* AParams, Variant* AResult,
                                          EXCEPINFO* AExcepInfo, uint32_t* AArgErr) {
  // A chain of default members could lead back here: bounded per thread.
  if (forwarding_depth >= kQOBMaxDefaultForwarding) return DISP_E_TYPEMISMATCH;
  // Reads the member as a get with no arguments, then sends the original flags and all arguments
  // to the default member (DISPID_VALUE) of the value read.
  const Variant value = InvokeItem(AItem, nullptr, 0, true);
  const Variant& object = value.Deref();
  if (object.Type() != varDispatch || !object.VDispatch) return DISP_E_TYPEMISMATCH;
  ComPtr<IDispatch> target(object.VDispatch);
  // Only the nested Invoke is counted; once the depth reaches kQOBMaxDefaultForwarding, a further
  // forward is a type mismatch.
  ++forwarding_depth;
  const HRESULT hr =
      target->Invoke(DISPID_VALUE, IID_NULL, 0, AFlags, AParams, AResult, AExcepInfo, AArgErr);
  --forwarding_depth;
  return hr;
}

TQOBDispWrapper* VarToWrapper(const Variant& V, bool AAllowNil) {
  const Variant& value = V.Deref();
  IDispatch* object = nullptr;
  // Accepts a dispatch value or a reference to one; Empty and Null mean nil, and any other type is
  // a value error.
  if (value.Type() == varDispatch)
    object = value.VDispatch;
  else if (value.Type() == (varByRef | varDispatch))
    object = *static_cast<IDispatch**>(value.VPointer);
  else if (!value.IsEmpty() && !value.IsNull())
    QOBRaiseValueError();
  if (!object) {
    if (AAllowNil) return nullptr;
    QOBRaiseValueError();
  }
  IQOBDispWrapper* wrapper = nullptr;
  // The private interface marks host wrappers; any other object is a value error.
  if (Failed(object->QueryInterface(IID_IQOBDispWrapper, reinterpret_cast<void**>(&wrapper))) ||
      !wrapper)
    QOBRaiseValueError();
  TQOBDispWrapper* result = wrapper->GetWrapper();
  // Drops the reference QueryInterface added, so the returned pointer holds no reference of its
  // own.
  wrapper->Release();  // the Variant keeps the object alive
  return result;
}

void QOBRaiseWrongArgCount(std::u16string_view AName) {
  throw EOleSysError(
      WideString(u"Wrong argument count. Method or property called: ") + WideString(AName),
      DISP_E_BADPARAMCOUNT);
}

void QOBRaiseValueError() {
  throw EVariantError();
}

}  // namespace qob
