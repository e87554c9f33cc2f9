// TScriptEngineBase: what every engine does the same way behind the engine
// interfaces: its site, its state, its named items, and reporting errors to
// the site. Engines add parsing, running and their script dispatch.
#pragma once

#include <mutex>
#include <vector>

#include "activescript/active_script.h"
#include "activescript/process_debug_manager.h"
#include "activescript/script_limits.h"
#include "ole/dispatch_object.h"

namespace qob {

class TScriptEngineBase : public ComObject<IActiveScript, IID_IActiveScript>,
                          public IActiveScriptParse,
                          public IActiveScriptDebug,
                          public IQOBScriptLimits {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return ComObject::QueryInterface(iid, object);
  }
  uint32_t AddRef() override { return ComObject::AddRef(); }
  uint32_t Release() override { return ComObject::Release(); }

  // IActiveScript
  HRESULT SetScriptSite(IActiveScriptSite* site) override;
  HRESULT GetScriptSite(REFIID iid, void** object) override;
  HRESULT SetScriptState(SCRIPTSTATE state) override;
  HRESULT GetScriptState(SCRIPTSTATE* state) override;
  HRESULT Close() override;
  HRESULT AddNamedItem(const char16_t* name, uint32_t flags) override;
  HRESULT GetScriptDispatch(const char16_t* itemName, IDispatch** dispatch) override;
  HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID* thread) override;
  HRESULT InterruptScriptThread(SCRIPTTHREADID thread, const EXCEPINFO* excepInfo,
                                uint32_t flags) override;
  // IActiveScriptParse
  HRESULT InitNew() override;
  HRESULT ParseScriptText(const char16_t* code, const char16_t* itemName, IUnknown* context,
                          const char16_t* delimiter, uint64_t sourceContext, uint32_t startingLine,
                          uint32_t flags, Variant* result, EXCEPINFO* excepInfo) override;
  // IQOBScriptLimits
  HRESULT SetLimits(const TQOBVMLimits& ALimits, std::function<void()> AOnTimeLimit) override;
  // IActiveScriptDebug
  IQOBEngineDebug* EngineDebug() override { return DoEngineDebug(); }
  HRESULT EnumCodeContextsOfPosition(uint64_t sourceContext, uint32_t charOffset, uint32_t numChars,
                                     IEnumDebugCodeContexts** contexts) override;

  struct TNamedItemEntry {
    WideString Name;
    uint32_t Flags;
  };

  // Tells the site of an error and answers SCRIPT_E_REPORTED.
  HRESULT ReportError(const EXCEPINFO& AInfo, uint64_t ASourceContext, uint32_t ALine,
                      int32_t ACharPos);

 protected:
  TScriptEngineBase() = default;
  void* FindInterface(REFIID iid) override;

  ComPtr<IActiveScriptSite> Site();
  // The object of a named item as the site gives it; null when it has none.
  ComPtr<IDispatch> ItemObject(const WideString& AName);
  std::vector<TNamedItemEntry> NamedItems();
  SCRIPTSTATE State();
  TQOBVMLimits Limits();
  // What hears of a call aborted by the time limit (may be empty).
  std::function<void()> OnTimeLimit();
  // The debug application the site debugs this engine in; null without one.
  ComPtr<TDebugApplication> DebugApplication();

  // What engines implement; exceptions become failing HRESULTs.
  virtual HRESULT DoParse(const WideString& ACode, uint64_t ASourceContext, uint32_t AStartingLine,
                          uint32_t AFlags, Variant* AResult) = 0;
  // Runs the global code parsed so far.
  virtual HRESULT DoStart() = 0;
  virtual void DoAddNamedItem(const TNamedItemEntry& AItem) = 0;
  virtual ComPtr<IDispatch> DoScriptDispatch() = 0;
  virtual void DoInterrupt() = 0;
  // Frees what the scripts built; the site and named items go afterwards.
  virtual void DoClose() = 0;
  // The limits have changed (before any code is parsed); AOnTimeLimit hears
  // of a call aborted for running too long.
  virtual void DoSetLimits(const TQOBVMLimits&, const std::function<void()>& /*AOnTimeLimit*/) {}
  virtual IQOBEngineDebug* DoEngineDebug() { return nullptr; }

 private:
  void SetState(SCRIPTSTATE AState);

  std::mutex FLock;  // the site, the state and the item list
  ComPtr<IActiveScriptSite> FSite;
  SCRIPTSTATE FState = SCRIPTSTATE_UNINITIALIZED;
  std::vector<TNamedItemEntry> FNamedItems;
  TQOBVMLimits FLimits;
  std::function<void()> FOnTimeLimit;
};

// The result of running engine work that may raise: S_OK, or the failure.
template <class TWork>
HRESULT EngineCall(TWork&& AWork) noexcept {
  try {
    return AWork();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace qob
