/*
 * Lets the host reach JavaScript objects through IDispatch. An adapter holds no Duktape pointer,
 * only a number: AdaptObject stores the object under that number in the stash's host references
 * table through KeepObject, and PushAdapted fetches it again for each call (the global target, for
 * the script dispatch). GetIDsOfNames resolves a name against the object's properties and hands
 * out dispatch ids as positions in the adapter's own FNames list, which Invoke turns back into
 * names. Both run their heap work inside ProtectedCall, so a JavaScript error comes back as a
 * result code and does not unwind into the host. Destroying an adapter that is not global queues
 * its number for release on the state.
 */
#include "engines/jscript/js_object_dispatch.h"

#include <string>

#include "duktape.h"
#include "engines/jscript/js_errors.h"
#include "engines/jscript/js_global_scope.h"
#include "engines/jscript/js_text.h"
#include "engines/jscript/js_values.h"
#include "engines/jscript/jscript_engine.h"
#include "rtl/unicode.h"

namespace qob::jscript {

namespace {

// Pushes the object an adapter stands for: the global object's target, or
// one the host holds.
void PushAdapted(duk_context* ACtx, uint64_t ARefId, bool AGlobal) {
  if (AGlobal) {
    PushGlobalTarget(ACtx);
    return;
  }
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kHostRefsKey);
  // Stash keys are the decimal text of the number, as KeepObject wrote them.
  const std::string key = std::to_string(ARefId);
  duk_get_prop_string(ACtx, -1, key.c_str());
  // Removes the table and the stash from under the found value, leaving only the object (undefined
  // when the number is not in the table).
  duk_remove(ACtx, -2);
  duk_remove(ACtx, -2);
}

// The property of the object at AIndex that a caller's name stands for:
// the exact name, else the one own property whose name differs in letter
// case only. Empty when there is none or more than one.
WideString MatchProperty(duk_context* ACtx, int AIndex, const WideString& AName) {
  AIndex = duk_normalize_index(ACtx, AIndex);
  PushText(ACtx, AName.view());
  // duk_has_prop pops the pushed name again; it also sees inherited properties, while the
  // case-insensitive search below looks at own properties only.
  if (duk_has_prop(ACtx, AIndex)) return AName;
  WideString match;
  int matches = 0;
  duk_enum(ACtx, AIndex, DUK_ENUM_OWN_PROPERTIES_ONLY | DUK_ENUM_INCLUDE_NONENUMERABLE);
  // With false, duk_next pushes only each property's key.
  while (duk_next(ACtx, -1, 0)) {
    WideString key = ToText(ACtx, -1);
    duk_pop(ACtx);
    // For example, the name "LENGTH" on an object whose only match is its own "length" gives
    // "length"; with own "Foo" and "foo" the name "FOO" matches twice and gives empty.
    if (SameText(key.view(), AName.view())) {
      match = std::move(key);
      ++matches;
    }
  }
  // Pops the enumerator.
  duk_pop(ACtx);
  return matches == 1 ? match : WideString();
}

}  // namespace

TJSObjectDispatch::TJSObjectDispatch(std::shared_ptr<TJSEngineState> AState, uint64_t ARefId,
                                     bool AGlobal)
    : FState(std::move(AState)), FRefId(ARefId), FGlobal(AGlobal) {}

TJSObjectDispatch::~TJSObjectDispatch() {
  // The global adapter reaches its object through PushGlobalTarget and not the stash table, so it
  // has no number to release.
  if (!FGlobal) FState->QueueRelease(FRefId);
}

void* TJSObjectDispatch::FindInterface(REFIID iid) {
  if (iid == IID_IQOBJSObject) return this;
  return DispatchObject::FindInterface(iid);
}

