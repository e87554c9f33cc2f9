// What the code generators of both languages carry through the emission of
// one code block, and what shared code generation asks of their expressions.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/name_search.h"
#include "vm/bytecode.h"

namespace qob {

// What an expression must leave behind.
enum TQOBExprEmitRes : uint8_t {
  erNoRes,          // nothing
  erStack,          // its value on the operand stack
  erPopJmpIfTrue,   // nothing; jump to the given label when the value is true
  erPopJmpIfFalse,  // nothing; jump to the given label when the value is false
};

// Where Exit, Break and Continue go; a null label means "not allowed here"
// (Exit without a label leaves the activation).
struct TQOBEBC {
  TQOBLabel* ExitL = nullptr;
  TQOBLabel* BreakL = nullptr;
  TQOBLabel* ContinueL = nullptr;
};

class TQOBWriteBacks;

struct TQOBContext {
  TQOBByteCode* Code = nullptr;
  // The protected block whose exception a bare `raise` re-raises.
  TQOBTry* CurReraise = nullptr;
  // Innermost scope for compile-time name search.
  TQOBAbstractNamespace* CurNamespace = nullptr;
  TQOBEBC CurEBC;
  // The write-backs of the call whose arguments are being emitted; nil
  // outside a call's argument list.
  TQOBWriteBacks* WriteBacks = nullptr;
};

// An expression node of either language, as shared code generation sees it.
class IQOBArgumentExpr {
 public:
  IQOBArgumentExpr() = default;
  IQOBArgumentExpr(const IQOBArgumentExpr&) = delete;
  IQOBArgumentExpr& operator=(const IQOBArgumentExpr&) = delete;
  virtual ~IQOBArgumentExpr() = default;

  // Leaves the value on the operand stack.
  virtual void EmitValue(TQOBContext& C) = 0;
  // Leaves what a by-reference parameter binds to: a reference where the
  // expression names a variable, else the value.
  virtual void EmitArgument(TQOBContext& C) = 0;
};

}  // namespace qob
