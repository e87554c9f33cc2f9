// The base of the expression nodes of both languages: the position bracket
// around every emission, finishing a pending value by mode, and the hooks a
// node overrides. Each language derives its own expression base from it, so
// that its tree holds only its own nodes.
#pragma once

#include <cstdint>

#include "compiler/emit_context.h"
#include "compiler/language.h"

namespace qob {

class TQOBExprNode : public IQOBEmitable, public IQOBArgumentExpr {
 public:
  explicit TQOBExprNode(int32_t ASourcePos = 0) : FSourcePos(ASourcePos) {}

  // Dynamic code: the value stays on the stack; never a break location.
  void Emit(TQOBAbstractNamespace* ANamespace, TQOBByteCode* AByteCode) override;
  void EmitByteCode(TQOBContext& C) { EmitByteCode(C, erStack, nullptr); }
  void EmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, TQOBLabel* AJmpLabel);
  // Leaves a reference where the expression names something assignable, else the value.
  void EmitRefByteCode(TQOBContext& C);

  void EmitValue(TQOBContext& C) override { EmitByteCode(C); }
  void EmitArgument(TQOBContext& C) override;

  int32_t FSourcePos;

 protected:
  // AResPending stays true when the node left its value on the stack for the
  // caller to finish according to AEmitRes.
  virtual void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                              TQOBLabel* AJmpLabel) = 0;
  virtual void DoEmitRefByteCode(TQOBContext& C) { EmitByteCode(C); }
  virtual void DoEmitArgByteCode(TQOBContext& C) { EmitByteCode(C); }
};

}  // namespace qob
