/*
 * Runs JavaScript on the Duktape heap of a shared engine state and connects it to the engine
 * interfaces. Parse compiles each text at once. An expression, or any text parsed while the engine
 * is started or connected, runs straight away. Other text is kept in the heap stash under a
 * numeric id and queued, and Start calls the queued chunks in order. Names the script leaves
 * undefined resolve to a visible named item, else to a member of a global-members item, and item
 * objects are cached by name until Close. A debugger attaches on the first parse when the site has
 * a debug application.
 */
#include "engines/jscript/jscript_engine.h"

#include "duktape.h"
#include "engines/jscript/js_debug.h"
#include "engines/jscript/js_global_scope.h"
#include "engines/jscript/js_object_dispatch.h"
#include "engines/jscript/js_text.h"
#include "engines/jscript/js_values.h"
#include "rtl/unicode.h"

namespace qob::jscript {

namespace {

// Leaves only the value stored under the decimal string of AId in the stash's host-reference
// table; the two removes drop the table and the stash beneath it. A missing entry yields
// undefined.
void PushKept(duk_context* ACtx, uint64_t AId) {
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kHostRefsKey);
  const std::string key = std::to_string(AId);
  duk_get_prop_string(ACtx, -1, key.c_str());
  duk_remove(ACtx, -2);
  duk_remove(ACtx, -2);
}

// Deletes the entry and pops the table and stash, leaving the stack as it was.
void DropKept(duk_context* ACtx, uint64_t AId) {
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kHostRefsKey);
  const std::string key = std::to_string(AId);
  duk_del_prop_string(ACtx, -1, key.c_str());
  duk_pop_2(ACtx);
}

}  // namespace

TJScriptEngine::TJScriptEngine() : FState(std::make_shared<TJSEngineState>()) {
  FState->SetEngine(this);
  duk_context* ctx = FState->Ctx();
  // ProtectedCall always leaves one value (result or error), so the pop below runs whether or not
  // setup failed; any failure is raised as bad_alloc.
  if (ProtectedCall(ctx, [](duk_context* c) {
        InstallValueSupport(c);
        InstallGlobalScope(c);
      }) != DUK_EXEC_SUCCESS)
    throw std::bad_alloc();
  duk_pop(ctx);
}

TJScriptEngine::~TJScriptEngine() {
  // Detach comes before Close so that a thread stopped in a break goes on before the heap closes.
  if (TJSDebug* debug = FState->Debug()) debug->Detach();
  FState->Close();
}

IQOBEngineDebug* TJScriptEngine::DoEngineDebug() {
  return FState->Debug();
}

void TJScriptEngine::ReportJSError(const TJSErrorPlace& APlace) {
  ReportError(ErrorExcepInfo(APlace), APlace.SourceContext, APlace.Line, APlace.CharPos);
}

