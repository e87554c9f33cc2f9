// Byte code of try statements. Leaving a protected part by Exit, Break or
// Continue goes through code that first runs the finally part, or ends the
// handled exception, and then jumps to the enclosing target.
#include "compiler/try_emit.h"
#include "pascal/pas_ast_decl.h"
#include "pascal/pas_ast_stmt.h"

namespace qob {

TQOBExceptionSubBlock::TQOBExceptionSubBlock(TQOBNameId AName, WideString AStrName,
                                             int32_t ASourcePos)
    : TQOBNamedItem(AName), FSourcePos(ASourcePos), FStrName(std::move(AStrName)) {}

TQOBExceptionSubBlock::~TQOBExceptionSubBlock() = default;

void TQOBTryStmt::DoEmitByteCode(TQOBContext& C) {
  C.Code->ManualResetNextInstrBreakable();  // the try itself is no break location
  if (FTryStmtType == ttExcept)
    EmitTryExcept(C);
  else
    EmitTryFinally(C);
}

void TQOBTryStmt::EmitTryExcept(TQOBContext& C) {
  TQOBByteCode& code = *C.Code;
  const TQOBEBC saved = C.CurEBC;
  const bool inLoop = saved.BreakL != nullptr;

  TQOBTry* T = QOBBeginTryExcept(code);
  TQOBLabel* endLabel = code.CreateLabel();
  FTryStmtList.EmitByteCode(C);
  code.EndProtectedBlock();
  code.Emit(icJump, endLabel);

  QOBBeginHandlerCode(C, T);
  TQOBTry* const savedReraise = C.CurReraise;
  C.CurReraise = T;
  TQOBLabel* exitLabel = code.CreateLabel();
  TQOBLabel* breakLabel = inLoop ? code.CreateLabel() : nullptr;
  TQOBLabel* continueLabel = inLoop ? code.CreateLabel() : nullptr;
  C.CurEBC = {exitLabel, breakLabel, continueLabel};
  if (FExceptionBlock) {
    EmitHandlers(C, T, endLabel);
  } else {
    FExceptStmtList.EmitByteCode(C);
    QOBEndHandler(code, endLabel);
  }
  C.CurEBC = saved;
  C.CurReraise = savedReraise;
  code.EndExcHdrCode(T);

  // Break, Continue and Exit may leave from inside a handler that has a
  // variable; the code they reach must again see the try's names.
  if (inLoop) {
    QOBEmitHandlerExit(code, breakLabel, C.CurNamespace, saved.BreakL);
    QOBEmitHandlerExit(code, continueLabel, C.CurNamespace, saved.ContinueL);
  }
  QOBEmitHandlerExit(code, exitLabel, C.CurNamespace, saved.ExitL);
  code.BindLabel(endLabel);
}

void TQOBTryStmt::EmitHandlers(TQOBContext& C, TQOBTry* T, TQOBLabel* Lend) {
  TQOBByteCode& code = *C.Code;
  std::vector<TQOBLabel*> handlerLabels;
  for (auto& handler : FExceptionBlock->FBlocks)
    handlerLabels.push_back(QOBEmitHandlerTest(C, T, *handler->FExpr));
  TQOBLabel* noneLabel = code.CreateLabel();
  code.Emit(icJump, noneLabel);

  for (size_t i = 0; i < FExceptionBlock->FBlocks.size(); ++i) {
    TQOBExceptionSubBlock& handler = *FExceptionBlock->FBlocks[i];
    TQOBSourcePosScope pos(code, handler.FSourcePos);
    if (!handler.HasVariable()) {
      code.BindLabel(handlerLabels[i]);
      handler.FStmt->EmitByteCode(C);
    } else {
      const int32_t slot = code.AddLocalVar();
      handler.FNamespace = std::make_unique<TQOBExcSubBlockNamespace>(C.CurNamespace, handler.FName,
                                                                      handler.FStrName, slot);
      QOBEmitHandlerWithVar(C, T, handlerLabels[i], handler.FNamespace.get(), slot,
                            [&] { handler.FStmt->EmitByteCode(C); });
    }
    QOBEndHandler(code, Lend);
  }

  code.BindLabel(noneLabel);
  if (FExceptionBlock->FHasElse) {
    TQOBSourcePosScope pos(code, FExceptionBlock->FElseSourcePos);
    FExceptionBlock->FElseStmtList.EmitByteCode(C);
    QOBEndHandler(code, Lend);
  } else {
    QOBEmitReraise(code, T);
  }
}

void TQOBTryStmt::EmitTryFinally(TQOBContext& C) {
  if (FFinallyStmtList.IsEmpty()) {
    FTryStmtList.EmitByteCode(C);
    return;
  }
  const TQOBEBC saved = C.CurEBC;
  TQOBFinallyEmitter frame(*C.Code);
  TQOBLabel* exitLabel = frame.AddExit(saved.ExitL);
  TQOBLabel* breakLabel = saved.BreakL ? frame.AddExit(saved.BreakL) : nullptr;
  TQOBLabel* continueLabel = saved.BreakL ? frame.AddExit(saved.ContinueL) : nullptr;
  C.CurEBC = {exitLabel, breakLabel, continueLabel};
  FTryStmtList.EmitByteCode(C);
  frame.EndProtected();

  // Exit, Break or Continue inside the finally part fail at run time.
  TQOBLabel* fromFinally = frame.BeginFinally();
  C.CurEBC = {fromFinally, fromFinally, fromFinally};
  FFinallyStmtList.EmitByteCode(C);
  C.CurEBC = saved;
  frame.EndFinally();
  frame.Finish(C.CurNamespace);
}

}  // namespace qob
