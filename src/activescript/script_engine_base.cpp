/*
 * Implements the engine-interface behaviour that every engine shares: the site, the script state,
 * named items, limits, error reporting, and mapping source positions to debug code contexts. The
 * shared fields sit under FLock, and the accessors hand out copies taken under it, so no call into
 * the site or into an engine hook ever runs with the lock held. Engine-specific work goes through
 * the Do* hooks wrapped in EngineCall, which turns raised exceptions into E_OUTOFMEMORY or E_FAIL.
 * InitNew must move the engine out of the uninitialized state before parsing or starting is
 * accepted, and Close leaves it closed without a site.
 */
#include "activescript/script_engine_base.h"

#include <thread>

#include "activescript/debug_document.h"
#include "activescript/script_error.h"

namespace qob {

// The engine's extra interfaces are reached by casting this; any other IID, including
// IActiveScript, is left to ComObject.
void* TScriptEngineBase::FindInterface(REFIID iid) {
  if (iid == IID_IActiveScriptParse) return static_cast<IActiveScriptParse*>(this);
  if (iid == IID_IQOBScriptLimits) return static_cast<IQOBScriptLimits*>(this);
  if (iid == IID_IActiveScriptDebug) return static_cast<IActiveScriptDebug*>(this);
  return ComObject::FindInterface(iid);
}

// Answers at most one context, the first line in the range on which a statement starts.
HRESULT TScriptEngineBase::EnumCodeContextsOfPosition(uint64_t, uint32_t charOffset,
                                                      uint32_t numChars,
                                                      IEnumDebugCodeContexts** contexts) {
  if (!contexts) return E_POINTER;
  IQOBEngineDebug* debug = DoEngineDebug();
  ComPtr<TDebugApplication> app = DebugApplication();
  ComPtr<IDebugDocumentText> document = app && debug ? app->DocumentOf(debug) : nullptr;
  if (!document) return E_UNEXPECTED;
  // The statements are known by the lines they start on: the first line of
  // the range with one holds the range's first statement.
  std::vector<ComPtr<IDebugCodeContext>> found;
  uint32_t first = 0, last = 0;
  // If the start offset lies on no line, an empty enumerator is still returned with S_OK.
  if (Succeeded(document->GetLineOfPosition(charOffset, &first, nullptr))) {
    // A zero-length range, or an end the document cannot place, stretches the search to the last
    // line: with 10 lines, last becomes 9, and an empty document gives 0.
    if (numChars == 0 ||
        Failed(document->GetLineOfPosition(charOffset + numChars - 1, &last, nullptr))) {
      uint32_t lines = 0;
      document->GetSize(&lines, nullptr);
      last = lines > 0 ? lines - 1 : 0;
    }
    for (uint32_t line = first; line <= last && found.empty(); ++line) {
      const auto at = static_cast<int32_t>(line);
      if (!debug->StatementStartsOn(at)) continue;
      found.push_back(ComPtr<IDebugCodeContext>(new TDebugCodeContext(
          app.get(), debug, TDebugCodeContext::LineContext(document, at), at)));
    }
  }
  *contexts = ComPtr<IEnumDebugCodeContexts>(new TEnumDebugCodeContexts(std::move(found))).Detach();
  return S_OK;
}

// Each accessor copies under FLock, so callers get a snapshot and never hold the lock while they
// call out.
ComPtr<IActiveScriptSite> TScriptEngineBase::Site() {
  std::lock_guard lock(FLock);
  return FSite;
}

SCRIPTSTATE TScriptEngineBase::State() {
  std::lock_guard lock(FLock);
  return FState;
}

TQOBVMLimits TScriptEngineBase::Limits() {
  std::lock_guard lock(FLock);
  return FLimits;
}

std::function<void()> TScriptEngineBase::OnTimeLimit() {
  std::lock_guard lock(FLock);
  return FOnTimeLimit;
}

// The values are stored before the hook runs, so Limits() and OnTimeLimit() report them even when
// DoSetLimits raises.
HRESULT TScriptEngineBase::SetLimits(const TQOBVMLimits& ALimits,
                                     std::function<void()> AOnTimeLimit) {
  {
    std::lock_guard lock(FLock);
    FLimits = ALimits;
    FOnTimeLimit = AOnTimeLimit;
  }
  return EngineCall([&] {
    DoSetLimits(ALimits, AOnTimeLimit);
    return S_OK;
  });
}

// The site hears of the change only after the lock is released, so OnStateChange may call back
// into GetScriptState without blocking on the non-recursive mutex.
void TScriptEngineBase::SetState(SCRIPTSTATE AState) {
  ComPtr<IActiveScriptSite> site;
  {
    std::lock_guard lock(FLock);
    FState = AState;
    site = FSite;
  }
  if (site) site->OnStateChange(AState);
}

std::vector<TScriptEngineBase::TNamedItemEntry> TScriptEngineBase::NamedItems() {
  std::lock_guard lock(FLock);
  return FNamedItems;
}

// Null when there is no site, when the site lacks IActiveScriptSiteDebug, when GetApplication
// fails or gives null, or when the application is not a TDebugApplication.
ComPtr<TDebugApplication> TScriptEngineBase::DebugApplication() {
  ComPtr<IActiveScriptSite> site = Site();
  if (!site) return nullptr;
  ComPtr<IActiveScriptSiteDebug> siteDebug =
      ComPtr<IUnknown>(site.get()).As<IActiveScriptSiteDebug>(IID_IActiveScriptSiteDebug);
  if (!siteDebug) return nullptr;
  ComPtr<IDebugApplication> application;
  if (Failed(siteDebug->GetApplication(application.put())) || !application) return nullptr;
  // Only this process's own applications carry engines.
  return ComPtr<IUnknown>(application.get()).As<TDebugApplication>(IID_IDebugApplication);
}

// The item is asked for as IUnknown and then queried for IDispatch; either failure gives null.
ComPtr<IDispatch> TScriptEngineBase::ItemObject(const WideString& AName) {
  ComPtr<IActiveScriptSite> site = Site();
  if (!site) return nullptr;
  ComPtr<IUnknown> item;
  if (Failed(site->GetItemInfo(AName.c_str(), SCRIPTINFO_IUNKNOWN, item.put(), nullptr)) || !item)
    return nullptr;
  return item.As<IDispatch>(IID_IDispatch);
}

// Always answers SCRIPT_E_REPORTED, even when there is no site to tell.
HRESULT TScriptEngineBase::ReportError(const EXCEPINFO& AInfo, uint64_t ASourceContext,
                                       uint32_t ALine, int32_t ACharPos) {
  if (ComPtr<IActiveScriptSite> site = Site()) {
    ComPtr<IActiveScriptError> error(
        new TActiveScriptError(AInfo, ASourceContext, ALine, ACharPos));
    site->OnScriptError(error.get());
  }
  return SCRIPT_E_REPORTED;
}

// A site is set once; later calls fail with E_UNEXPECTED until Close clears FSite.
HRESULT TScriptEngineBase::SetScriptSite(IActiveScriptSite* site) {
  if (!site) return E_POINTER;
  std::lock_guard lock(FLock);
  if (FSite) return E_UNEXPECTED;
  FSite = ComPtr<IActiveScriptSite>(site);
  return S_OK;
}

// Without a site, the answer is S_FALSE and the out pointer is null.
HRESULT TScriptEngineBase::GetScriptSite(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ComPtr<IActiveScriptSite> site = Site();
  if (!site) return S_FALSE;
  return site->QueryInterface(iid, object);
}

// The state is set, and the site told, before DoStart runs the global code. A closed or
// uninitialized engine refuses to start, and one already started or connected answers S_FALSE.
HRESULT TScriptEngineBase::SetScriptState(SCRIPTSTATE state) {
  switch (state) {
    case SCRIPTSTATE_STARTED:
    case SCRIPTSTATE_CONNECTED: {
      const SCRIPTSTATE current = State();
      if (current == SCRIPTSTATE_CLOSED || current == SCRIPTSTATE_UNINITIALIZED)
        return E_UNEXPECTED;
      if (current == SCRIPTSTATE_STARTED || current == SCRIPTSTATE_CONNECTED) return S_FALSE;
      SetState(state);
      return EngineCall([&] { return DoStart(); });
    }
    case SCRIPTSTATE_CLOSED:
      return Close();
    case SCRIPTSTATE_INITIALIZED:
      // Going back to initialized is accepted only as a no-op.
      return State() == SCRIPTSTATE_INITIALIZED ? S_FALSE : E_NOTIMPL;
    default:
      return E_NOTIMPL;
  }
}

HRESULT TScriptEngineBase::GetScriptState(SCRIPTSTATE* state) {
  if (!state) return E_POINTER;
  *state = State();
  return S_OK;
}

// DoClose runs first, while the site and named items still exist; the state becomes closed
// whatever DoClose returns.
HRESULT TScriptEngineBase::Close() {
  HRESULT hr = EngineCall([&] {
    DoClose();
    return S_OK;
  });
  ComPtr<IActiveScriptSite> site;
  {
    std::lock_guard lock(FLock);
    FNamedItems.clear();
    FState = SCRIPTSTATE_CLOSED;
    // The site is moved into a local, so it is released after the lock is let go.
    site = std::move(FSite);
  }
  return hr;
}

// The closed check and the append share one lock; DoAddNamedItem runs outside it, so the engine
// may call NamedItems or Site.
HRESULT TScriptEngineBase::AddNamedItem(const char16_t* name, uint32_t flags) {
  if (!name) return E_POINTER;
  return EngineCall([&] {
    TNamedItemEntry entry{WideString(name), flags};
    {
      std::lock_guard lock(FLock);
      if (FState == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
      FNamedItems.push_back(entry);
    }
    DoAddNamedItem(entry);
    return S_OK;
  });
}

HRESULT TScriptEngineBase::GetScriptDispatch(const char16_t* itemName, IDispatch** dispatch) {
  if (!dispatch) return E_POINTER;
  *dispatch = nullptr;
  // Named items have no code of their own here: only the global item is served.
  if (itemName && *itemName) return E_INVALIDARG;
  return EngineCall([&] {
    if (State() == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
    ComPtr<IDispatch> result = DoScriptDispatch();
    if (!result) return E_UNEXPECTED;
    *dispatch = result.Detach();
    return S_OK;
  });
}

// The ID is a hash of std::thread::id, narrowed to SCRIPTTHREADID; it is not an operating-system
// thread ID.
HRESULT TScriptEngineBase::GetCurrentScriptThreadID(SCRIPTTHREADID* thread) {
  if (!thread) return E_POINTER;
  *thread = static_cast<SCRIPTTHREADID>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  return S_OK;
}

// The thread and flags are ignored; DoInterrupt decides what is stopped.
HRESULT TScriptEngineBase::InterruptScriptThread(SCRIPTTHREADID, const EXCEPINFO*, uint32_t) {
  return EngineCall([&] {
    DoInterrupt();
    return S_OK;
  });
}

// A second InitNew fails, because the engine is only initialized once.
HRESULT TScriptEngineBase::InitNew() {
  std::lock_guard lock(FLock);
  if (FState != SCRIPTSTATE_UNINITIALIZED) return E_UNEXPECTED;
  FState = SCRIPTSTATE_INITIALIZED;
  return S_OK;
}

// The out values are cleared before the state check, so every later return leaves them empty
// unless DoParse fills them.
HRESULT TScriptEngineBase::ParseScriptText(const char16_t* code, const char16_t* itemName,
                                           IUnknown*, const char16_t*, uint64_t sourceContext,
                                           uint32_t startingLine, uint32_t flags, Variant* result,
                                           EXCEPINFO* excepInfo) {
  if (!code) return E_POINTER;
  if (itemName && *itemName) return E_INVALIDARG;
  if (excepInfo) *excepInfo = EXCEPINFO();
  if (result) result->Clear();
  const SCRIPTSTATE state = State();
  if (state == SCRIPTSTATE_UNINITIALIZED || state == SCRIPTSTATE_CLOSED) return E_UNEXPECTED;
  return EngineCall(
      [&] { return DoParse(WideString(code), sourceContext, startingLine, flags, result); });
}

}  // namespace qob
