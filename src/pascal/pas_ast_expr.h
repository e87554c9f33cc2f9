// Expression nodes of the Pascal-like syntax tree. Every node owns its
// operands; instructions emitted from a node may point into it, so a tree
// lives as long as the byte code made from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/designator.h"
#include "compiler/expr_emit.h"
#include "compiler/expr_node.h"
#include "ole/variant.h"

namespace qob {

// The Pascal-like tree's expression base; a tree holds only these.
class TQOBExpression : public TQOBExprNode {
 public:
  using TQOBExprNode::TQOBExprNode;
};

using TQOBExpressionPtr = std::unique_ptr<TQOBExpression>;

class TQOBLiteral final : public TQOBExpression {
 public:
  TQOBLiteral(Variant AValue, int32_t ASourcePos)
      : TQOBExpression(ASourcePos), FValue(std::move(AValue)) {}

  Variant FValue;  // icPushLiteral points at it

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

enum TQOBUnaryOp : uint8_t { uopPlus, uopMinus, uopNot };

class TQOBUnaryExpr final : public TQOBExpression {
 public:
  TQOBUnaryExpr(TQOBUnaryOp AOperator, TQOBExpressionPtr AExpr)
      : FOperator(AOperator), FExpr(std::move(AExpr)) {}

  TQOBUnaryOp FOperator;
  TQOBExpressionPtr FExpr;

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

enum TQOBBinaryOp : uint8_t {
  bopGreater,
  bopGreaterEqual,
  bopEqual,
  bopLess,
  bopLessEqual,
  bopNotEqual,
  bopIn,
  bopIs,
  bopPlus,
  bopMinus,
  bopOr,
  bopXor,
  bopMultiply,
  bopDivide,
  bopDiv,
  bopMod,
  bopAnd,
  bopShl,
  bopShr,
};

// Operator chains are left-deep (`a - b - c` is `(a - b) - c`) and may be
// long; emission and destruction walk the left spine in a loop, so their
// native stack use does not grow with the chain.
class TQOBBinaryExpr final : public TQOBExpression {
 public:
  TQOBBinaryExpr(TQOBExpressionPtr ALeftExpr, TQOBExpressionPtr ARightExpr, TQOBBinaryOp AOperator,
                 int32_t ASourcePos)
      : TQOBExpression(ASourcePos),
        FLeftExpr(std::move(ALeftExpr)),
        FRightExpr(std::move(ARightExpr)),
        FOperator(AOperator) {}
  ~TQOBBinaryExpr() override;

  TQOBExpressionPtr FLeftExpr;
  TQOBExpressionPtr FRightExpr;
  TQOBBinaryOp FOperator;

  // For the shared emission of operator chains (compiler/expr_emit.h).
  TQOBBinaryShape Shape() const noexcept;
  static const TQOBBinaryExpr* AsBinary(const TQOBExpression* AExpr) noexcept {
    return dynamic_cast<const TQOBBinaryExpr*>(AExpr);
  }

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

// A name followed by selectors (see compiler/designator.h).
class TQOBDesignatorExpr final : public TQOBExpression, public TQOBDesignator {
 public:
  using TQOBExpression::TQOBExpression;

  // Assignment: the last item receives the value of ARightExpr.
  void EmitAssignment(TQOBContext& C, TQOBExpression& ARightExpr);

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
  void DoEmitRefByteCode(TQOBContext& C) override;
  void DoEmitArgByteCode(TQOBContext& C) override;
};

struct TQOBSetElement {
  TQOBExpressionPtr FLeftExpr;
  TQOBExpressionPtr FRightExpr;  // null for a single element
  int32_t FSourcePos = 0;
};

// A set constructor `[a, b..c]`; a set is a 32-bit mask.
class TQOBPasSetExpr final : public TQOBExpression {
 public:
  std::vector<TQOBSetElement> FSetElements;

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

struct TQOBArrayDim {
  TQOBExpressionPtr FLeftExpr;   // low bound
  TQOBExpressionPtr FRightExpr;  // high bound
  int32_t FSourcePos = 0;
};

// An array constructor `array[lo..hi, n] of Type`.
class TQOBArrayExpr final : public TQOBExpression {
 public:
  std::vector<TQOBArrayDim> FArrayDims;
  TVarType FElemVarType = varVariant;

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

// `@Proc`: an event-handler value for a script procedure.
class TQOBEventMakeExpr final : public TQOBExpression {
 public:
  TQOBEventMakeExpr(TQOBNameId AProcName, WideString AStrProcName)
      : FProcName(AProcName), FStrProcName(std::move(AStrProcName)) {}

  TQOBNameId FProcName;
  WideString FStrProcName;  // icEventHandlerMake points at it

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

}  // namespace qob
