/*
 * Stands between callers and the engine's script dispatch: type and name calls are passed straight
 * on, and Invoke runs each call inside a TScope of the shared error holder. An error the engine
 * reported during the call replaces the call's result with DISP_E_EXCEPTION and exception
 * information built from that error. C++ exceptions thrown here are turned into HRESULTs.
 */
#include "host/ax_code_object.h"

namespace qob {

namespace {

// The source named in exception information when the engine gave none.
constexpr std::u16string_view kCodeObjectSource = u"QOB script";

}  // namespace

HRESULT TAXCodeObject::GetTypeInfoCount(uint32_t* count) {
  return FOrigin->GetTypeInfoCount(count);
}

HRESULT TAXCodeObject::GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) {
  return FOrigin->GetTypeInfo(index, lcid, info);
}

HRESULT TAXCodeObject::GetIDsOfNames(REFIID iid, const char16_t** names, uint32_t count, LCID lcid,
                                     DISPID* ids) {
  return FOrigin->GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT TAXCodeObject::Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                              Variant* result, EXCEPINFO* excepInfo, uint32_t* argErr) {
  try {
    TAXScriptErrorHolder::TScope scope(*FErrorHolder);
    EXCEPINFO own;
    // A caller may pass no exception information; a local one lets the engine and the code below
    // fill it anyway.
    EXCEPINFO* info = excepInfo ? excepInfo : &own;
    HRESULT hr = FOrigin->Invoke(id, iid, lcid, flags, params, result, info, argErr);
    WideString message;
    HRESULT code = DISP_E_EXCEPTION;
    // A held engine error wins over whatever Invoke returned, success included; its message
    // carries the source suffix when the holder adds source info.
    if (FErrorHolder->FormatScriptError(message, &code)) {
      *info = EXCEPINFO();
      info->bstrDescription = message;
      info->bstrSource = WideString(kCodeObjectSource);
      info->scode = code;
      return DISP_E_EXCEPTION;
    }
    if (hr == DISP_E_EXCEPTION) {
      // The status code is set through ExcepInfoCode, and a missing source is named
      // kCodeObjectSource.
      info->scode = ExcepInfoCode(*info);
      if (info->bstrSource.empty()) info->bstrSource = WideString(kCodeObjectSource);
    }
    return hr;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace qob
