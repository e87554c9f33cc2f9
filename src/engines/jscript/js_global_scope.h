// The global scope of a JavaScript heap: the shell globals print and alert,
// and the names a script uses without defining them that the engine's named
// items provide (visible items by name, members of global-members items).
// Such names are accessors of the global object that go to the item each
// time, until the script defines them itself; the script's own globals stay
// plain properties that the engine reads at full speed.
#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

#include <string_view>

namespace qob::jscript {

void InstallGlobalScope(duk_context* ACtx);
// Gives every name ACode may use as a global that is no global yet and
// that a named item provides an accessor that reads and writes it through
// the item. Names no item provides stay undefined (typeof answers
// "undefined"); the engine looks again when its global code starts.
void DefineLazyGlobals(duk_context* ACtx, std::u16string_view ACode);
// Pushes the global object itself, without the named items.
void PushGlobalTarget(duk_context* ACtx);

}  // namespace qob::jscript
