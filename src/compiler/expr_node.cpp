// The emission entries of every expression node.
#include "compiler/expr_node.h"

#include "compiler/expr_emit.h"

namespace qob {

// Builds a fresh context around the given bytecode and namespace, then emits with erStack and no
// jump label, so the value stays on the stack.
void TQOBExprNode::Emit(TQOBAbstractNamespace* ANamespace, TQOBByteCode* AByteCode) {
  TQOBContext C;
  C.Code = AByteCode;
  C.CurNamespace = ANamespace;
  EmitByteCode(C, erStack, nullptr);
}

void TQOBExprNode::EmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, TQOBLabel* AJmpLabel) {
  // The position scope lives until the method returns, so it also covers the instructions
  // QOBFinishPending adds.
  TQOBSourcePosScope pos(*C.Code, FSourcePos);
  // Starts true: a node that finishes the result itself clears it, and QOBFinishPending then
  // finishes any value left on the stack according to AEmitRes and AJmpLabel.
  bool pending = true;
  DoEmitByteCode(C, AEmitRes, pending, AJmpLabel);
  if (pending) QOBFinishPending(C, AEmitRes, AJmpLabel);
}

void TQOBExprNode::EmitRefByteCode(TQOBContext& C) {
  TQOBSourcePosScope pos(*C.Code, FSourcePos);
  DoEmitRefByteCode(C);
}

void TQOBExprNode::EmitArgument(TQOBContext& C) {
  TQOBSourcePosScope pos(*C.Code, FSourcePos);
  DoEmitArgByteCode(C);
}

}  // namespace qob
