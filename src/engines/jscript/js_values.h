// Values between Duktape and the library: Variants pushed as JavaScript
// values and back, host IDispatch objects seen from JavaScript as objects
// whose property reads, writes and calls go through GetIDsOfNames/Invoke,
// and JavaScript objects handed to the host as IDispatch adapters.
#pragma once

#include <functional>
#include <memory>

#include "engines/jscript/js_engine_state.h"
#include "ole/variant.h"

namespace qob::jscript {

// The state whose heap ACtx belongs to.
TJSEngineState& StateOf(duk_context* ACtx);
std::shared_ptr<TJSEngineState> SharedStateOf(duk_context* ACtx);

// Sets up a fresh heap: the handler of host objects and the stash tables.
void InstallValueSupport(duk_context* ACtx);

void PushVariant(duk_context* ACtx, const Variant& AValue);
Variant ToVariant(duk_context* ACtx, int AIndex);
// Pushes the JavaScript object of a host object: the same one for the same
// object (by its identity) while the heap holds it.
void PushHostObject(duk_context* ACtx, IDispatch* AObject);
// The member of a host object as JavaScript reads it: a property's value,
// or a function that calls the method.
void PushHostMember(duk_context* ACtx, IDispatch* AObject, DISPID AId, std::u16string_view AName);
// Writes a host object's member.
void PutHostMember(duk_context* ACtx, IDispatch* AObject, DISPID AId, int AValueIndex);

// Raises a JavaScript error with a message that came from the host: its
// description is the message alone, as the host wrote it.
[[noreturn]] void ThrowHostError(duk_context* ACtx, const WideString& AMessage);
// True for errors ThrowHostError made.
bool IsHostError(duk_context* ACtx, int AIndex);

// Runs AWork inside a protected call; its error (nonzero result) or its one
// result is left on the stack.
int ProtectedCall(duk_context* ACtx, const std::function<void(duk_context*)>& AWork);

}  // namespace qob::jscript
