// The global scope of a JavaScript heap: the shell globals print and alert,
// and the names a script uses without defining them, looked up among the
// engine's named items (visible items by name, members of global-members
// items) when they are used. Such names are accessors of the global object
// until the script defines them itself, so that the script's own globals
// stay plain properties that the engine reads at full speed.
#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

#include <string_view>

namespace qob::jscript {

void InstallGlobalScope(duk_context* ACtx);
// Gives every name ACode may use as a global, and that is no global yet, an
// accessor that finds it among the named items as it is read or written.
void DefineLazyGlobals(duk_context* ACtx, std::u16string_view ACode);
// Pushes the global object itself, without the named items.
void PushGlobalTarget(duk_context* ACtx);

}  // namespace qob::jscript
