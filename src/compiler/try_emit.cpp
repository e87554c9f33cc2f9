// The try steps both languages share; see try_emit.h.
#include "compiler/try_emit.h"

#include "compiler/expr_emit.h"

namespace qob {

TQOBTry* QOBBeginTryExcept(TQOBByteCode& ACode) {
  TQOBTry* T = ACode.BeginProtectedBlock();
  T->FHandlerLabel = ACode.CreateLabel();
  // Reserves a two-slot local array for the exception; QOBEmitReraise and icExceptToVar use its
  // first slot.
  T->FExceptionVar = ACode.AddLocalVarArray(2);
  return T;
}

void QOBBeginHandlerCode(TQOBContext& C, TQOBTry* T) {
  // The handler label is bound inside the handler code, and its first instruction restores the
  // try's scope, whatever scope was current when the exception was raised.
  C.Code->BeginExcHdrCode(T);
  C.Code->BindLabel(T->FHandlerLabel);
  C.Code->Emit(icSetNamespace, C.CurNamespace);
}

TQOBLabel* QOBEmitHandlerTest(TQOBContext& C, TQOBTry* T, TQOBExprNode& AClass) {
  TQOBLabel* entry = C.Code->CreateLabel();
  // The class value is left on the stack for icExceptJmpIfIs, which jumps to entry through T's
  // exception-jump record. entry stays unbound: QOBEmitHandlerWithVar binds it.
  AClass.EmitByteCode(C);
  C.Code->Emit(icExceptJmpIfIs, C.Code->AddExcJmp(T, entry));
  return entry;
}

void QOBEndHandler(TQOBByteCode& ACode, TQOBLabel* AEnd) {
  // The exception is marked done before leaving for AEnd.
  ACode.Emit(icExceptDone);
  ACode.Emit(icJump, AEnd);
}

void QOBEmitReraise(TQOBByteCode& ACode, TQOBTry* T) {
  ACode.Emit(isReraise, TQOBInstrData(T->FExceptionVar));
}

void QOBLeaveHandler(TQOBByteCode& ACode, TQOBAbstractNamespace* ATryNamespace) {
  // The scope is restored before the exception is ended, matching QOBEmitHandlerWithVar's own
  // exit.
  ACode.Emit(icSetNamespace, ATryNamespace);
  ACode.Emit(icExceptDone);
}

void QOBEmitHandlerExit(TQOBByteCode& ACode, TQOBLabel* AFrom, TQOBAbstractNamespace* ATryNamespace,
                        TQOBLabel* ATarget) {
  ACode.BindLabel(AFrom);
  QOBLeaveHandler(ACode, ATryNamespace);
  // A null ATarget leaves the activation instead of jumping.
  QOBJumpOrReturn(ACode, ATarget);
}

// --- TQOBFinallyEmitter ----------------------------------------------------------

TQOBFinallyEmitter::TQOBFinallyEmitter(TQOBByteCode& ACode)
    : FCode(ACode), FTry(ACode.BeginProtectedBlock()) {
  FTry->FFinallyLabel = FCode.CreateLabel();
  FTry->FHandlerLabel = FCode.CreateLabel();
  FTry->FFinallyRetVar = FCode.AddLocalVar();
  FAfterNormal = FCode.CreateLabel();
  FTry->FExceptionVar = FCode.AddLocalVarArray(2);
  FEnd = FCode.CreateLabel();
}

TQOBLabel* TQOBFinallyEmitter::AddExit(TQOBLabel* ATarget) {
  // Each exit gets its own From and Return labels, so the finally return can tell the exits apart.
  FExits.push_back({FCode.CreateLabel(), FCode.CreateLabel(), ATarget});
  return FExits.back().From;
}

void TQOBFinallyEmitter::EndProtected() {
  FCode.EndProtectedBlock();
  // Normal completion calls the finally part, which returns to FAfterNormal, and then jumps over
  // the exits and the handler to FEnd.
  FCode.Emit(icCallFinally, FTry);
  FCode.BindLabel(FAfterNormal);
  FCode.Emit(icJump, FEnd);
}

TQOBLabel* TQOBFinallyEmitter::BeginFinally() {
  FCode.BeginExcHdrCode(FTry);
  // Created here and bound in Finish, where it raises an error.
  FFromFinally = FCode.CreateLabel();
  FCode.BindLabel(FTry->FFinallyLabel);
  return FFromFinally;
}

void TQOBFinallyEmitter::EndFinally() {
  // icFinallyRet goes back to whichever known return label the call came from.
  FCode.Emit(icFinallyRet, FTry);
  FCode.EndExcHdrCode(FTry);
}

void TQOBFinallyEmitter::EmitExit(const TExit& AExit) {
  FCode.BindLabel(AExit.From);
  FCode.Emit(icCallFinally, FTry);
  FCode.BindLabel(AExit.Return);
  QOBJumpOrReturn(FCode, AExit.Target);
}

void TQOBFinallyEmitter::Finish(TQOBAbstractNamespace* ATryNamespace) {
  // The first exit is emitted last: with exits A, B and C added in that order, the code runs B, C,
  // A.
  for (size_t i = 1; i < FExits.size(); ++i) EmitExit(FExits[i]);
  if (!FExits.empty()) EmitExit(FExits.front());

  FCode.BindLabel(FFromFinally);
  FCode.Emit(icRaiseEBCFromFinally);

  // The exception path restores the try's scope, runs the finally part, then re-raises the
  // exception.
  FCode.BindLabel(FTry->FHandlerLabel);
  FCode.Emit(icSetNamespace, ATryNamespace);
  FCode.Emit(icCallFinally, FTry);
  QOBEmitReraise(FCode, FTry);

  FCode.BindLabel(FEnd);
  // The returns a finally call may take: normal completion, then the exits
  // in the order they were added.
  FTry->AddKnownFinallyRet(FAfterNormal);
  // Every return label is registered, so icFinallyRet can only resume at one of these.
  for (const TExit& exit : FExits) FTry->AddKnownFinallyRet(exit.Return);
}

}  // namespace qob
