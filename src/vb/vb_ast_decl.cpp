// Procedures of the VB-like language, their scopes and Catch scopes.
#include "vb/vb_ast_decl.h"

#include <cassert>

namespace qob {

// --- Procedures ----------------------------------------------------------------------

TQOBVbProcDecl::TQOBVbProcDecl(TQOBNameId AName, WideString AStrName, TQOBVbProcKind AProcKind,
                               int32_t ASourcePos)
    : TQOBProcObject(AName, std::move(AStrName)), FProcKind(AProcKind), FSourcePos(ASourcePos) {
  FResMask = AProcKind == TQOBVbProcKind::pkFunction ? -1 : 0;
}

TQOBVbProcDecl::~TQOBVbProcDecl() = default;

// On any false return ALocal still owns the local and frees it on leaving; ownership passes to
// FLocalMap only after Add succeeds.
bool TQOBVbProcDecl::AddLocal(std::unique_ptr<TQOBVbProcLocal> ALocal) {
  TQOBVbProcLocal* local = ALocal.get();
  // A parameter may not take the name of the procedure (a function's result
  // has it; a Sub's name would be shadowed).
  if (local->FLocalType == TQOBVbProcLocalType::ltParam && local->FName == FName) return false;
  if (!FLocalMap.Add(local)) return false;
  ALocal.release();  // the map owns it now
  switch (local->FLocalType) {
    case TQOBVbProcLocalType::ltParam: {
      auto* param = static_cast<TQOBVbParamDecl*>(local);
      // Parameters are numbered in registration order, so they must be added in declaration order:
      // the third one added gets Index 2.
      param->FParamInfo.Index = static_cast<uint16_t>(FParams.size());
      FParams.push_back(param);
      FParamCount = static_cast<int32_t>(FParams.size());
      break;
    }
    case TQOBVbProcLocalType::ltVar:
      FLocalVars.push_back(static_cast<TQOBVbLocalVarDecl*>(local));
      break;
    case TQOBVbProcLocalType::ltResult:
      FLocalResult = static_cast<TQOBVbLocalResultDecl*>(local);
      break;
  }
  return true;
}

void TQOBVbProcDecl::EmitByteCode(TQOBAbstractNamespace* AGlobalNamespace) {
  assert(!FLocalNamespace);  // a procedure is emitted once
  // The scope is made only at emission, after every local has been added, and FindLocal reads
  // FProc's locals through it.
  FLocalNamespace = std::make_unique<TQOBVbProcLocalNamespace>(AGlobalNamespace, this);
  TQOBVbContext C;
  C.Code = FByteCode.get();
  C.CurNamespace = FLocalNamespace.get();
  TQOBByteCode& code = *C.Code;
  code.BeginEmit(FStrName, FLocalNamespace.get(), FSourcePos);
  // Slots are assigned before the body is emitted, so FindLocal never hands the statements a slot
  // of -1.
  for (TQOBVbLocalVarDecl* var : FLocalVars) var->FIndex = code.AddLocalVar();
  FStmtList.EmitByteCode(C);
  {
    // The End Function/Sub line is a stopping point.
    TQOBSourcePosScope pos(code, FEndSourcePos);
    code.SetNextInstrBreakable();
    code.Emit(icRet);
  }
  code.EndEmit();
}

// --- Procedure scope -------------------------------------------------------------------

TQOBNameSearchRes TQOBVbProcLocalNamespace::FindLocal(TQOBNameId AName) const {
  // Only this procedure's own locals are searched here; a name not in FLocalMap yields NotFound.
  auto* local = static_cast<TQOBVbProcLocal*>(FProc->FLocalMap.Find(AName));
  if (!local) return TQOBNameSearchRes::NotFound();
  switch (local->FLocalType) {
    case TQOBVbProcLocalType::ltVar:
      return TQOBNameSearchRes::LocalVar(static_cast<TQOBVbLocalVarDecl*>(local)->FIndex);
    case TQOBVbProcLocalType::ltResult:
      return TQOBNameSearchRes::Result();
    case TQOBVbProcLocalType::ltParam: {
      const TQOBParamInfo info = static_cast<TQOBVbParamDecl*>(local)->FParamInfo;
      return TQOBNameSearchRes::Param(info.Index, info.ParamKind());
    }
  }
  // Reached only for a local type outside the three enum values.
  return TQOBNameSearchRes::NotFound();
}

void TQOBVbProcLocalNamespace::EnumDebugVars(bool ALocalsOnly,
                                             const TQOBNamespaceEnumVarsProc& AProc) {
  const TQOBVbProcDecl& proc = *FProc;
  // Lists parameters, then local variables, then the function result under the procedure's name,
  // then the enclosing scope's variables with ALocalsOnly passed on unchanged.
  for (const TQOBVbParamDecl* param : proc.FParams)
    AProc(param->FStrName,
          TQOBNameSearchRes::Param(param->FParamInfo.Index, param->FParamInfo.ParamKind()));
  for (const TQOBVbLocalVarDecl* var : proc.FLocalVars)
    AProc(var->FStrName, TQOBNameSearchRes::LocalVar(var->FIndex));
  if (proc.FLocalResult) AProc(proc.FStrName, TQOBNameSearchRes::Result());
  if (FParent) FParent->EnumDebugVars(ALocalsOnly, AProc);
}

}  // namespace qob
