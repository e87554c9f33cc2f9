// TAXSite: what an engine may ask of the runner that hosts it: the objects
// behind its named items, and where to report errors.
#pragma once

#include "activescript/active_script.h"
#include "host/ax_condition_converter.h"
#include "host/ax_error_holder.h"

namespace qob {

class TQOBScriptControl;

class TAXSite final : public IActiveScriptSite,
                      public IActiveScriptSiteWindow,
                      public IActiveScriptSiteDebug {
 public:
  // The control is not counted: the runner that owns the site closes its
  // engine, and with it every use of the site, before the control goes.
  TAXSite(TQOBScriptControl* AControl, TAXScriptErrorHolder* AErrorHolder);
  TAXSite(const TAXSite&) = delete;
  TAXSite& operator=(const TAXSite&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() override;

  // IActiveScriptSite
  HRESULT GetLCID(LCID* lcid) override;
  HRESULT GetItemInfo(const char16_t* name, uint32_t returnMask, IUnknown** item,
                      ITypeInfo** typeInfo) override;
  HRESULT GetDocVersionString(WideString* version) override;
  HRESULT OnScriptTerminate(const Variant* result, const EXCEPINFO* excepInfo) override;
  HRESULT OnStateChange(SCRIPTSTATE state) override;
  HRESULT OnScriptError(IActiveScriptError* error) override;
  HRESULT OnEnterScript() override;
  HRESULT OnLeaveScript() override;
  // IActiveScriptSiteWindow
  HRESULT GetWindow(HWND* window) override;
  HRESULT EnableModeless(bool enable) override;
  // IActiveScriptSiteDebug: the debug application while a debugger debugs the control.
  HRESULT GetDocumentContextFromPosition(uint64_t sourceContext, uint32_t charOffset,
                                         uint32_t numChars,
                                         IDebugDocumentContext** context) override;
  HRESULT GetApplication(IDebugApplication** application) override;
  HRESULT GetRootApplicationNode(IDebugApplicationNode** node) override;
  HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, bool* enterDebugger,
                             bool* callOnScriptErrorWhenContinuing) override;

  // The application the engine debugs in (before the engine gets the site).
  void SetDebugApplication(IDebugApplication* AApplication) {
    FApplication = ComPtr<IDebugApplication>(AApplication);
  }

 private:
  ~TAXSite() = default;

  std::atomic<uint32_t> FRefCount{0};
  TQOBScriptControl* FControl;
  ComPtr<TAXScriptErrorHolder> FErrorHolder;
  ComPtr<TAXConditionConverter> FCondCvtr;
  ComPtr<IDebugApplication> FApplication;
};

}  // namespace qob