HRESULT TJScriptEngine::DoParse(const WideString& ACode, uint64_t ASourceContext,
                                uint32_t AStartingLine, uint32_t AFlags, Variant* AResult) {
  TJSEntry entry(*FState);
  if (entry.Failed()) return entry.Result();
  duk_context* ctx = FState->Ctx();
  const bool expression = AFlags & SCRIPTTEXT_ISEXPRESSION;
  const SCRIPTSTATE state = State();
  // Example: text without the expression flag, parsed before Start, is not run; its compiled
  // function is queued and S_OK returns.
  const bool runNow = expression || state == SCRIPTSTATE_STARTED || state == SCRIPTSTATE_CONNECTED;
  const std::string code = ToCesu8(ACode.view());
  const std::string file = ChunkFileName(ASourceContext, AStartingLine);
  // A debug application of the site debugs the heap from its first parse on.
  if (!FDebugAsked) {
    FDebugAsked = true;
    if (ComPtr<TDebugApplication> app = DebugApplication()) {
      auto debug = std::make_unique<TJSDebug>(*FState, std::move(app));
      TJSDebug* attached = debug.get();
      // The debugger is kept only if Attach succeeded; otherwise the unique_ptr destroys it. The
      // pop removes the value ProtectedCall left in both cases.
      if (ProtectedCall(ctx, [attached](duk_context* c) { attached->Attach(c); }) ==
          DUK_EXEC_SUCCESS)
        FState->SetDebug(std::move(debug));
      duk_pop(ctx);
    }
  }
  TJSDebug* debug = FState->Debug();
  if (debug) debug->NoteText(file, ACode);
  // Compiled at once, so that syntax errors surface while the script is parsed.
  uint64_t kept = 0;
  bool compiled = false;
  const int rc = ProtectedCall(ctx, [&](duk_context* c) {
    duk_push_string(c, file.c_str());
    // DUK_COMPILE_EVAL makes the call yield the value of the last statement, which becomes
    // AResult; without it a function is compiled and kept for Start.
    duk_compile_lstring_filename(c, runNow ? DUK_COMPILE_EVAL : 0, code.data(), code.size());
    // Set after compiling, so an error raised later is told apart from a syntax error of the text.
    compiled = true;
    if (debug && !expression) debug->AddCodeLines(c, file, static_cast<int32_t>(AStartingLine));
    if (runNow)
      duk_call(c, 0);
    else
      kept = KeepObject(c, -1);
  });
  if (rc != DUK_EXEC_SUCCESS) {
    // Errors of code the text itself compiles (eval) are no syntax errors of the text.
    ReportJSError(ReadError(ctx, -1, compiled ? std::string_view() : std::string_view(code)));
    duk_pop(ctx);
    return SCRIPT_E_REPORTED;
  }
  if (!runNow) {
    // Pops the value ProtectedCall left; the compiled function now lives only in the stash.
    duk_pop(ctx);
    FPendingChunks.push_back(kept);
    return S_OK;
  }
  if (AResult) *AResult = ToVariant(ctx, -1);
  duk_pop(ctx);
  return S_OK;
}

HRESULT TJScriptEngine::DoStart() {
  TJSEntry entry(*FState);
  if (entry.Failed()) return entry.Result();
  duk_context* ctx = FState->Ctx();
  std::vector<uint64_t> chunks;
  // Swapping empties the queue first, so chunks queued while these run are not run by this loop.
  chunks.swap(FPendingChunks);
  HRESULT hr = S_OK;
  for (const uint64_t id : chunks) {
    // After the first failure the remaining chunks are only dropped. Example: ids 3, 4, 5 with 4
    // failing: 3 runs, 4 is reported, 5 is dropped, SCRIPT_E_REPORTED returns.
    if (hr != S_OK) {
      ProtectedCall(ctx, [id](duk_context* c) { DropKept(c, id); });
      duk_pop(ctx);
      continue;
    }
    const int rc = ProtectedCall(ctx, [id](duk_context* c) {
      PushKept(c, id);
      // The function is already on the stack, so deleting its stash entry first loses nothing and
      // lets each chunk run at most once.
      DropKept(c, id);
      duk_call(c, 0);
    });
    if (rc != DUK_EXEC_SUCCESS) {
      ReportJSError(ReadError(ctx, -1));
      hr = SCRIPT_E_REPORTED;
    }
    duk_pop(ctx);
  }
  return hr;
}

ComPtr<IDispatch> TJScriptEngine::DoScriptDispatch() {
  if (FState->Closed()) return nullptr;
  // One dispatch object is created lazily and reused; none is given once the state is closed.
  if (!FScriptDispatch) FScriptDispatch = ComPtr<IDispatch>(new TJSObjectDispatch(FState, 0, true));
  return FScriptDispatch;
}

void TJScriptEngine::DoInterrupt() {
  FState->Abort();
  if (TJSDebug* debug = FState->Debug()) debug->Detach();
}

void TJScriptEngine::DoSetLimits(const TQOBVMLimits& ALimits,
                                 const std::function<void()>& AOnTimeLimit) {
  FState->SetLimits(ALimits, AOnTimeLimit);
}

