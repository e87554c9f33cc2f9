/*
 * Supplies DispatchObject's type-information answers and a per-thread slot through which an Invoke
 * hands its exception object to a caller in the same process. DispatchInvoke resolves a name,
 * reverses the arguments, marks a put's value as named, calls Invoke and turns failures into
 * EOleException.
 */
#include "ole/dispatch_object.h"

#include <utility>
#include <vector>

#include "ole/excep_info.h"
#include "rtl/exceptions.h"

namespace qob {

HRESULT DispatchObject::GetTypeInfoCount(uint32_t* count) {
  if (!count) return E_POINTER;
  *count = TypeInfo() ? 1 : 0;
  return S_OK;
}

// Only index 0 exists, and *info is nulled first so that every failure leaves it empty.
HRESULT DispatchObject::GetTypeInfo(uint32_t index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  ComPtr<ITypeInfo> typeInfo = TypeInfo();
  if (!typeInfo) return E_NOTIMPL;
  *info = typeInfo.Detach();
  return S_OK;
}

namespace {

struct TInvokeException {
  const EXCEPINFO* Info = nullptr;
  std::exception_ptr Object;
};
// One slot per thread: a second SetInvokeException before a take overwrites the first.
thread_local TInvokeException invoke_exception;

}  // namespace

void SetInvokeException(const EXCEPINFO* AInfo, std::exception_ptr AException) noexcept {
  invoke_exception.Info = AInfo;
  invoke_exception.Object = std::move(AException);
}

std::exception_ptr TakeInvokeException(const EXCEPINFO& AInfo) noexcept {
  // The slot is emptied whatever the outcome, so a stale object cannot be taken by a later,
  // unrelated call.
  TInvokeException left = std::exchange(invoke_exception, TInvokeException());
  if (left.Info != &AInfo || !left.Object) return nullptr;
  try {
    std::rethrow_exception(left.Object);
  } catch (const Exception& e) {
    // Rethrowing lets the message be compared; objects not derived from Exception, or with another
    // message, give nothing.
    if (e.Message() == AInfo.bstrDescription) return left.Object;
  } catch (...) {
  }
  return nullptr;
}

Variant DispatchInvoke(IDispatch* object, std::u16string_view name, uint16_t flags,
                       std::span<const Variant> args) {
  if (!object) throw EOleException(WideString(), E_POINTER);
  // GetIDsOfNames wants a zero-terminated name.
  const WideString memberName(name);
  const char16_t* names[] = {memberName.c_str()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
  if (Failed(hr)) throw EOleException(WideString(), hr);

  // OLE Automation passes arguments last-first.
  std::vector<Variant> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params;
  // For args (a, b, c), rgvarg holds c, b, a.
  params.rgvarg = reversed.data();
  params.cArgs = static_cast<uint32_t>(reversed.size());
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    // The value put is the named argument: a put without one is malformed.
    if (reversed.empty()) throw EOleException(WideString(), DISP_E_BADPARAMCOUNT);
    // putId lives until Invoke returns, so this pointer stays valid for the whole call.
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }

  Variant result;
  EXCEPINFO excepInfo;
  uint32_t argErr = 0;
  hr = object->Invoke(id, IID_NULL, 0, flags, &params, &result, &excepInfo, &argErr);
  if (hr == DISP_E_EXCEPTION) RaiseOleException(excepInfo, hr);
  if (Failed(hr)) throw EOleException(WideString(), hr);
  return result;
}

Variant DispatchGetProperty(IDispatch* object, std::u16string_view name) {
  return DispatchInvoke(object, name, DISPATCH_PROPERTYGET);
}

}  // namespace qob
