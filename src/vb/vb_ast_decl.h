// Declarations of the VB-like language: procedures with their locals, and
// the scopes the language adds for procedure locals and Catch variables.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/global_objects.h"
#include "compiler/keyed_tables.h"
#include "compiler/local_namespace.h"
#include "compiler/name_search.h"
#include "vb/vb_ast_stmt.h"

namespace qob {

class TQOBVbProcDecl;

enum class TQOBVbProcLocalType : uint8_t { ltVar, ltResult, ltParam };

class TQOBVbProcLocal : public TQOBNamedItem {
 public:
  TQOBVbProcLocal(TQOBNameId AName, WideString AStrName, TQOBVbProcLocalType ALocalType)
      : TQOBNamedItem(AName), FStrName(std::move(AStrName)), FLocalType(ALocalType) {}

  WideString FStrName;
  TQOBVbProcLocalType FLocalType;
};

class TQOBVbLocalVarDecl final : public TQOBVbProcLocal {
 public:
  TQOBVbLocalVarDecl(TQOBNameId AName, WideString AStrName)
      : TQOBVbProcLocal(AName, std::move(AStrName), TQOBVbProcLocalType::ltVar) {}

  int32_t FIndex = -1;  // local slot, set when the procedure is emitted
};

// A function's result, named like the function.
class TQOBVbLocalResultDecl final : public TQOBVbProcLocal {
 public:
  TQOBVbLocalResultDecl(TQOBNameId AName, WideString AStrName)
      : TQOBVbProcLocal(AName, std::move(AStrName), TQOBVbProcLocalType::ltResult) {}
};

class TQOBVbParamDecl final : public TQOBVbProcLocal {
 public:
  TQOBVbParamDecl(TQOBNameId AName, WideString AStrName, TQOBParamKind AKind)
      : TQOBVbProcLocal(AName, std::move(AStrName), TQOBVbProcLocalType::ltParam),
        FParamInfo{0, static_cast<uint16_t>(AKind)} {}

  TQOBParamInfo FParamInfo;  // Index is set when the parameter is registered
};

// The scope of a procedure's parameters, locals and result.
class TQOBVbProcLocalNamespace final : public TQOBLocalNamespace {
 public:
  TQOBVbProcLocalNamespace(TQOBAbstractNamespace* AParent, TQOBVbProcDecl* AProc)
      : TQOBLocalNamespace(AParent), FProc(AProc) {}

  void EnumDebugVars(bool ALocalsOnly, const TQOBNamespaceEnumVarsProc& AProc) override;

  TQOBVbProcDecl* FProc;

 protected:
  TQOBNameSearchRes FindLocal(TQOBNameId AName) const override;
};

// The scope of a `Catch e As Class` clause: only its variable.
class TQOBVbCatchNamespace final : public TQOBHandlerVarNamespace {
 public:
  using TQOBHandlerVarNamespace::TQOBHandlerVarNamespace;
};

enum class TQOBVbProcKind : uint8_t { pkFunction, pkSub };

class TQOBVbProcDecl final : public TQOBProcObject {
 public:
  TQOBVbProcDecl(TQOBNameId AName, WideString AStrName, TQOBVbProcKind AProcKind,
                 int32_t ASourcePos);
  ~TQOBVbProcDecl() override;

  // Registers a local; false (the local is then freed) when the name is
  // taken or a parameter is named like the procedure.
  bool AddLocal(std::unique_ptr<TQOBVbProcLocal> ALocal);

  void EmitByteCode(TQOBAbstractNamespace* AGlobalNamespace) override;

  TQOBVbProcKind FProcKind;
  std::unique_ptr<TQOBVbProcLocalNamespace> FLocalNamespace;  // made at code generation
  TQOBNameHashTable FLocalMap{true};                          // every local, owned
  std::vector<TQOBVbParamDecl*> FParams;
  std::vector<TQOBVbLocalVarDecl*> FLocalVars;
  TQOBVbLocalResultDecl* FLocalResult = nullptr;
  TQOBVbStmtList FStmtList;
  int32_t FSourcePos;
  int32_t FEndSourcePos = 0;
};

}  // namespace qob
