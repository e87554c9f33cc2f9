/*
 * Serves as the engine's site: it answers the engine's questions about named items, locale, window
 * and debug application, and passes each error the engine reports to the shared error holder. The
 * runner or code object picks that error up after its call returns. Named items resolve to the
 * control's object items, its named values holder and the condition converter, each handed back as
 * IDispatch. Notifications about state changes and about entering and leaving scripts are accepted
 * and ignored.
 */
#include "host/ax_site.h"

#include "host/script_control.h"
#include "rtl/unicode.h"

namespace qob {

namespace {

// The user's default locale: conversions follow the process's regional settings.
constexpr LCID kUserDefaultLocale = 0x0400;

}  // namespace

TAXSite::TAXSite(TQOBScriptControl* AControl, TAXScriptErrorHolder* AErrorHolder)
    : FControl(AControl), FErrorHolder(AErrorHolder), FCondCvtr(new TAXConditionConverter()) {}

HRESULT TAXSite::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // IUnknown yields the IActiveScriptSite pointer, so identity queries always give the same
  // pointer.
  if (iid == IID_IUnknown || iid == IID_IActiveScriptSite)
    *object = static_cast<IActiveScriptSite*>(this);
  else if (iid == IID_IActiveScriptSiteWindow)
    *object = static_cast<IActiveScriptSiteWindow*>(this);
  else if (iid == IID_IActiveScriptSiteDebug)
    *object = static_cast<IActiveScriptSiteDebug*>(this);
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Each successful query adds a reference for the caller.
  AddRef();
  return S_OK;
}

uint32_t TAXSite::Release() {
  const uint32_t left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The site deletes itself when its last reference is released.
  if (left == 0) delete this;
  return left;
}

HRESULT TAXSite::GetLCID(LCID* lcid) {
  if (!lcid) return E_POINTER;
  *lcid = kUserDefaultLocale;
  return S_OK;
}

HRESULT TAXSite::GetItemInfo(const char16_t* name, uint32_t returnMask, IUnknown** item,
                             ITypeInfo** typeInfo) {
  try {
    // Both outputs are cleared first, so every failure leaves them null.
    if (typeInfo) *typeInfo = nullptr;
    if (item) *item = nullptr;
    // Type information is never offered; asking for it fails even when the object is asked for as
    // well.
    if (returnMask & SCRIPTINFO_ITYPEINFO) return E_NOTIMPL;
    if (!(returnMask & SCRIPTINFO_IUNKNOWN) || !item || !name) return E_INVALIDARG;
    // Names are upper-cased before the lookup and the comparisons below.
    const WideString key = UpperCase(name);
    IUnknown* found = nullptr;
    if (const TNamedItem* named = FControl->NamedItems().Find(key.view());
        named && named->Kind == nikObject) {
      const Variant& value = named->Value.Deref();
      if (value.VType == varDispatch) found = value.VDispatch;
    } else if (key.view() == kNamedValuesHolderName) {
      found = FControl->NamedValuesHolder();
    } else if (key.view() == kAXConditionConverterName) {
      found = static_cast<IDispatch*>(FCondCvtr.get());
    }
    // A name that matches nothing returns TYPE_E_ELEMENTNOTFOUND.
    if (!found) return TYPE_E_ELEMENTNOTFOUND;
    // Engines call members through IDispatch.
    return found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TAXSite::GetDocVersionString(WideString*) {
  return E_NOTIMPL;
}

HRESULT TAXSite::OnScriptTerminate(const Variant*, const EXCEPINFO*) {
  return S_OK;
}

HRESULT TAXSite::OnStateChange(SCRIPTSTATE) {
  return S_OK;
}

HRESULT TAXSite::OnScriptError(IActiveScriptError* error) {
  try {
    // The error is held for the reporting thread until the caller on that thread takes it after
    // its engine call.
    FErrorHolder->SetError(error);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TAXSite::OnEnterScript() {
  return S_OK;
}

HRESULT TAXSite::OnLeaveScript() {
  return S_OK;
}

HRESULT TAXSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  // No windows here: message boxes go through the user-interface hook.
  *window = nullptr;
  return S_OK;
}

HRESULT TAXSite::EnableModeless(bool) {
  return S_OK;
}

HRESULT TAXSite::GetDocumentContextFromPosition(uint64_t, uint32_t, uint32_t,
                                                IDebugDocumentContext** context) {
  if (context) *context = nullptr;
  return E_NOTIMPL;
}

HRESULT TAXSite::GetApplication(IDebugApplication** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  // Without a debug application, the engine is told that debugging is not offered.
  if (!FApplication) return E_NOTIMPL;
  FApplication->AddRef();
  *application = FApplication.get();
  return S_OK;
}

HRESULT TAXSite::GetRootApplicationNode(IDebugApplicationNode** node) {
  if (node) *node = nullptr;
  return E_NOTIMPL;
}

HRESULT TAXSite::OnScriptErrorDebug(IActiveScriptErrorDebug*, bool* enterDebugger,
                                    bool* callOnScriptErrorWhenContinuing) {
  // The debugger is never entered on an error, and the engine is asked to call OnScriptError too,
  // so the error still reaches the holder.
  if (enterDebugger) *enterDebugger = false;
  if (callOnScriptErrorWhenContinuing) *callOnScriptErrorWhenContinuing = true;
  return S_OK;
}

}  // namespace qob
