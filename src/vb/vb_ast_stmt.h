// Statement nodes of the VB-like syntax tree. Each statement's first
// instruction is a break location at the statement's position, unless the
// statement clears the mark.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/emit_context.h"
#include "compiler/stmt_node.h"
#include "vb/vb_ast_expr.h"

namespace qob {

class TQOBVbCatchNamespace;
class TQOBVbLocalVarDecl;
class TQOBVarObject;

// Where Exit Function/Sub and Return, Exit For and Exit Do jump; null where
// no label is set (Exit Function/Sub and Return then leave the activation).
struct TQOBVbExitLabels {
  TQOBLabel* ProcL = nullptr;
  TQOBLabel* ForL = nullptr;
  TQOBLabel* DoL = nullptr;
};

// The shared generation context plus what only VB statements need.
struct TQOBVbContext : TQOBContext {
  TQOBVbExitLabels CurExits;
};

// The VB-like tree's statement base; a tree holds only these.
class TQOBVbStatement : public TQOBStmtNode<TQOBVbContext> {
 public:
  using TQOBStmtNode::TQOBStmtNode;
};

using TQOBVbStatementPtr = std::unique_ptr<TQOBVbStatement>;

class TQOBVbStmtList : public TQOBStmtNodeList<TQOBVbStatement> {};

// A designator used as a statement: `Foo`, `Foo a, b`, `Obj.Method(1)`.
class TQOBVbExpressionStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::unique_ptr<TQOBVbDesignatorExpr> FExpr;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

// `Call Foo(a, b)`: always a call, with or without brackets.
class TQOBVbCallStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::unique_ptr<TQOBVbDesignatorExpr> FDesignator;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

// `x = v` and `Set x = v`.
class TQOBVbAssignmentStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::unique_ptr<TQOBVbDesignatorExpr> FLeftExpr;
  TQOBVbExpressionPtr FRightExpr;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

class TQOBVbEraseStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::unique_ptr<TQOBVbDesignatorExpr> FExpr;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

// One variable of a Dim statement.
struct TQOBVbDimVarDecl {
  TQOBNameId FIdentifier = kQOBNoName;
  bool FIsArray = false;
  std::vector<TQOBVbExpressionPtr> FArrayDims;  // upper bounds; none: no bounds
  int32_t FSourcePos = 0;
  // The declared variable: a procedure's local or a script global, owned
  // by the procedure or the machine.
  TQOBVbLocalVarDecl* FLocal = nullptr;
  TQOBVarObject* FGlobal = nullptr;
  TVarType FElemType = varVariant;
  TQOBVbExpressionPtr FIniter;  // or null
};

class TQOBVbDimStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::vector<TQOBVbDimVarDecl> FVarDecls;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

// One variable of a ReDim statement.
struct TQOBVbRedimVarDecl {
  std::unique_ptr<TQOBVbDesignatorExpr> FVarExpr;  // one item: the name
  std::vector<TQOBVbExpressionPtr> FArrayDims;
  int32_t FSourcePos = 0;
  TVarType FElemType = varVariant;
};

class TQOBVbRedimStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  bool FPreserve = false;
  std::vector<TQOBVbRedimVarDecl> FVarDecls;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

enum class TQOBVbExitType : uint8_t { etFor, etDo, etFunction, etSub };

class TQOBVbExitStmt final : public TQOBVbStatement {
 public:
  TQOBVbExitStmt(TQOBVbExitType AExitType, int32_t ASourcePos)
      : TQOBVbStatement(ASourcePos), FExitType(AExitType) {}
  TQOBVbExitType FExitType;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

struct TQOBVbIfBlock {
  TQOBVbExpressionPtr FCondition;
  TQOBVbStmtList FStmtList;
  int32_t FSourcePos = 0;
};

class TQOBVbIfStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::vector<TQOBVbIfBlock> FBlocks;
  TQOBVbStmtList FElseStmtList;
  bool FHasElse = false;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

class TQOBVbForStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  std::unique_ptr<TQOBVbDesignatorExpr> FVarExpr;  // one item: the loop variable
  TQOBVbExpressionPtr FFromExpr;
  TQOBVbExpressionPtr FToExpr;
  TQOBVbExpressionPtr FStepExpr;  // or null
  TQOBVbStmtList FStmts;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

enum class TQOBVbLoopType : uint8_t { ltWhile, ltUntil };
enum class TQOBVbConditionCheck : uint8_t { ccNoCondition, ccBeforeStmts, ccAfterStmts };

class TQOBVbDoLoopStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  TQOBVbLoopType FLoopType = TQOBVbLoopType::ltWhile;
  TQOBVbConditionCheck FCondCheck = TQOBVbConditionCheck::ccNoCondition;
  TQOBVbExpressionPtr FExpr;  // or null
  TQOBVbStmtList FStmts;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

struct TQOBVbCaseSelector {
  std::vector<TQOBVbExpressionPtr> FLabels;
  TQOBVbStmtList FStmts;
  int32_t FSourcePos = 0;
};

class TQOBVbSelectStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  TQOBVbExpressionPtr FExpr;
  std::vector<TQOBVbCaseSelector> FSelectors;
  TQOBVbStmtList FElseStmts;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

// `Catch [e As Class]`; the name is the clause variable's, or kQOBNoName.
class TQOBVbCatch {
 public:
  TQOBVbCatch();
  ~TQOBVbCatch();
  TQOBVbCatch(const TQOBVbCatch&) = delete;
  TQOBVbCatch& operator=(const TQOBVbCatch&) = delete;

  bool HasAs() const noexcept { return !FStrName.empty(); }

  TQOBNameId FName = kQOBNoName;
  WideString FStrName;
  TQOBVbExpressionPtr FExpr;  // the exception class, or null
  TQOBVbStmtList FStmts;
  int32_t FSourcePos = 0;
  std::unique_ptr<TQOBVbCatchNamespace> FNamespace;  // made at code generation
};

class TQOBVbTryStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  TQOBVbStmtList FTryStmts;
  std::vector<std::unique_ptr<TQOBVbCatch>> FCatches;
  TQOBVbStmtList FFinallyStmts;

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;

 private:
  void EmitTryCatch(TQOBVbContext& C);
  void EmitClauses(TQOBVbContext& C, TQOBTry* T, TQOBLabel* AEnd);
  void EmitTryFinally(TQOBVbContext& C);
};

class TQOBVbThrowStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  TQOBVbExpressionPtr FExpr;  // null: re-raise the handled exception

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

class TQOBVbReturnStmt final : public TQOBVbStatement {
 public:
  using TQOBVbStatement::TQOBVbStatement;
  TQOBVbExpressionPtr FExpr;  // null in a Sub and at script level

 protected:
  void DoEmitByteCode(TQOBVbContext& C) override;
};

}  // namespace qob
