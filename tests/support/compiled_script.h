// A script compiled the way the machine compiles it, for code-generation
// tests of any language: the parser's globals and global statements, every
// procedure's byte code and the global code, with a global scope that binds
// nothing at compile time (as the machine's does).
#pragma once

#include <memory>
#include <vector>

#include "compiler/global_objects.h"
#include "compiler/language.h"
#include "support/recording_callbacks.h"
#include "vm/bytecode.h"

namespace qob::testing {

class TEmptyGlobalScope final : public TQOBAbstractNamespace {
 public:
  TEmptyGlobalScope() : TQOBAbstractNamespace(nullptr) {}
  TQOBNameSearchRes Find(TQOBThread*, TQOBNameId, const WideString&) override {
    return TQOBNameSearchRes::NotFound();
  }
  void EnumDebugVars(bool, const TQOBNamespaceEnumVarsProc&) override {}
};

struct TCompiledScript {
  TRecordingCallbacks Cbs;
  TEmptyGlobalScope Globals;
  TQOBByteCode GlobalCode;
};

// Parses ASource with the parser that AMakeParser makes for the callbacks,
// then emits every procedure and the global code.
template <class F>
std::unique_ptr<TCompiledScript> CompileScript(const WideString& ASource, F AMakeParser) {
  auto c = std::make_unique<TCompiledScript>();
  {
    std::unique_ptr<IQOBParserBase> parser = AMakeParser(&c->Cbs);
    parser->Parse(ASource);
  }
  for (auto& g : c->Cbs.Globals)
    if (auto* proc = dynamic_cast<TQOBProcObject*>(g.get())) proc->EmitByteCode(&c->Globals);
  c->GlobalCode.BeginEmit(u"Global code", &c->Globals, 0);
  for (auto& stmt : c->Cbs.Stmts) stmt->Emit(&c->Globals, &c->GlobalCode);
  c->GlobalCode.Emit(icRet);
  c->GlobalCode.EndEmit();
  return c;
}

// The byte code of the AIndex-th global, which must be a procedure.
inline const TQOBByteCode& ProcCode(const TCompiledScript& c, size_t AIndex = 0) {
  return *dynamic_cast<TQOBProcObject&>(*c.Cbs.Globals.at(AIndex)).FByteCode;
}

}  // namespace qob::testing
