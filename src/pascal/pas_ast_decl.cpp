/*
 * Builds procedure declarations and turns them, and script-level initialisers, into byte code. The
 * parser registers each local through AddLocal, which gives ownership to FLocalMap and files the
 * local in the list for its kind. EmitByteCode comes later: it creates the procedure's local
 * namespace, and FindLocal and EnumDebugVars answer through it from those lists and the map.
 * Global variable and constant initialisers share EmitIniter, differing only in the store
 * instruction.
 */
#include "pascal/pas_ast_decl.h"

namespace qob {

// --- Procedures ----------------------------------------------------------------

TQOBProcedureDecl::TQOBProcedureDecl(TQOBNameId AName, WideString AStrName, TQOBProcKind AProcKind,
                                     int32_t ASourcePos)
    : TQOBProcObject(AName, std::move(AStrName)), FProcKind(AProcKind), FSourcePos(ASourcePos) {
  // All bits set for a function and zero for a procedure.
  FResMask = AProcKind == pkFunction ? -1 : 0;
}

TQOBProcedureDecl::~TQOBProcedureDecl() = default;

bool TQOBProcedureDecl::AddLocal(std::unique_ptr<TQOBProcLocal> ALocal) {
  TQOBProcLocal* local = ALocal.get();
  // A duplicate name returns before release(), so the unique_ptr still frees the rejected local.
  if (!FLocalMap.Add(local)) return false;
  ALocal.release();  // the map owns it now
  switch (local->FLocalType) {
    case ltParam: {
      auto* param = static_cast<TQOBParamDecl*>(local);
      // The index is the parameter's position in declaration order: the first parameter gets 0,
      // the second 1, and so on.
      param->FParamInfo.Index = static_cast<uint16_t>(FParams.size());
      FParams.push_back(param);
      FParamCount = static_cast<int32_t>(FParams.size());
      break;
    }
    case ltVar:
      FLocalVars.push_back(static_cast<TQOBLocalVarDecl*>(local));
      break;
    case ltConst:
      FLocalConsts.push_back(static_cast<TQOBLocalConstDecl*>(local));
      break;
    case ltResult:
      FLocalResult = static_cast<TQOBLocalResultDecl*>(local);
      break;
  }
  return true;
}

void TQOBProcedureDecl::EmitByteCode(TQOBAbstractNamespace* AGlobalNamespace) {
  // The scope is created only at code generation, so name lookups through it are only possible
  // from here on.
  FLocalNamespace = std::make_unique<TQOBProcLocalNamespace>(AGlobalNamespace, this);
  TQOBContext C;
  C.Code = FByteCode.get();
  C.CurNamespace = FLocalNamespace.get();
  TQOBByteCode& code = *C.Code;
  code.BeginEmit(FStrName, FLocalNamespace.get(), FSourcePos);
  // Every variable gets a slot before any initialiser is emitted, so an initialiser that names
  // another local finds its real index rather than -1.
  for (TQOBLocalVarDecl* var : FLocalVars) var->FIndex = code.AddLocalVar();
  for (TQOBLocalVarDecl* var : FLocalVars) {
    if (!var->FExpr) continue;
    var->FExpr->EmitByteCode(C);
    code.Emit(icAssignLocalVar, TQOBInstrData(var->FIndex));
  }
  FStmtList.EmitByteCode(C);
  {
    // The final return carries the procedure's end position and is a break location, so the
    // debugger can stop at the closing of the body.
    TQOBSourcePosScope pos(code, FEndSourcePos);
    code.SetNextInstrBreakable();
    code.Emit(icRet);
  }
  code.EndEmit();
}

// --- Procedure scope -------------------------------------------------------------

TQOBNameSearchRes TQOBProcLocalNamespace::FindLocal(TQOBNameId AName) const {
  // The map holds only TQOBProcLocal items, because AddLocal is the only way in.
  auto* local = static_cast<TQOBProcLocal*>(FProcedure->FLocalMap.Find(AName));
  if (!local) return TQOBNameSearchRes::NotFound();
  switch (local->FLocalType) {
    case ltVar:
      return TQOBNameSearchRes::LocalVar(static_cast<TQOBLocalVarDecl*>(local)->FIndex);
    case ltConst:
      return TQOBNameSearchRes::LocalConstant(&static_cast<TQOBLocalConstDecl*>(local)->FValue);
    case ltResult:
      return TQOBNameSearchRes::Result();
    case ltParam: {
      const TQOBParamInfo info = static_cast<TQOBParamDecl*>(local)->FParamInfo;
      return TQOBNameSearchRes::Param(info.Index, info.ParamKind());
    }
  }
  // Reached only for a local type outside the four listed.
  return TQOBNameSearchRes::NotFound();
}

// Reports parameters, then constants, then variables, then the result, and then the enclosing
// scopes through FParent.
void TQOBProcLocalNamespace::EnumDebugVars(bool ALocalsOnly,
                                           const TQOBNamespaceEnumVarsProc& AProc) {
  const TQOBProcedureDecl& proc = *FProcedure;
  for (const TQOBParamDecl* param : proc.FParams)
    AProc(param->FStrName,
          TQOBNameSearchRes::Param(param->FParamInfo.Index, param->FParamInfo.ParamKind()));
  for (const TQOBLocalConstDecl* constant : proc.FLocalConsts)
    AProc(constant->FStrName, TQOBNameSearchRes::LocalConstant(&constant->FValue));
  for (const TQOBLocalVarDecl* var : proc.FLocalVars)
    AProc(var->FStrName, TQOBNameSearchRes::LocalVar(var->FIndex));
  // The result is always reported under the name "Result", whatever name its declaration holds.
  if (proc.FLocalResult) AProc(WideString(u"Result"), TQOBNameSearchRes::Result());
  if (FParent) FParent->EnumDebugVars(ALocalsOnly, AProc);
}

// --- Global initialisers -------------------------------------------------------------

namespace {

// The initialiser's value, stored to ATarget by AAssign; the initialiser is a
// break location of its own.
void EmitIniter(TQOBAbstractNamespace* ANamespace, TQOBByteCode* AByteCode, TQOBExpression& AIniter,
                TQOBInstrCode AAssign, TQOBGlobalValuedObject* ATarget) {
  TQOBContext C;
  C.Code = AByteCode;
  C.CurNamespace = ANamespace;
  // The scope sets the source position for the initialiser's instructions, and the next
  // instruction is marked breakable so each initialiser can be stopped at on its own.
  TQOBSourcePosScope pos(*AByteCode, AIniter.FSourcePos);
  AByteCode->SetNextInstrBreakable();
  AIniter.EmitByteCode(C);
  AByteCode->Emit(AAssign, ATarget);
}

}  // namespace

// Stores the initialiser's value into the global variable.
void TQOBGlobalVarIniter::Emit(TQOBAbstractNamespace* ANamespace, TQOBByteCode* AByteCode) {
  EmitIniter(ANamespace, AByteCode, *FIniter, icAssignGlobalVar, FVar);
}

// Stores the initialiser's value into the global constant.
void TQOBGlobalConstIniter::Emit(TQOBAbstractNamespace* ANamespace, TQOBByteCode* AByteCode) {
  EmitIniter(ANamespace, AByteCode, *FIniter, icAssignGlobalConst, FConst);
}

}  // namespace qob
