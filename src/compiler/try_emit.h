// The steps of try statements that both languages emit alike: opening a
// block with handlers, testing the exception's class, a handler that holds
// the exception in a variable of its own scope, the ways out of a handler,
// and the whole frame of a try with a finally part. What a language adds is
// which handlers there are, in which order, and where its exits go.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/emit_context.h"
#include "compiler/expr_node.h"
#include "vm/bytecode.h"

namespace qob {

// Opens a protected block whose exceptions go to handler code.
TQOBTry* QOBBeginTryExcept(TQOBByteCode& ACode);

// Starts the handler code of T, in the scope of the try.
void QOBBeginHandlerCode(TQOBContext& C, TQOBTry* T);

// A handler's entry, jumped to when the exception is an instance of the
// class AClass names.
TQOBLabel* QOBEmitHandlerTest(TQOBContext& C, TQOBTry* T, TQOBExprNode& AClass);

// Binds AEntry and runs AEmitBody in AScope, the handler's own scope, whose
// variable in slot ASlot holds the exception; then back to the try's scope.
template <class TBody>
void QOBEmitHandlerWithVar(TQOBContext& C, TQOBTry* T, TQOBLabel* AEntry,
                           TQOBAbstractNamespace* AScope, int32_t ASlot, TBody&& AEmitBody) {
  TQOBByteCode& code = *C.Code;
  TQOBAbstractNamespace* const outer = C.CurNamespace;
  C.CurNamespace = AScope;
  code.BindLabel(AEntry);
  code.Emit(icSetNamespace, AScope);
  code.Emit(icExceptToVar, TQOBInstrData(T->FExceptionVar));
  code.Emit(icAssignLocalVar, TQOBInstrData(ASlot));
  AEmitBody();
  code.Emit(icSetNamespace, outer);
  C.CurNamespace = outer;
}

// The end of a handler: the exception is handled, go on after the try.
void QOBEndHandler(TQOBByteCode& ACode, TQOBLabel* AEnd);

// An exception that no handler takes goes on.
void QOBEmitReraise(TQOBByteCode& ACode, TQOBTry* T);

// Ends the handled exception on a way out of a handler (Exit, Break,
// Continue, Return), back in the scope of the try: a handler with a
// variable runs in a scope of its own.
void QOBLeaveHandler(TQOBByteCode& ACode, TQOBAbstractNamespace* ATryNamespace);

// The code at AFrom that leaves a handler for ATarget (null: the activation).
void QOBEmitHandlerExit(TQOBByteCode& ACode, TQOBLabel* AFrom, TQOBAbstractNamespace* ATryNamespace,
                        TQOBLabel* ATarget);

// A try with a finally part. Every way out of the protected part calls the
// finally part first, then goes on to its target; the finally part itself
// may not be left by an exit. In order: the constructor, AddExit for each
// way out, the protected part, EndProtected, BeginFinally, the finally
// part, EndFinally, Finish.
class TQOBFinallyEmitter {
 public:
  explicit TQOBFinallyEmitter(TQOBByteCode& ACode);
  TQOBFinallyEmitter(const TQOBFinallyEmitter&) = delete;
  TQOBFinallyEmitter& operator=(const TQOBFinallyEmitter&) = delete;

  // A way out to ATarget (null: leave the activation); the protected part
  // jumps to the label answered. The first way added is the procedure's
  // exit: its code comes after the others'.
  TQOBLabel* AddExit(TQOBLabel* ATarget);
  void EndProtected();
  // Answers where exits inside the finally part jump: a run-time error.
  TQOBLabel* BeginFinally();
  void EndFinally();
  // The exits' code and the handler that runs the finally part for an
  // exception, in the scope ATryNamespace.
  void Finish(TQOBAbstractNamespace* ATryNamespace);

 private:
  struct TExit {
    TQOBLabel* From;    // the protected part jumps here
    TQOBLabel* Return;  // the finally call returns here
    TQOBLabel* Target;
  };
  void EmitExit(const TExit& AExit);

  TQOBByteCode& FCode;
  TQOBTry* FTry;
  TQOBLabel* FAfterNormal;
  TQOBLabel* FEnd;
  TQOBLabel* FFromFinally = nullptr;
  std::vector<TExit> FExits;
};

}  // namespace qob
