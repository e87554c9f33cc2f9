// Byte code of VB expressions.
#include "vb/vb_ast_expr.h"

namespace qob {
namespace {

using enum TQOBVbBinaryOp;

// Maps each binary operator that compiles to a single instruction onto it; Shape only calls this
// for the operators other than Or, And, equality and inequality.
TQOBInstrCode InstrOf(TQOBVbBinaryOp AOp) {
  switch (AOp) {
    case boPlus:
      return icPlus;
    case boMinus:
      return icMinus;
    case boMult:
      return icMultiply;
    case boDivide:
      return icDivide;
    case boIntDivide:
      return icIntDiv;
    case boMod:
      return icMod;
    case boExp:
      return icPower;
    case boImp:
      return icImp;
    case boEqv:
      return icEqv;
    case boXor:
      return icXor;
    case boGreater:
      return icGreater;
    case boGreaterEqual:
      return icGreaterEqual;
    case boLess:
      return icLess;
    case boLessEqual:
      return icLessEqual;
    case boEqual:
      return icEqual;
    case boNotEqual:
      return icNotEqual;
    case boStrConcat:
      return icStrConcat;
    case boIs:
      return icRefEqual;
    case boIsNot:
      return icRefNotEqual;
    case boTypeOfIs:
      return icIs;
    case boOr:
    case boAnd:
      break;  // short circuit, never one instruction
  }
  // Or and And end up here, and the icRet they get is never used, because Shape returns their own
  // shapes before it would ask for an instruction.
  return icRet;
}

}  // namespace

// --- Leaves --------------------------------------------------------------------------

void TQOBVbLiteralExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                                       TQOBLabel* AJmpLabel) {
  // A constant condition that decides the jump is the jump itself.
  if (FValue.Type() == varBoolean && ((AEmitRes == erPopJmpIfTrue && FValue.VBoolean) ||
                                      (AEmitRes == erPopJmpIfFalse && !FValue.VBoolean))) {
    // The literal decides the jump on its own, so an unconditional jump replaces it, no value is
    // pushed, and AResPending is cleared to say nothing is left to pop.
    C.Code->Emit(icJump, AJmpLabel);
    AResPending = false;
    return;
  }
  // Any other literal is pushed, including a Boolean that would never take the jump, and
  // AResPending keeps the value the caller gave it.
  QOBEmitLiteral(C, FValue);
}

void TQOBVbDesignatorExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool&,
                                          TQOBLabel*) {
  // A value is loaded only when the caller asks for one; with erNoRes the designator is emitted
  // without asking for one.
  EmitDesignatorValue(C, AEmitRes != erNoRes);
}

void TQOBVbDesignatorExpr::DoEmitRefByteCode(TQOBContext& C) {
  EmitDesignatorReference(C);
}

void TQOBVbDesignatorExpr::DoEmitArgByteCode(TQOBContext& C) {
  EmitDesignatorArgument(C);
}

// --- Operators -------------------------------------------------------------------------

void TQOBVbUnaryOpExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                                       TQOBLabel* AJmpLabel) {
  switch (FOpType) {
    case TQOBVbUnaryOp::uoPlus:
      // Plus and minus always build their value, whatever AEmitRes asks for, and AResPending is
      // left unchanged.
      FOperand->EmitByteCode(C);
      C.Code->Emit(icUnaryPlus);
      break;
    case TQOBVbUnaryOp::uoMinus:
      FOperand->EmitByteCode(C);
      C.Code->Emit(icUnaryMinus);
      break;
    case TQOBVbUnaryOp::uoNot:
      // Under a jump the operand jumps on the opposite outcome; no value is built.
      if (AEmitRes == erPopJmpIfTrue) {
        // Example: Not x under erPopJmpIfTrue becomes x under erPopJmpIfFalse, so the jump is
        // taken exactly when x is false.
        FOperand->EmitByteCode(C, erPopJmpIfFalse, AJmpLabel);
        AResPending = false;
      } else if (AEmitRes == erPopJmpIfFalse) {
        FOperand->EmitByteCode(C, erPopJmpIfTrue, AJmpLabel);
        AResPending = false;
      } else {
        FOperand->EmitByteCode(C);
        C.Code->Emit(icUnaryNot);
      }
      break;
  }
}

TQOBVbBinaryOpExpr::~TQOBVbBinaryOpExpr() {
  // Unlink the left spine one node at a time so that a long chain is not
  // destroyed by recursion as deep as the chain.
  TQOBVbExpressionPtr left = std::move(FLeftExpr);
  // Each step moves a node's left child out before that node is released by the reassignment
  // below, so its own destructor finds FLeftExpr empty and stops at once; right operands are still
  // destroyed as ordinary members.
  while (auto* binary = dynamic_cast<TQOBVbBinaryOpExpr*>(left.get())) {
    TQOBVbExpressionPtr next = std::move(binary->FLeftExpr);
    left = std::move(next);
  }
}

TQOBBinaryShape TQOBVbBinaryOpExpr::Shape() const noexcept {
  switch (FOpType) {
    case boOr:
      return {TQOBBinaryShape::Or};
    case boAnd:
      return {TQOBBinaryShape::And};
    case boEqual:
      // Equality shapes carry two instructions: one that pushes the comparison's result, and one
      // that compares, pops and jumps in a single step.
      return {TQOBBinaryShape::Equality, icEqual, icPopJmpIfEqual};
    case boNotEqual:
      return {TQOBBinaryShape::Equality, icNotEqual, icPopJmpIfNotEqual};
    default:
      return {TQOBBinaryShape::Plain, InstrOf(FOpType)};
  }
}

void TQOBVbBinaryOpExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                                        TQOBLabel* AJmpLabel) {
  QOBEmitBinaryChain(C, *this, AEmitRes, AResPending, AJmpLabel);
}

}  // namespace qob
