// The engines that come with the library, registered under their engine names.
#include "activescript/script_engine_registry.h"
#include "engines/jscript/jscript_engine.h"
#include "engines/vbscript/vbscript_engine.h"

namespace qob {

void RegisterStandardScriptEngines() {
  RegisterScriptEngine(u"JScript", [] {
    return ComPtr<IUnknown>(static_cast<IActiveScript*>(new jscript::TJScriptEngine()));
  });
  RegisterScriptEngine(u"VBScript", [] {
    return ComPtr<IUnknown>(static_cast<IActiveScript*>(new vbscript::TVBScriptEngine()));
  });
}

}  // namespace qob
