// Byte code of expressions (designators are in their own file).
#include <vector>

#include "pascal/pas_ast_expr.h"

namespace qob {
namespace {

// Maps an operator to the instruction that computes it; Shape uses this for every operator that
// has no special shape.
TQOBInstrCode InstrOf(TQOBBinaryOp AOp) {
  switch (AOp) {
    case bopGreater:
      return icGreater;
    case bopGreaterEqual:
      return icGreaterEqual;
    case bopEqual:
      return icEqual;
    case bopLess:
      return icLess;
    case bopLessEqual:
      return icLessEqual;
    case bopNotEqual:
      return icNotEqual;
    case bopIn:
      return icIn;
    case bopIs:
      return icIs;
    case bopPlus:
      return icPlus;
    case bopMinus:
      return icMinus;
    case bopXor:
      return icXor;
    case bopMultiply:
      return icMultiply;
    case bopDivide:
      return icDivide;
    case bopDiv:
      return icIntDiv;
    case bopMod:
      return icMod;
    case bopShl:
      return icShl;
    case bopShr:
      return icShr;
    case bopOr:
      return icOr;
    case bopAnd:
      return icAnd;
  }
  // Reached only for a value outside the operators listed above.
  return icPlus;
}

}  // namespace

// --- Leaves ----------------------------------------------------------------------

void TQOBLiteral::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes, bool&, TQOBLabel*) {
  // The emission mode is ignored, so the literal's value is always pushed.
  QOBEmitLiteral(C, FValue);
}

void TQOBEventMakeExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes, bool&, TQOBLabel*) {
  // The handler's procedure name is passed to the instruction by address.
  C.Code->Emit(icEventHandlerMake, &FStrProcName);
}

void TQOBPasSetExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes, bool&, TQOBLabel*) {
  C.Code->Emit(icPush0);  // the empty set
  // Each element adds to the set value on the stack. For [1, 3..5] the code is: push 0, push 1,
  // AddValToSet, push 3, push 5, AddRangeToSet.
  for (TQOBSetElement& element : FSetElements) {
    TQOBSourcePosScope pos(*C.Code, element.FSourcePos);
    element.FLeftExpr->EmitByteCode(C);
    if (element.FRightExpr) {
      element.FRightExpr->EmitByteCode(C);
      C.Code->Emit(icAddRangeToSet);
    } else {
      C.Code->Emit(icAddValToSet);
    }
  }
}

void TQOBArrayExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes, bool&, TQOBLabel*) {
  for (TQOBArrayDim& dim : FArrayDims) {
    TQOBSourcePosScope pos(*C.Code, dim.FSourcePos);
    // Each dimension pushes its low bound and then its high bound. AddArray records the dimension
    // count and element type that icArrayCreate reads with these bounds.
    dim.FLeftExpr->EmitByteCode(C);
    dim.FRightExpr->EmitByteCode(C);
  }
  TQOBArray* array = C.Code->AddArray(static_cast<int32_t>(FArrayDims.size()), FElemVarType);
  C.Code->Emit(icArrayCreate, array);
}

// --- Unary -------------------------------------------------------------------------

void TQOBUnaryExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                                   TQOBLabel* AJmpLabel) {
  switch (FOperator) {
    case uopPlus:
      FExpr->EmitByteCode(C);
      C.Code->Emit(icUnaryPlus);
      break;
    case uopMinus:
      FExpr->EmitByteCode(C);
      C.Code->Emit(icUnaryMinus);
      break;
    case uopNot:
      // Under a jump the operand jumps on the opposite outcome; no value is built.
      if (AEmitRes == erPopJmpIfTrue) {
        FExpr->EmitByteCode(C, erPopJmpIfFalse, AJmpLabel);
        AResPending = false;
      } else if (AEmitRes == erPopJmpIfFalse) {
        FExpr->EmitByteCode(C, erPopJmpIfTrue, AJmpLabel);
        AResPending = false;
      } else {
        FExpr->EmitByteCode(C);
        C.Code->Emit(icUnaryNot);
      }
      break;
  }
}

// --- Binary ------------------------------------------------------------------------

TQOBBinaryExpr::~TQOBBinaryExpr() {
  // Unlink the left spine one node at a time so that a long chain is not
  // destroyed by recursion as deep as the chain.
  TQOBExpressionPtr left = std::move(FLeftExpr);
  // Each pass takes over the left operand of the current node, so the old node is destroyed with
  // an empty left side and its own destructor loop ends at once.
  while (auto* binary = dynamic_cast<TQOBBinaryExpr*>(left.get())) {
    TQOBExpressionPtr next = std::move(binary->FLeftExpr);
    left = std::move(next);
  }
}

// Or and And carry no instructions. Equality and inequality carry both the comparison instruction
// and the matching pop-and-jump instruction that the chain emitter uses under a jump.
TQOBBinaryShape TQOBBinaryExpr::Shape() const noexcept {
  switch (FOperator) {
    case bopOr:
      return {TQOBBinaryShape::Or};
    case bopAnd:
      return {TQOBBinaryShape::And};
    case bopEqual:
      return {TQOBBinaryShape::Equality, icEqual, icPopJmpIfEqual};
    case bopNotEqual:
      return {TQOBBinaryShape::Equality, icNotEqual, icPopJmpIfNotEqual};
    default:
      return {TQOBBinaryShape::Plain, InstrOf(FOperator)};
  }
}

void TQOBBinaryExpr::DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                                    TQOBLabel* AJmpLabel) {
  // The whole left-nested chain is emitted by the shared emitter, guided by each node's Shape.
  QOBEmitBinaryChain(C, *this, AEmitRes, AResPending, AJmpLabel);
}

}  // namespace qob
