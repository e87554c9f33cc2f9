// The base of the statement nodes of both languages and their statement
// list. TContext is the language's generation context (TQOBContext or a
// struct derived from it); each language derives its own statement base, so
// that its tree holds only its own nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/emit_context.h"
#include "compiler/language.h"

namespace qob {

// Each statement's first instruction is a break location at the statement's
// position, unless the statement clears the mark.
template <class TContext>
class TQOBStmtNode : public IQOBEmitable {
 public:
  explicit TQOBStmtNode(int32_t ASourcePos = 0) : FSourcePos(ASourcePos) {}

  void Emit(TQOBAbstractNamespace* ANamespace, TQOBByteCode* AByteCode) override {
    TContext C;
    C.Code = AByteCode;
    C.CurNamespace = ANamespace;
    EmitByteCode(C);
  }
  void EmitByteCode(TContext& C) {
    TQOBSourcePosScope pos(*C.Code, FSourcePos);
    C.Code->SetNextInstrBreakable();
    DoEmitByteCode(C);
  }

  int32_t FSourcePos;

 protected:
  virtual void DoEmitByteCode(TContext& C) = 0;
};

// Statements in running order, owned. TStmt is a language's statement base.
template <class TStmt>
class TQOBStmtNodeList {
 public:
  void Add(std::unique_ptr<TStmt> AStmt) { FItems.push_back(std::move(AStmt)); }
  template <class TContext>
  void EmitByteCode(TContext& C) {
    for (std::unique_ptr<TStmt>& stmt : FItems) stmt->EmitByteCode(C);
  }
  bool IsEmpty() const noexcept { return FItems.empty(); }
  size_t Count() const noexcept { return FItems.size(); }

  std::vector<std::unique_ptr<TStmt>> FItems;
};

}  // namespace qob
