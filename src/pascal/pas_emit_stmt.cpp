// Byte code of statements other than try statements.
#include "pascal/pas_ast_decl.h"
#include "pascal/pas_ast_stmt.h"

namespace qob {

void TQOBPasEmptyStmt::DoEmitByteCode(TQOBContext& C) {
  // No instruction is emitted here to carry the break mark, so the mark is cleared.
  C.Code->ManualResetNextInstrBreakable();
}

void TQOBCompound::DoEmitByteCode(TQOBContext& C) {
  FStmtList.EmitByteCode(C);
}

void TQOBExpressionStmt::DoEmitByteCode(TQOBContext& C) {
  // With erNoRes the designator emits its value without keeping a result, so a function's return
  // value is discarded.
  FExpr->EmitByteCode(C, erNoRes, nullptr);
}

void TQOBAssignmentStmt::DoEmitByteCode(TQOBContext& C) {
  // The designator emits both sides, so it decides the order in which the target and the value are
  // evaluated.
  FLeftExpr->EmitAssignment(C, *FRightExpr);
}

void TQOBIfStmt::DoEmitByteCode(TQOBContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* elseLabel = code.CreateLabel();
  // A false condition jumps to elseLabel. Without an else part that label is bound right after the
  // then part.
  FIfExpr->EmitByteCode(C, erPopJmpIfFalse, elseLabel);
  FThenStmt->EmitByteCode(C);
  if (FElseStmt) {
    TQOBLabel* endLabel = code.CreateLabel();
    // The then part jumps over the else part to the end.
    code.Emit(icJump, endLabel);
    code.BindLabel(elseLabel);
    FElseStmt->EmitByteCode(C);
    code.BindLabel(endLabel);
  } else {
    code.BindLabel(elseLabel);
  }
}

void TQOBWhileStmt::DoEmitByteCode(TQOBContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* body = code.CreateLabel();
  TQOBLabel* cond = code.CreateLabel();
  // The enclosing loop's Break and Continue targets are saved and restored at the end, so after an
  // inner loop Break again reaches the outer loop's end.
  const TQOBEBC saved = C.CurEBC;
  C.CurEBC.BreakL = code.CreateLabel();
  C.CurEBC.ContinueL = cond;
  // The condition is placed after the body and entered by this jump, so each iteration needs only
  // one conditional jump back to the body.
  code.Emit(icJump, cond);
  code.BindLabel(body);
  FStmt->EmitByteCode(C);
  code.BindLabel(cond);
  // The test gets a break location, so a debugger can stop on every evaluation of the condition.
  code.SetNextInstrBreakable();
  FWhileExpr->EmitByteCode(C, erPopJmpIfTrue, body);
  code.BindLabel(C.CurEBC.BreakL);
  C.CurEBC = saved;
}

void TQOBRepeatStmt::DoEmitByteCode(TQOBContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* top = code.CreateLabel();
  code.BindLabel(top);
  const TQOBEBC saved = C.CurEBC;
  C.CurEBC.BreakL = code.CreateLabel();
  C.CurEBC.ContinueL = code.CreateLabel();
  FStmtList.EmitByteCode(C);
  code.BindLabel(C.CurEBC.ContinueL);
  code.SetNextInstrBreakable();
  // The body always runs once first. `until X` jumps back to the top while X is false.
  FRepeatExpr->EmitByteCode(C, erPopJmpIfFalse, top);
  code.BindLabel(C.CurEBC.BreakL);
  C.CurEBC = saved;
}

void TQOBForStmt::DoEmitByteCode(TQOBContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* body = code.CreateLabel();
  TQOBLabel* cond = code.CreateLabel();
  const TQOBEBC saved = C.CurEBC;
  C.CurEBC.BreakL = code.CreateLabel();
  C.CurEBC.ContinueL = code.CreateLabel();

  // A local loop variable is initialised by slot. Any other variable has its reference pushed
  // before the start value.
  const TQOBNameSearchRes var = C.CurNamespace->CompileTimeFind(FVarExpr->FItems[0]->FName);
  TQOBFor* loop;
  if (var.ObjKind == srLocalVar) {
    loop = code.AddFor(body, var.LocalVarIndex, false);
    FFromExpr->EmitByteCode(C);
    code.Emit(icForInitLocal, loop);
  } else {
    loop = code.AddFor(body, false);
    FVarExpr->EmitRefByteCode(C);
    FFromExpr->EmitByteCode(C);
    code.Emit(icForInitLValue, loop);
  }
  // The end value is computed once, before the first iteration.
  FToExpr->EmitByteCode(C);
  // The end value is kept in the loop's own local slot.
  code.Emit(icAssignLocalVar, TQOBInstrData(loop->FToVar));
  code.Emit(icJump, cond);
  code.BindLabel(body);
  FStmt->EmitByteCode(C);
  code.BindLabel(C.CurEBC.ContinueL);
  // Continue lands on this step, so the counter still changes before the next test.
  code.Emit(FCounterKind == ckTo ? icForInc : icForDec, loop);
  code.BindLabel(cond);
  code.SetNextInstrBreakable();
  // The first jump goes straight here, so `for i := 1 to 0` never runs the body.
  code.Emit(FCounterKind == ckTo ? icForJmpIfLE : icForJmpIfGE, loop);
  code.BindLabel(C.CurEBC.BreakL);
  C.CurEBC = saved;
}

void TQOBCaseStmt::DoEmitByteCode(TQOBContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* endLabel = code.CreateLabel();
  TQOBLabel* elseLabel = code.CreateLabel();
  std::vector<TQOBLabel*> selectorLabels;
  for (size_t i = 0; i < FSelectors.size(); ++i) selectorLabels.push_back(code.CreateLabel());

  // The case value stays on the stack through all the tests, which are checked in source order, so
  // the first match wins.
  FCaseExpr->EmitByteCode(C);
  for (size_t i = 0; i < FSelectors.size(); ++i) {
    for (TQOBCaseLabel& label : FSelectors[i].FLabels) {
      // A matching test drops the case value before it jumps.
      TQOBSourcePosScope pos(code, label.FSourcePos);
      label.FFirstExpr->EmitByteCode(C);
      if (label.FSecondExpr) {
        label.FSecondExpr->EmitByteCode(C);
        code.Emit(icCaseJmpIfInRange, selectorLabels[i]);
      } else {
        code.Emit(icCaseJmpIfEqual, selectorLabels[i]);
      }
    }
  }
  // When no label matches, the case value is still on the stack, so it is dropped here.
  code.Emit(icPop);  // no label matched
  code.Emit(icJump, elseLabel);
  for (size_t i = 0; i < FSelectors.size(); ++i) {
    code.BindLabel(selectorLabels[i]);
    FSelectors[i].FStmt->EmitByteCode(C);
    // Each selector jumps past the others and past the else statements.
    code.Emit(icJump, endLabel);
  }
  code.BindLabel(elseLabel);
  FElseStmts.EmitByteCode(C);
  code.BindLabel(endLabel);
}

void TQOBRaiseStmt::DoEmitByteCode(TQOBContext& C) {
  if (FExpr) {
    FExpr->EmitByteCode(C);
    C.Code->Emit(icRaise);
  } else {
    // CurReraise is the try statement whose handlers are being emitted; its exception variable
    // holds the exception being handled.
    C.Code->Emit(isReraise, TQOBInstrData(C.CurReraise->FExceptionVar));
  }
}

}  // namespace qob