HRESULT TJSObjectDispatch::GetIDsOfNames(REFIID, const char16_t** names, uint32_t count, LCID,
                                         DISPID* ids) {
  // Only names[0] is looked up; any further names would be argument names.
  if (!names || !ids || count == 0 || !names[0]) return E_INVALIDARG;
  // Every id starts unknown, so a failure leaves nothing stale in the caller's array.
  for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  TJSEntry entry(*FState);
  if (entry.Failed()) return entry.Result();
  try {
    WideString found;
    const WideString name(names[0]);
    duk_context* ctx = FState->Ctx();
    const int rc = ProtectedCall(ctx, [&](duk_context* c) {
      PushAdapted(c, FRefId, FGlobal);
      found = MatchProperty(c, -1, name);
      // The object is popped so that the safe call's one result is undefined; ProtectedCall leaves
      // exactly one value whatever rc is, and it is popped just below.
      duk_pop(c);
    });
    duk_pop(ctx);
    if (rc != DUK_EXEC_SUCCESS || found.empty()) return DISP_E_UNKNOWNNAME;
    // FNames is shared by GetIDsOfNames and Invoke callers on any thread, hence the lock.
    std::lock_guard lock(FNamesLock);
    // Ids are 1-based positions in FNames and compared by the property's own name, so "foo" first
    // gets 1, "bar" later 2, and "FOO" asked afterwards, matching "foo", gets 1 again.
    for (size_t i = 0; i < FNames.size(); ++i)
      if (FNames[i] == found) {
        ids[0] = static_cast<DISPID>(i + 1);
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    FNames.push_back(found);
    ids[0] = static_cast<DISPID>(FNames.size());
    // Named arguments are not supported: JavaScript passes arguments by position.
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT TJSObjectDispatch::Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params,
                                  Variant* result, EXCEPINFO* excepInfo, uint32_t*) {
  // A closed state answers at once, before any name or heap work.
  if (FState->Closed()) return E_UNEXPECTED;
  WideString name;
  if (id != DISPID_VALUE) {
    std::lock_guard lock(FNamesLock);
    // DISPID_UNKNOWN and other ids never handed out by GetIDsOfNames fall outside
    // 1..FNames.size().
    if (id < 1 || static_cast<size_t>(id) > FNames.size()) return DISP_E_MEMBERNOTFOUND;
    name = FNames[static_cast<size_t>(id) - 1];
  }
  const uint32_t argCount = params ? params->cArgs : 0;
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  // A put needs its value as an argument and a named member; the default value of a JavaScript
  // object cannot be assigned.
  if (put && (argCount < 1 || id == DISPID_VALUE)) return DISP_E_BADPARAMCOUNT;
  // A put may carry one named argument, the one the dispatch convention gives its value; other
  // calls may carry none.
  if (params && params->cNamedArgs > (put ? 1u : 0u)) return DISP_E_NONAMEDARGS;
  TJSEntry entry(*FState);
  if (entry.Failed()) return entry.Result();
  try {
    duk_context* ctx = FState->Ctx();
    HRESULT outcome = S_OK;
    const int rc = ProtectedCall(ctx, [&](duk_context* c) {
      PushAdapted(c, FRefId, FGlobal);
      const int object = duk_get_top_index(c);
      if (put) {
        PushText(c, name.view());
        // rgvarg[0] is the value being put; duk_put_prop consumes key and value.
        PushVariant(c, params->rgvarg[0]);
        duk_put_prop(c, object);
        // Gives the safe call its result, so the stack after it looks the same as after a get.
        duk_push_undefined(c);
        return;
      }
      if (id == DISPID_VALUE)
        duk_dup(c, object);
      else {
        PushText(c, name.view());
        duk_get_prop(c, object);
      }
      // A get with arguments is taken as a call, since JavaScript has no parameterised properties:
      // PROPERTYGET with two arguments calls the function with them.
      const bool call = (flags & DISPATCH_METHOD) || argCount > 0;
      if (!call || !duk_is_callable(c, -1)) {
        // A non-callable value read as a property is returned; asked for as a method, or given
        // arguments, it is a type mismatch. METHOD|PROPERTYGET with no arguments on a plain value
        // still returns it.
        if (argCount > 0 || !(flags & DISPATCH_PROPERTYGET)) outcome = DISP_E_TYPEMISMATCH;
        return;
      }
      duk_dup(c, object);  // this
      // rgvarg holds arguments last first, so walking it backwards pushes them in JavaScript
      // order: with three arguments rgvarg[2] is pushed first.
      for (uint32_t i = argCount; i-- > 0;) PushVariant(c, params->rgvarg[i]);
      // duk_call_method replaces function, this and arguments with the one return value.
      duk_call_method(c, static_cast<duk_idx_t>(argCount));
    });
    if (rc != DUK_EXEC_SUCCESS) {
      // Only the global adapter reports the error to the engine's site; every adapter fills the
      // exception information.
      const TJSErrorPlace place = ReadError(ctx, -1);
      duk_pop(ctx);
      if (FGlobal)
        if (TJScriptEngine* engine = FState->Engine()) engine->ReportJSError(place);
      if (excepInfo) *excepInfo = ErrorExcepInfo(place);
      return DISP_E_EXCEPTION;
    }
    // On a type mismatch the value read is still on the stack but not handed back; it is popped
    // either way.
    if (Succeeded(outcome) && result) *result = ToVariant(ctx, -1);
    duk_pop(ctx);
    return outcome;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

// Each call takes a new number, so keeping one object twice gives two entries, released
// separately.
uint64_t KeepObject(duk_context* ACtx, int AIndex) {
  AIndex = duk_normalize_index(ACtx, AIndex);
  const uint64_t id = StateOf(ACtx).NewRefId();
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kHostRefsKey);
  duk_dup(ACtx, AIndex);
  const std::string key = std::to_string(id);
  duk_put_prop_string(ACtx, -2, key.c_str());
  duk_pop_2(ACtx);
  return id;
}

ComPtr<IDispatch> AdaptObject(duk_context* ACtx, int AIndex) {
  const uint64_t id = KeepObject(ACtx, AIndex);
  // The adapter shares ownership of the state, keeping it alive while the host holds the adapter.
  return ComPtr<IDispatch>(new TJSObjectDispatch(SharedStateOf(ACtx), id, false));
}

bool PushOwnObject(duk_context* ACtx, IDispatch* AObject) {
  ComPtr<TJSObjectDispatch> adapter;
  // Adapters of another heap answer the interface too, so the state is compared; for them false is
  // returned and PushVariant wraps them as host objects instead.
  if (Failed(AObject->QueryInterface(IID_IQOBJSObject, reinterpret_cast<void**>(adapter.put()))) ||
      !adapter || adapter->State() != &StateOf(ACtx))
    return false;
  PushAdapted(ACtx, adapter->RefId(), adapter->IsGlobal());
  return true;
}

}  // namespace qob::jscript
