// Byte code of VB statements other than Try.
#include <cassert>

#include "compiler/expr_emit.h"
#include "vb/vb_ast_decl.h"
#include "vb/vb_ast_stmt.h"

namespace qob {

// The expression is emitted in erNoRes mode with no target label, so the statement keeps none of
// its value.
void TQOBVbExpressionStmt::DoEmitByteCode(TQOBVbContext& C) {
  FExpr->EmitByteCode(C, erNoRes, nullptr);
}

void TQOBVbCallStmt::DoEmitByteCode(TQOBVbContext& C) {
  // `Call Foo` always calls, also without brackets.
  TQOBDesignatorItem& last = FDesignator->LastItem();
  // This changes the syntax tree itself: a bare `Call Foo` gets VB round brackets, so the
  // designator is emitted as a call with an empty argument list instead of as a plain reference.
  if (last.FBracketType == bkNon) last.FBracketType = bkVbRound;
  FDesignator->EmitByteCode(C, erNoRes, nullptr);
}

void TQOBVbAssignmentStmt::DoEmitByteCode(TQOBVbContext& C) {
  FLeftExpr->EmitAssignment(C, *FRightExpr);
}

// The reference is pushed before the value because icAssignLValue takes both, and the value
// assigned is Unassigned.
void TQOBVbEraseStmt::DoEmitByteCode(TQOBVbContext& C) {
  FExpr->EmitRefByteCode(C);
  C.Code->Emit(icPushUnassigned);
  C.Code->Emit(icAssignLValue);
}

namespace {

// Lower bound 0 and the upper bound as written, for each dimension.
void EmitBounds(TQOBContext& C, std::vector<TQOBVbExpressionPtr>& ADims) {
  // Each dimension pushes two values, lower then upper. For `Dim a(3, 5)` the pushes are 0, 3, 0,
  // 5, so the array instruction finds 2 × count values on the stack.
  for (TQOBVbExpressionPtr& dim : ADims) {
    C.Code->Emit(icPush0);
    dim->EmitByteCode(C);
  }
}

}  // namespace

// Each declared variable is handled on its own, under its own source position, and ends in at most
// one assignment to its local slot or its global object.
void TQOBVbDimStmt::DoEmitByteCode(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  for (TQOBVbDimVarDecl& decl : FVarDecls) {
    TQOBSourcePosScope pos(code, decl.FSourcePos);
    // A dimensioned array is created from its bounds, and the array record holds the dimension
    // count and the element type.
    if (decl.FIsArray && !decl.FArrayDims.empty()) {
      EmitBounds(C, decl.FArrayDims);
      code.Emit(icArrayCreate,
                code.AddArray(static_cast<int32_t>(decl.FArrayDims.size()), decl.FElemType));
    } else if (decl.FIsArray) {
      // An array declared without dimensions, such as `Dim a()`, starts as Unassigned.
      code.Emit(icPushUnassigned);
    } else if (decl.FIniter) {
      decl.FIniter->EmitByteCode(C);
    } else {
      // A plain variable without an initializer emits nothing at all, so the assignment below is
      // skipped.
      continue;
    }
    // A declaration with FLocal set goes to that local's slot index. Any other declaration goes to
    // FGlobal.
    if (decl.FLocal)
      code.Emit(icAssignLocalVar, TQOBInstrData(decl.FLocal->FIndex));
    else
      code.Emit(icAssignGlobalVar, static_cast<TQOBGlobalValuedObject*>(decl.FGlobal));
  }
}

// For each variable, a redim record is built that holds the dimension count, the element type and
// FPreserve. The bounds are then emitted in the same 0/upper pairs as Dim.
void TQOBVbRedimStmt::DoEmitByteCode(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  for (TQOBVbRedimVarDecl& decl : FVarDecls) {
    TQOBSourcePosScope pos(code, decl.FSourcePos);
    const int32_t dims = static_cast<int32_t>(decl.FArrayDims.size());
    // Only the name of the designator's last item is looked up, and it is looked up at compile
    // time in the current namespace.
    const TQOBNameSearchRes var = C.CurNamespace->CompileTimeFind(decl.FVarExpr->LastItem().FName);
    // For a local variable, the record also stores the slot, so only the bounds go on the stack.
    // Any other target first pushes a reference, which icArrayRedimLValue then takes under the
    // bounds.
    if (var.ObjKind == srLocalVar) {
      TQOBArrayRedim* redim =
          code.AddArrayRedim(dims, decl.FElemType, var.LocalVarIndex, FPreserve);
      EmitBounds(C, decl.FArrayDims);
      code.Emit(icArrayRedimLocal, redim);
    } else {
      TQOBArrayRedim* redim = code.AddArrayRedim(dims, decl.FElemType, FPreserve);
      decl.FVarExpr->EmitRefByteCode(C);
      EmitBounds(C, decl.FArrayDims);
      code.Emit(icArrayRedimLValue, redim);
    }
  }
}

// Every target comes from C.CurExits. For and Do loops set these labels for their bodies, and Try
// replaces them with its own exit code, so an Exit inside a handler passes through that code
// first.
void TQOBVbExitStmt::DoEmitByteCode(TQOBVbContext& C) {
  switch (FExitType) {
    case TQOBVbExitType::etFor:
      // Exit For is only valid while a loop has set ForL, and the assert checks that this label
      // exists.
      assert(C.CurExits.ForL);
      C.Code->Emit(icJump, C.CurExits.ForL);
      break;
    case TQOBVbExitType::etDo:
      assert(C.CurExits.DoL);
      C.Code->Emit(icJump, C.CurExits.DoL);
      break;
    case TQOBVbExitType::etFunction:
    case TQOBVbExitType::etSub:
      QOBJumpOrReturn(*C.Code, C.CurExits.ProcL);
      break;
  }
}

// The value is stored as the result before the procedure is left the same way as Exit Function or
// Exit Sub.
void TQOBVbReturnStmt::DoEmitByteCode(TQOBVbContext& C) {
  if (FExpr) {
    FExpr->EmitByteCode(C);
    C.Code->Emit(icAssignResult);
  }
  QOBJumpOrReturn(*C.Code, C.CurExits.ProcL);
}

void TQOBVbThrowStmt::DoEmitByteCode(TQOBVbContext& C) {
  if (FExpr) {
    FExpr->EmitByteCode(C);
    C.Code->Emit(icRaise);
  } else {
    // A bare Throw reraises the exception of the innermost handler, which is the Try that
    // EmitTryCatch stores in C.CurReraise while it emits its clauses.
    C.Code->Emit(isReraise, TQOBInstrData(C.CurReraise->FExceptionVar));
  }
}

// Each If or ElseIf block tests its condition and, when it is false, jumps to a fresh label. That
// label is bound at the start of the next block's test, so a failed test falls through to the next
// ElseIf.
void TQOBVbIfStmt::DoEmitByteCode(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* falseLabel = nullptr;
  TQOBLabel* endLabel = nullptr;
  for (size_t i = 0; i < FBlocks.size(); ++i) {
    TQOBVbIfBlock& block = FBlocks[i];
    // The false label of the block before is bound here, right before this block's test.
    if (falseLabel) code.BindLabel(falseLabel);
    falseLabel = code.CreateLabel();
    TQOBSourcePosScope pos(code, block.FSourcePos);
    code.SetNextInstrBreakable();
    block.FCondition->EmitByteCode(C, erPopJmpIfFalse, falseLabel);
    block.FStmtList.EmitByteCode(C);
    // A jump to the end is needed only when more code follows this block. The last block of an If
    // without Else falls straight through to its false label, so a single `If … End If` creates no
    // end label at all.
    if (FHasElse || i + 1 < FBlocks.size()) {
      if (!endLabel) endLabel = code.CreateLabel();
      code.Emit(icJump, endLabel);
    }
  }
  // The last false label is bound here, ahead of the Else list, which may be empty.
  code.BindLabel(falseLabel);
  FElseStmtList.EmitByteCode(C);
  if (endLabel) code.BindLabel(endLabel);
}

// The selector value is pushed once, and every Case value is compared against it in source order.
// All tests come first and all bodies after them, which is why each case label is created before
// any test. For example, `Case 1, 2` and then `Case 3` give tests 1→L0, 2→L0 and 3→L1.
void TQOBVbSelectStmt::DoEmitByteCode(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  TQOBLabel* endLabel = code.CreateLabel();
  TQOBLabel* elseLabel = code.CreateLabel();
  std::vector<TQOBLabel*> caseLabels;
  for (size_t i = 0; i < FSelectors.size(); ++i) caseLabels.push_back(code.CreateLabel());

  FExpr->EmitByteCode(C);
  for (size_t i = 0; i < FSelectors.size(); ++i) {
    TQOBSourcePosScope pos(code, FSelectors[i].FSourcePos);
    // A matching test drops the selector before it jumps.
    for (TQOBVbExpressionPtr& label : FSelectors[i].FLabels) {
      label->EmitByteCode(C);
      code.Emit(icCaseJmpIfEqual, caseLabels[i]);
    }
  }
  code.Emit(icPop);  // no label matched
  code.Emit(icJump, elseLabel);
  // Each body ends with a jump to the end, so control never falls into the next Case.
  for (size_t i = 0; i < FSelectors.size(); ++i) {
    code.BindLabel(caseLabels[i]);
    FSelectors[i].FStmts.EmitByteCode(C);
    code.Emit(icJump, endLabel);
  }
  code.BindLabel(elseLabel);
  FElseStmts.EmitByteCode(C);
  code.BindLabel(endLabel);
}

void TQOBVbForStmt::DoEmitByteCode(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  // The exits in effect outside the loop are saved and restored at the end, so Exit For inside the
  // body targets this loop's ForL and nothing outside it.
  const TQOBVbExitLabels saved = C.CurExits;
  TQOBLabel* body = code.CreateLabel();
  TQOBLabel* test = code.CreateLabel();
  C.CurExits.ForL = code.CreateLabel();
  const bool hasStep = FStepExpr != nullptr;

  const TQOBNameSearchRes var = C.CurNamespace->CompileTimeFind(FVarExpr->LastItem().FName);
  TQOBFor* loop;
  // A local loop variable is named in the loop record by its slot, so only the start value is
  // pushed. Any other variable first pushes a reference to itself.
  if (var.ObjKind == srLocalVar) {
    loop = code.AddFor(body, var.LocalVarIndex, hasStep);
    FFromExpr->EmitByteCode(C);
    code.Emit(icForInitLocal, loop);
  } else {
    loop = code.AddFor(body, hasStep);
    FVarExpr->EmitRefByteCode(C);
    FFromExpr->EmitByteCode(C);
    code.Emit(icForInitLValue, loop);
  }
  // The bounds and the step are computed once, before the first iteration.
  FToExpr->EmitByteCode(C);
  // The end value and the step go into the record's own local slots, FToVar and FStepVar.
  code.Emit(icAssignLocalVar, TQOBInstrData(loop->FToVar));
  if (hasStep) {
    FStepExpr->EmitByteCode(C);
    code.Emit(icAssignLocalVar, TQOBInstrData(loop->FStepVar));
  }
  // Control enters at the test, so the body may run zero times.
  code.Emit(icJump, test);
  code.BindLabel(body);
  FStmts.EmitByteCode(C);
  // The increment comes after the body, and the test then jumps back to the body label.
  code.Emit(hasStep ? icForIncStep : icForInc, loop);
  code.BindLabel(test);
  code.SetNextInstrBreakable();
  code.Emit(hasStep ? icForJmpStep : icForJmpIfLE, loop);
  code.BindLabel(C.CurExits.ForL);
  C.CurExits = saved;
}

void TQOBVbDoLoopStmt::DoEmitByteCode(TQOBVbContext& C) {
  TQOBByteCode& code = *C.Code;
  const TQOBVbExitLabels saved = C.CurExits;
  TQOBLabel* cond = code.CreateLabel();
  TQOBLabel* top = code.CreateLabel();
  C.CurExits.DoL = code.CreateLabel();
  // With ccBeforeStmts (`Do While x … Loop`), the code jumps straight to the condition. Otherwise
  // the body runs at least once.
  if (FCondCheck == TQOBVbConditionCheck::ccBeforeStmts) code.Emit(icJump, cond);
  code.BindLabel(top);
  FStmts.EmitByteCode(C);
  code.BindLabel(cond);
  if (FExpr) {
    code.SetNextInstrBreakable();
    // With While, the loop repeats while the condition is true, and with the other loop type while
    // it is false. Either way the jump goes back to the top.
    FExpr->EmitByteCode(C, FLoopType == TQOBVbLoopType::ltWhile ? erPopJmpIfTrue : erPopJmpIfFalse,
                        top);
  } else {
    // A Do loop without a condition only ends through Exit Do or a procedure exit.
    code.Emit(icJump, top);
  }
  code.BindLabel(C.CurExits.DoL);
  C.CurExits = saved;
}

}  // namespace qob
