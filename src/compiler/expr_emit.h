// Code generation that the nodes of both languages share: finishing a value
// according to the emission mode, pushing a constant, jumping out, and
// the walk along the left spine of an operator chain, so that `a - b - c -
// ...` of any length is emitted without recursion per operand.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/emit_context.h"
#include "ole/variant.h"
#include "vm/bytecode.h"

namespace qob {

// Finishes a value a node left on the stack according to the mode.
inline void QOBFinishPending(TQOBContext& C, TQOBExprEmitRes AEmitRes, TQOBLabel* AJmpLabel) {
  switch (AEmitRes) {
    case erNoRes:
      C.Code->Emit(icPop);
      break;
    case erStack:
      break;
    case erPopJmpIfTrue:
      C.Code->Emit(icPopJmpIfTrue, AJmpLabel);
      break;
    case erPopJmpIfFalse:
      C.Code->Emit(icPopJmpIfFalse, AJmpLabel);
      break;
  }
}

// Pushes a constant; AValue must live as long as the byte code.
inline void QOBEmitLiteral(TQOBContext& C, const Variant& AValue) {
  if (AValue.Type() == varInteger && AValue.VInteger == 0)
    C.Code->Emit(icPush0);
  else if (AValue.IsEmpty())
    C.Code->Emit(icPushUnassigned);
  else
    C.Code->Emit(icPushLiteral, const_cast<Variant*>(&AValue));
}

// Jumps to ATarget, or leaves the activation when there is none.
inline void QOBJumpOrReturn(TQOBByteCode& ACode, TQOBLabel* ATarget) {
  if (ATarget)
    ACode.Emit(icJump, ATarget);
  else
    ACode.Emit(icRet);
}

// How a two-operand node is emitted.
struct TQOBBinaryShape {
  enum TKind : uint8_t {
    Plain,     // left, right, Instr
    Or,        // short circuit; the value is the left operand when true, else the right one
    And,       // the mirror image of Or
    Equality,  // like Plain; under erPopJmpIfTrue one JumpInstr instead
  };
  TKind Kind = Plain;
  TQOBInstrCode Instr = icRet;
  TQOBInstrCode JumpInstr = icRet;  // icPopJmpIfEqual or icPopJmpIfNotEqual
};

// Emits the operator chain whose top node is ATop. TBinary is a language's
// two-operand node: FLeftExpr and FRightExpr (owning pointers to the
// language's expressions, which have EmitByteCode(C, mode, label)),
// FSourcePos, Shape() and a static AsBinary(expression) that answers the
// node when an expression is one. The left operand of every node comes
// before any instruction of the node itself, so the spine is walked down
// planning each node, the innermost left operand is emitted, and the nodes
// are finished upwards.
template <class TBinary>
void QOBEmitBinaryChain(TQOBContext& C, const TBinary& ATop, TQOBExprEmitRes AEmitRes,
                        bool& AResPending, TQOBLabel* AJmpLabel) {
  struct TStep {
    const TBinary* Node;
    TQOBBinaryShape Shape;
    TQOBExprEmitRes Mode;
    TQOBLabel* JmpLabel;
    TQOBExprEmitRes LeftMode = erStack;
    TQOBLabel* LeftLabel = nullptr;
    TQOBLabel* ShortCircuit = nullptr;
    bool Pending = true;
    int32_t OldSourcePos = -1;
  };
  TQOBByteCode& code = *C.Code;
  // Short circuit: the left operand jumps past the right one when it decides.
  auto plan = [&code](TStep& AStep) {
    const bool isOr = AStep.Shape.Kind == TQOBBinaryShape::Or;
    if (!isOr && AStep.Shape.Kind != TQOBBinaryShape::And) return;
    switch (AStep.Mode) {
      case erStack:
        AStep.ShortCircuit = code.CreateLabel();
        break;
      case erPopJmpIfTrue:
        if (isOr) {
          AStep.LeftMode = erPopJmpIfTrue;
          AStep.LeftLabel = AStep.JmpLabel;
        } else {
          AStep.ShortCircuit = code.CreateLabel();
          AStep.LeftMode = erPopJmpIfFalse;
          AStep.LeftLabel = AStep.ShortCircuit;
        }
        break;
      case erPopJmpIfFalse:
        if (isOr) {
          AStep.ShortCircuit = code.CreateLabel();
          AStep.LeftMode = erPopJmpIfTrue;
          AStep.LeftLabel = AStep.ShortCircuit;
        } else {
          AStep.LeftMode = erPopJmpIfFalse;
          AStep.LeftLabel = AStep.JmpLabel;
        }
        break;
      case erNoRes:
        AStep.ShortCircuit = code.CreateLabel();
        AStep.LeftMode = isOr ? erPopJmpIfTrue : erPopJmpIfFalse;
        AStep.LeftLabel = AStep.ShortCircuit;
        break;
    }
  };
  auto finish = [&C, &code](TStep& AStep) {
    const TQOBBinaryShape& shape = AStep.Shape;
    if (shape.Kind == TQOBBinaryShape::Or || shape.Kind == TQOBBinaryShape::And) {
      AStep.Pending = false;
      if (AStep.Mode == erStack) {
        // The value is the left operand when it decides, else the right one.
        code.Emit(shape.Kind == TQOBBinaryShape::Or ? icJmpIfTrue : icJmpIfFalse,
                  AStep.ShortCircuit);
        code.Emit(icPop);
        AStep.Node->FRightExpr->EmitByteCode(C, erStack, nullptr);
      } else {
        AStep.Node->FRightExpr->EmitByteCode(C, AStep.Mode, AStep.JmpLabel);
      }
      if (AStep.ShortCircuit) code.BindLabel(AStep.ShortCircuit);
      return;
    }
    AStep.Node->FRightExpr->EmitByteCode(C, erStack, nullptr);
    if (shape.Kind == TQOBBinaryShape::Equality && AStep.Mode == erPopJmpIfTrue) {
      code.Emit(shape.JumpInstr, AStep.JmpLabel);
      AStep.Pending = false;
      return;
    }
    code.Emit(shape.Instr);
  };

  std::vector<TStep> spine;
  spine.push_back({&ATop, ATop.Shape(), AEmitRes, AJmpLabel});
  plan(spine.back());
  for (const TBinary* next = TBinary::AsBinary(ATop.FLeftExpr.get()); next;
       next = TBinary::AsBinary(next->FLeftExpr.get())) {
    const TStep& parent = spine.back();
    TStep step{next, next->Shape(), parent.LeftMode, parent.LeftLabel};
    code.BeginSourcePos(next->FSourcePos, step.OldSourcePos);
    plan(step);
    spine.push_back(step);
  }
  const TStep& innermost = spine.back();
  innermost.Node->FLeftExpr->EmitByteCode(C, innermost.LeftMode, innermost.LeftLabel);
  for (size_t i = spine.size(); i-- > 1;) {
    TStep& step = spine[i];
    finish(step);
    if (step.Pending) QOBFinishPending(C, step.Mode, step.JmpLabel);
    code.EndSourcePos(step.OldSourcePos);
  }
  finish(spine.front());
  AResPending = spine.front().Pending;
}

}  // namespace qob
