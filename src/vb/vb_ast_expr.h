// Expression nodes of the VB-like syntax tree. Every node owns its
// operands; instructions emitted from a node may point into it, so a tree
// lives as long as the byte code made from it.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/designator.h"
#include "compiler/expr_emit.h"
#include "compiler/expr_node.h"
#include "ole/variant.h"

namespace qob {

// The VB-like tree's expression base; a tree holds only these.
class TQOBVbExpression : public TQOBExprNode {
 public:
  using TQOBExprNode::TQOBExprNode;
};

using TQOBVbExpressionPtr = std::unique_ptr<TQOBVbExpression>;

class TQOBVbLiteralExpr final : public TQOBVbExpression {
 public:
  TQOBVbLiteralExpr(Variant AValue, int32_t ASourcePos)
      : TQOBVbExpression(ASourcePos), FValue(std::move(AValue)) {}

  Variant FValue;  // icPushLiteral points at it

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

enum class TQOBVbUnaryOp : uint8_t { uoPlus, uoMinus, uoNot };

class TQOBVbUnaryOpExpr final : public TQOBVbExpression {
 public:
  TQOBVbUnaryOpExpr(TQOBVbUnaryOp AOpType, TQOBVbExpressionPtr AOperand, int32_t ASourcePos)
      : TQOBVbExpression(ASourcePos), FOpType(AOpType), FOperand(std::move(AOperand)) {}

  TQOBVbUnaryOp FOpType;
  TQOBVbExpressionPtr FOperand;

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

enum class TQOBVbBinaryOp : uint8_t {
  boPlus,
  boMinus,
  boMult,
  boDivide,
  boIntDivide,
  boImp,
  boEqv,
  boXor,
  boOr,
  boAnd,
  boGreater,
  boGreaterEqual,
  boLess,
  boLessEqual,
  boEqual,
  boNotEqual,
  boStrConcat,
  boMod,
  boExp,
  boIs,
  boIsNot,
  boTypeOfIs,
};

// Operator chains are left-deep (`a - b - c` is `(a - b) - c`) and may be
// long; emission and destruction walk the left spine in a loop, so their
// native stack use does not grow with the chain.
class TQOBVbBinaryOpExpr final : public TQOBVbExpression {
 public:
  TQOBVbBinaryOpExpr(TQOBVbExpressionPtr ALeftExpr, TQOBVbExpressionPtr ARightExpr,
                     TQOBVbBinaryOp AOpType, int32_t ASourcePos)
      : TQOBVbExpression(ASourcePos),
        FLeftExpr(std::move(ALeftExpr)),
        FRightExpr(std::move(ARightExpr)),
        FOpType(AOpType) {}
  ~TQOBVbBinaryOpExpr() override;

  TQOBVbExpressionPtr FLeftExpr;
  TQOBVbExpressionPtr FRightExpr;
  TQOBVbBinaryOp FOpType;

  // For the shared emission of operator chains (compiler/expr_emit.h).
  TQOBBinaryShape Shape() const noexcept;
  static const TQOBVbBinaryOpExpr* AsBinary(const TQOBVbExpression* AExpr) noexcept {
    return dynamic_cast<const TQOBVbBinaryOpExpr*>(AExpr);
  }

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
};

// A name followed by member selections and argument lists (see
// compiler/designator.h); round brackets call or index, whichever the value
// turns out to be at run time.
class TQOBVbDesignatorExpr : public TQOBVbExpression, public TQOBDesignator {
 public:
  using TQOBVbExpression::TQOBVbExpression;

  // The last item receives the value of ARightExpr.
  void EmitAssignment(TQOBContext& C, TQOBVbExpression& ARightExpr) {
    EmitDesignatorAssignment(C, ARightExpr);
  }
  TQOBDesignatorItem& LastItem() const { return *FItems.back(); }

 protected:
  void DoEmitByteCode(TQOBContext& C, TQOBExprEmitRes AEmitRes, bool& AResPending,
                      TQOBLabel* AJmpLabel) override;
  void DoEmitRefByteCode(TQOBContext& C) override;
  void DoEmitArgByteCode(TQOBContext& C) override;
};

// `New C(args).Rest`: the items before FNewItem name the class, that item
// creates the object, the items after it select from the new object.
class TQOBVbNewExpr final : public TQOBVbDesignatorExpr {
 public:
  using TQOBVbDesignatorExpr::TQOBVbDesignatorExpr;
};

}  // namespace qob
