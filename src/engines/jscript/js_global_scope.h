// The global scope of a JavaScript heap: the shell globals print and alert,
// and the names a script uses without defining them that the engine's named
// items provide (visible items by name, members of global-members items).
// Such names are accessors of the global object that go to the item each
// time, until the script defines them itself; the script's own globals stay
// plain properties that the engine reads at full speed. The heap asks for a
// name's accessor (QOBJSResolveGlobal) only when the script's own lookup has
// failed, so items and values added at any time are found by code compiled
// before them; names no item provides stay undefined.
#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace qob::jscript {

void InstallGlobalScope(duk_context* ACtx);
// Pushes the global object itself, without the named items.
void PushGlobalTarget(duk_context* ACtx);

}  // namespace qob::jscript
