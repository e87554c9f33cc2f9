// Byte code of Try statements. Leaving a handler or a protected part by
// Exit or Return goes through code that first ends the handled exception,
// or runs the Finally part, and then jumps to the enclosing target.
#include "compiler/try_emit.h"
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
  TQOBTry* T = QOBBeginTryExcept(code);
  TQOBLabel* endLabel = code.CreateLabel();
  // Exits inside the protected part jump directly to the outer targets.
  FTryStmts.EmitByteCode(C);
  code.EndProtectedBlock();
  code.Emit(icJump, endLabel);

  QOBBeginHandlerCode(C, T);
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

  if (doX) QOBEmitHandlerExit(code, doX, C.CurNamespace, saved.DoL);
  if (forX) QOBEmitHandlerExit(code, forX, C.CurNamespace, saved.ForL);
  QOBEmitHandlerExit(code, procX, C.CurNamespace, saved.ProcL);
  code.BindLabel(endLabel);
}

void TQOBVbTryStmt::EmitClauses(TQOBVbContext& C, TQOBTry* T, TQOBLabel* AEnd) {
  TQOBByteCode& code = *C.Code;
  if (FCatches.size() == 1 && !FCatches[0]->HasAs()) {
    TQOBSourcePosScope pos(code, FCatches[0]->FSourcePos);
    FCatches[0]->FStmts.EmitByteCode(C);
    QOBEndHandler(code, AEnd);
    return;
  }
  // Every clause but a final catch-all tests the exception's class, in order.
  const bool hasCatchAll = !FCatches.back()->HasAs();
  const size_t typed = FCatches.size() - (hasCatchAll ? 1 : 0);
  std::vector<TQOBLabel*> clauseLabels;
  for (size_t i = 0; i < typed; ++i) {
    TQOBSourcePosScope pos(code, FCatches[i]->FSourcePos);
    clauseLabels.push_back(QOBEmitHandlerTest(C, T, *FCatches[i]->FExpr));
  }
  TQOBLabel* noMatch = code.CreateLabel();
  code.Emit(icJump, noMatch);

  for (size_t i = 0; i < typed; ++i) {
    TQOBVbCatch& clause = *FCatches[i];
    TQOBSourcePosScope pos(code, clause.FSourcePos);
    const int32_t slot = code.AddLocalVar();
    clause.FNamespace =
        std::make_unique<TQOBVbCatchNamespace>(C.CurNamespace, clause.FName, clause.FStrName, slot);
    QOBEmitHandlerWithVar(C, T, clauseLabels[i], clause.FNamespace.get(), slot,
                          [&] { clause.FStmts.EmitByteCode(C); });
    QOBEndHandler(code, AEnd);
  }

  code.BindLabel(noMatch);
  if (hasCatchAll) {
    TQOBSourcePosScope pos(code, FCatches.back()->FSourcePos);
    FCatches.back()->FStmts.EmitByteCode(C);
    QOBEndHandler(code, AEnd);
  } else {
    QOBEmitReraise(code, T);
  }
}

void TQOBVbTryStmt::EmitTryFinally(TQOBVbContext& C) {
  const TQOBVbExitLabels saved = C.CurExits;
  TQOBFinallyEmitter frame(*C.Code);
  TQOBLabel* procX = frame.AddExit(saved.ProcL);
  TQOBLabel* doX = saved.DoL ? frame.AddExit(saved.DoL) : nullptr;
  TQOBLabel* forX = saved.ForL ? frame.AddExit(saved.ForL) : nullptr;
  C.CurExits = {procX, forX, doX};
  EmitTryCatch(C);
  frame.EndProtected();

  // Exit or Return inside the Finally part fail at run time.
  TQOBLabel* fromFinally = frame.BeginFinally();
  C.CurExits = {fromFinally, fromFinally, fromFinally};
  FFinallyStmts.EmitByteCode(C);
  C.CurExits = saved;
  frame.EndFinally();
  frame.Finish(C.CurNamespace);
}

}  // namespace qob
