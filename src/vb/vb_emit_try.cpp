// Byte code of Try statements. Leaving a handler or a protected part by
// Exit or Return goes through code that first ends the handled exception,
// or runs the Finally part, and then jumps to the enclosing target.
#include "compiler/expr_emit.h"
#include "vb/vb_ast_decl.h"
#include "vb/vb_ast_stmt.h"

namespace qob {

TQOBVbCatch::TQOBVbCatch() = default;
TQOBVbCatch::~TQOBVbCatch() = default;

void TQOBVbTryStmt::DoEmitByteCode(TQOBVbContext& C) {
  C.Code->ManualResetNextInstrBreakable();  // the Try line itself is no break location
  if (FFinallyStmts.IsEmpty())
    EmitTryCatch(C);
  else
    EmitTryFinally(C);
}

void TQOBVbTryStmt::EmitTryCatch(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  if (FCatches.empty()) {
    FTryStmts.EmitByteCode(C);
    return;
  }
  const TQOBVbExitLabels saved = C.CurExits;
  TQOBTry* T = code.BeginProtectedBlock();
  T->FHandlerLabel = code.CreateLabel();
  T->FExceptionVar = code.AddLocalVarArray(2);
  TQOBLabel* endLabel = code.CreateLabel();
  // Exits inside the protected part jump directly to the outer targets.
  FTryStmts.EmitByteCode(C);
  code.EndProtectedBlock();
  code.Emit(icJump, endLabel);

  code.BeginExcHdrCode(T);
  code.BindLabel(T->FHandlerLabel);
  code.Emit(icSetNamespace, C.CurNamespace);
  TQOBTry* const savedReraise = C.CurReraise;
  C.CurReraise = T;
  TQOBLabel* procX = code.CreateLabel();
  TQOBLabel* forX = saved.ForL ? code.CreateLabel() : nullptr;
  TQOBLabel* doX = saved.DoL ? code.CreateLabel() : nullptr;
  C.CurExits = {procX, forX, doX};
  EmitClauses(C, T, endLabel);
  C.CurExits = saved;
  C.CurReraise = savedReraise;
  code.EndExcHdrCode(T);

  auto trampoline = [&](TQOBLabel* AFrom, TQOBLabel* ATo) {
    code.BindLabel(AFrom);
    QOBLeaveHandler(code, C.CurNamespace);
    QOBJumpOrReturn(code, ATo);
  };
  if (doX) trampoline(doX, saved.DoL);
  if (forX) trampoline(forX, saved.ForL);
  trampoline(procX, saved.ProcL);
  code.BindLabel(endLabel);
}

void TQOBVbTryStmt::EmitClauses(TQOBVbContext& C, TQOBTry* T, TQOBLabel* AEnd) {
  TQOBByteCode& code = *C.Code;
  if (FCatches.size() == 1 && !FCatches[0]->HasAs()) {
    TQOBSourcePosScope pos(code, FCatches[0]->FSourcePos);
    FCatches[0]->FStmts.EmitByteCode(C);
    code.Emit(icExceptDone);
    code.Emit(icJump, AEnd);
    return;
  }
  // Every clause but a final catch-all tests the exception's class, in order.
  const bool hasCatchAll = !FCatches.back()->HasAs();
  const size_t typed = FCatches.size() - (hasCatchAll ? 1 : 0);
  std::vector<TQOBLabel*> clauseLabels;
  for (size_t i = 0; i < typed; ++i) {
    TQOBSourcePosScope pos(code, FCatches[i]->FSourcePos);
    clauseLabels.push_back(code.CreateLabel());
    FCatches[i]->FExpr->EmitByteCode(C);
    code.Emit(icExceptJmpIfIs, code.AddExcJmp(T, clauseLabels.back()));
  }
  TQOBLabel* noMatch = code.CreateLabel();
  code.Emit(icJump, noMatch);

  for (size_t i = 0; i < typed; ++i) {
    TQOBVbCatch& clause = *FCatches[i];
    TQOBSourcePosScope pos(code, clause.FSourcePos);
    const int32_t slot = code.AddLocalVar();
    TQOBAbstractNamespace* const outer = C.CurNamespace;
    clause.FNamespace = std::make_unique<TQOBVbCatchNamespace>(outer, &clause, slot);
    C.CurNamespace = clause.FNamespace.get();
    code.BindLabel(clauseLabels[i]);
    code.Emit(icSetNamespace, C.CurNamespace);
    code.Emit(icExceptToVar, TQOBInstrData(T->FExceptionVar));
    code.Emit(icAssignLocalVar, TQOBInstrData(slot));
    clause.FStmts.EmitByteCode(C);
    code.Emit(icSetNamespace, outer);
    C.CurNamespace = outer;
    code.Emit(icExceptDone);
    code.Emit(icJump, AEnd);
  }

  code.BindLabel(noMatch);
  if (hasCatchAll) {
    TQOBSourcePosScope pos(code, FCatches.back()->FSourcePos);
    FCatches.back()->FStmts.EmitByteCode(C);
    code.Emit(icExceptDone);
    code.Emit(icJump, AEnd);
  } else {
    // An exception that no clause takes goes on.
    code.Emit(isReraise, TQOBInstrData(T->FExceptionVar));
  }
}

void TQOBVbTryStmt::EmitTryFinally(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  const TQOBVbExitLabels saved = C.CurExits;
  TQOBTry* T = code.BeginProtectedBlock();
  T->FFinallyLabel = code.CreateLabel();
  T->FHandlerLabel = code.CreateLabel();
  T->FFinallyRetVar = code.AddLocalVar();
  // Where a finally call returns: after normal completion and after each kind of Exit.
  TQOBLabel* afterNormal = code.CreateLabel();
  TQOBLabel* procRet = code.CreateLabel();
  TQOBLabel* doRet = saved.DoL ? code.CreateLabel() : nullptr;
  TQOBLabel* forRet = saved.ForL ? code.CreateLabel() : nullptr;
  T->FExceptionVar = code.AddLocalVarArray(2);
  TQOBLabel* endLabel = code.CreateLabel();
  TQOBLabel* procX = code.CreateLabel();
  TQOBLabel* doX = saved.DoL ? code.CreateLabel() : nullptr;
  TQOBLabel* forX = saved.ForL ? code.CreateLabel() : nullptr;
  C.CurExits = {procX, forX, doX};
  EmitTryCatch(C);
  code.EndProtectedBlock();
  code.Emit(icCallFinally, T);
  code.BindLabel(afterNormal);
  code.Emit(icJump, endLabel);

  // Exit or Return inside the Finally part fail at run time.
  C.CurExits = saved;
  code.BeginExcHdrCode(T);
  TQOBLabel* fromFinally = code.CreateLabel();
  C.CurExits = {fromFinally, fromFinally, fromFinally};
  code.BindLabel(T->FFinallyLabel);
  FFinallyStmts.EmitByteCode(C);
  code.Emit(icFinallyRet, T);
  C.CurExits = saved;
  code.EndExcHdrCode(T);

  auto trampoline = [&](TQOBLabel* AFrom, TQOBLabel* ARet, TQOBLabel* ATo) {
    code.BindLabel(AFrom);
    code.Emit(icCallFinally, T);
    code.BindLabel(ARet);
    QOBJumpOrReturn(code, ATo);
  };
  if (doX) trampoline(doX, doRet, saved.DoL);
  if (forX) trampoline(forX, forRet, saved.ForL);
  trampoline(procX, procRet, saved.ProcL);

  code.BindLabel(fromFinally);
  code.Emit(icRaiseEBCFromFinally);

  code.BindLabel(T->FHandlerLabel);
  code.Emit(icSetNamespace, C.CurNamespace);
  code.Emit(icCallFinally, T);
  code.Emit(isReraise, TQOBInstrData(T->FExceptionVar));

  code.BindLabel(endLabel);
  for (TQOBLabel* ret : {afterNormal, procRet, doRet, forRet})
    if (ret) T->AddKnownFinallyRet(ret);
}

}  // namespace qob