void TJScriptEngine::DoClose() {
  // A thread stopped in a break goes on with abort before the heap waits for it.
  if (TJSDebug* debug = FState->Debug()) debug->Detach();
  FState->Close();
  // Only heap threads read the table, and none enters a closed heap.
  FItemObjects.clear();
  FScriptDispatch.reset();
  FPendingChunks.clear();
}

IDispatch* TJScriptEngine::ItemDispatch(const WideString& AName) {
  // A null object from the site is not cached, so the site is asked again next time.
  auto found = FItemObjects.find(AName.str());
  if (found != FItemObjects.end()) return found->second.get();
  ComPtr<IDispatch> object = ItemObject(AName);
  if (!object) return nullptr;
  return FItemObjects.emplace(AName.str(), std::move(object)).first->second.get();
}

const TScriptEngineBase::TNamedItemEntry* TJScriptEngine::FindVisibleItem(
    const std::vector<TNamedItemEntry>& AItems, const WideString& AName) {
  // Example: visible items "Foo" and "FOO"; "Foo" matches exactly and is returned, "foo" matches
  // both caselessly and yields null. Items without SCRIPTITEM_ISVISIBLE are skipped.
  const TNamedItemEntry* caseless = nullptr;
  int caselessCount = 0;
  for (const TNamedItemEntry& item : AItems) {
    if (!(item.Flags & SCRIPTITEM_ISVISIBLE)) continue;
    if (item.Name == AName) return &item;
    if (SameText(item.Name.view(), AName.view())) {
      caseless = &item;
      ++caselessCount;
    }
  }
  return caselessCount == 1 ? caseless : nullptr;
}

bool TJScriptEngine::FindGlobalMember(const WideString& AName, IDispatch*& AObject, DISPID& AId) {
  // The first global-members item, in item order, whose GetIDsOfNames knows the name wins; AObject
  // is set only then.
  for (const TNamedItemEntry& item : NamedItems()) {
    if (!(item.Flags & SCRIPTITEM_GLOBALMEMBERS)) continue;
    IDispatch* object = ItemDispatch(item.Name);
    if (!object) continue;
    const char16_t* names[] = {AName.c_str()};
    if (Succeeded(object->GetIDsOfNames(IID_NULL, names, 1, 0, &AId))) {
      AObject = object;
      return true;
    }
  }
  return false;
}

bool TJScriptEngine::PushGlobalName(duk_context* ACtx, const WideString& AName) {
  // Held in a local because FindVisibleItem returns a pointer into this vector.
  const std::vector<TNamedItemEntry> items = NamedItems();
  if (const TNamedItemEntry* item = FindVisibleItem(items, AName)) {
    if (IDispatch* object = ItemDispatch(item->Name)) {
      PushHostObject(ACtx, object);
      return true;
    }
  }
  // A visible item whose object is null falls through to the global members.
  IDispatch* object = nullptr;
  DISPID id = DISPID_UNKNOWN;
  if (!FindGlobalMember(AName, object, id)) return false;
  PushHostMember(ACtx, object, id, AName.view());
  return true;
}

bool TJScriptEngine::ProvidesGlobalName(const WideString& AName) {
  const std::vector<TNamedItemEntry> items = NamedItems();
  if (const TNamedItemEntry* item = FindVisibleItem(items, AName))
    if (ItemDispatch(item->Name)) return true;
  IDispatch* object = nullptr;
  DISPID id = DISPID_UNKNOWN;
  return FindGlobalMember(AName, object, id);
}

bool TJScriptEngine::PutGlobalName(duk_context* ACtx, const WideString& AName, int AValueIndex) {
  IDispatch* object = nullptr;
  DISPID id = DISPID_UNKNOWN;
  // Only members of global-members items are writable here; a visible item's name alone answers
  // false.
  if (!FindGlobalMember(AName, object, id)) return false;
  PutHostMember(ACtx, object, id, AValueIndex);
  return true;
}

}  // namespace qob::jscript
