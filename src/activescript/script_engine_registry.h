// The engine registry: engines register a factory under their engine name
// ("JScript", "VBScript"), and hosts create engines by that name. Names match
// ignoring letter case. The engines that come with the library are
// registered on first use; hosts may add, replace or remove engines.
#pragma once

#include <functional>
#include <string_view>

#include "ole/com.h"

namespace qob {

using TScriptEngineFactory = std::function<ComPtr<IUnknown>()>;

void RegisterScriptEngine(std::u16string_view AEngineName, TScriptEngineFactory AFactory);
// Removing an unknown name is no error.
void UnregisterScriptEngine(std::u16string_view AEngineName);
// A new engine: S_OK; REGDB_E_CLASSNOTREG for a name nothing is registered
// under; CLASS_E_CLASSNOTAVAILABLE when the factory answers no engine or fails.
HRESULT CreateScriptEngine(std::u16string_view AEngineName, ComPtr<IUnknown>& AEngine);

// Registers the library's own engines (defined with them).
void RegisterStandardScriptEngines();

}  // namespace qob
