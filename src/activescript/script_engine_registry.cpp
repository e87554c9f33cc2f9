#include "activescript/script_engine_registry.h"

#include <mutex>
#include <unordered_map>

#include "rtl/unicode.h"

namespace qob {

namespace {

struct EngineRegistry {
  std::mutex Lock;
  std::unordered_map<std::u16string, TScriptEngineFactory> Factories;  // by upper-cased name
};

// Set while the library's own engines register, which goes through the public calls.
thread_local bool tRegisteringStandard = false;

// Never destroyed: engines may be created while other statics go away. The
// library's engines are in before any host call is served, so that a host's
// replacement of one is never undone.
EngineRegistry& Registry() {
  static auto* registry = new EngineRegistry();
  static std::once_flag standard;
  if (!tRegisteringStandard)
    std::call_once(standard, [] {
      tRegisteringStandard = true;
      RegisterStandardScriptEngines();
      tRegisteringStandard = false;
    });
  return *registry;
}

}  // namespace

void RegisterScriptEngine(std::u16string_view AEngineName, TScriptEngineFactory AFactory) {
  EngineRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  registry.Factories[UpperCase(AEngineName).str()] = std::move(AFactory);
}

void UnregisterScriptEngine(std::u16string_view AEngineName) {
  EngineRegistry& registry = Registry();
  std::lock_guard lock(registry.Lock);
  registry.Factories.erase(UpperCase(AEngineName).str());
}

HRESULT CreateScriptEngine(std::u16string_view AEngineName, ComPtr<IUnknown>& AEngine) {
  AEngine.reset();
  TScriptEngineFactory factory;
  {
    EngineRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    auto found = registry.Factories.find(UpperCase(AEngineName).str());
    if (found == registry.Factories.end()) return REGDB_E_CLASSNOTREG;
    factory = found->second;
  }
  try {
    AEngine = factory();
  } catch (...) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return AEngine ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace qob
