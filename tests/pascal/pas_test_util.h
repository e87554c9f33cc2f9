// Helpers shared by the Pascal front-end tests: a compact text form of
// syntax trees.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/language.h"
#include "compiler/name_table.h"
#include "ole/widestring.h"
#include "pascal/pas_ast_decl.h"
#include "support/recording_callbacks.h"
#include "support/source_text.h"
#include "support/tree_dump_base.h"

namespace qob::testing {

// A compact text form of a syntax tree: fully bracketed operators, designator
// items joined by '.', an unnamed item as '~'.
class TTreeDump : public TTreeDumpBase<TTreeDump> {
 public:
  // Picks the printer by the node's dynamic type, trying expression, statement, global variable
  // initialiser and global constant initialiser in that order; an emitable of any other kind
  // matches no branch and gets the text of a dump with nothing written to it.
  static std::string Of(const IQOBEmitable& ANode) {
    TTreeDump d;
    if (auto* e = dynamic_cast<const TQOBExpression*>(&ANode))
      d.Expr(*e);
    else if (auto* s = dynamic_cast<const TQOBStatement*>(&ANode))
      d.Stmt(*s);
    else if (auto* v = dynamic_cast<const TQOBGlobalVarIniter*>(&ANode))
      d.Out(U8(v->FVar->FStrName)).Out(" = ").Expr(*v->FIniter);
    else if (auto* c = dynamic_cast<const TQOBGlobalConstIniter*>(&ANode))
      d.Out("const ").Out(U8(c->FConst->FStrName)).Out(" = ").Expr(*c->FIniter);
    return d.Text();
  }

 private:
  // Friendship lets TTreeDumpBase reach the private printers of this class.
  friend class TTreeDumpBase<TTreeDump>;

  // The operator value is used directly as the array index, so the order of kTexts must follow the
  // order of the TQOBBinaryOp enumerators; for example, value 0 prints ">" and value 8 prints "+".
  static const char* OpText(TQOBBinaryOp AOp) {
    static const char* const kTexts[] = {">",   ">=",  "=",   "<",   "<=",  "<>", "in",
                                         "is",  "+",   "-",   "or",  "xor", "*",  "/",
                                         "div", "mod", "and", "shl", "shr"};
    return kTexts[AOp];
  }

  // Integers and doubles go through Out's numeric overloads and strings are wrapped in single
  // quotes. A dispatch variant prints as nil, and any other variant type prints its type code as
  // "<vt N>".
  void Literal(const Variant& AValue) {
    switch (AValue.Type()) {
      case varInteger:
        Out(AValue.VInteger);
        break;
      case varDouble:
        Out(AValue.VDouble);
        break;
      case varOleStr:
        Out("'").Out(U8(AValue.StringView())).Out("'");
        break;
      case varDispatch:
        Out("nil");
        break;
      default:
        Out("<vt ").Out(AValue.Type()).Out(">");
    }
  }

  // Each element is cast to TQOBExpression by reference, so an element that is not an expression
  // throws std::bad_cast instead of being skipped.
  template <class TExpr>
  TTreeDump& Exprs(const std::vector<std::unique_ptr<TExpr>>& AList) {
    return Joined(AList, ", ",
                  [this](const auto& e) { Expr(dynamic_cast<const TQOBExpression&>(*e)); });
  }

  TTreeDump& Expr(const TQOBExpression& AExpr) {
    if (auto* l = dynamic_cast<const TQOBLiteral*>(&AExpr)) {
      Literal(l->FValue);
    } else if (auto* u = dynamic_cast<const TQOBUnaryExpr*>(&AExpr)) {
      // Every operator other than uopNot and uopMinus prints as "+". The operand goes inside the
      // same brackets, so minus applied to 3 prints "(-3)".
      Out(u->FOperator == uopNot ? "(not " : u->FOperator == uopMinus ? "(-" : "(+");
      Expr(*u->FExpr).Out(")");
    } else if (auto* b = dynamic_cast<const TQOBBinaryExpr*>(&AExpr)) {
      // Every binary operation gets its own brackets, so the tree's grouping is visible in the
      // text; for example, 1 + 2 * 3 parsed with the usual precedence prints "(1 + (2 * 3))".
      Out("(").Expr(*b->FLeftExpr).Out(" ").Out(OpText(b->FOperator)).Out(" ");
      Expr(*b->FRightExpr).Out(")");
    } else if (auto* d = dynamic_cast<const TQOBDesignatorExpr*>(&AExpr)) {
      // Items are joined by '.' and each item is followed by its argument list in round or block
      // brackets. For example, items a and b, with b called with 1, print "a.b(1)", and an unnamed
      // item with block arguments 1 prints "~[1]".
      for (size_t i = 0; i < d->FItems.size(); ++i) {
        const TQOBDesignatorItem& item = *d->FItems[i];
        if (i) Out(".");
        Out(item.IsNamed() ? U8(item.FStrName) : std::string("~"));
        if (item.FBracketType == bkRound) Out("(").Exprs(item.FArgs).Out(")");
        if (item.FBracketType == bkBlock) Out("[").Exprs(item.FArgs).Out("]");
      }
    } else if (auto* s = dynamic_cast<const TQOBPasSetExpr*>(&AExpr)) {
      Out("[");
      // An element with a right bound is a range, so a set of 1 and 3 to 5 prints "[1, 3..5]".
      Joined(s->FSetElements, ", ", [this](const TQOBSetElement& e) {
        Expr(*e.FLeftExpr);
        if (e.FRightExpr) Out("..").Expr(*e.FRightExpr);
      });
      Out("]");
    } else if (auto* a = dynamic_cast<const TQOBArrayExpr*>(&AExpr)) {
      Out("array[");
      Joined(a->FArrayDims, ", ",
             [this](const TQOBArrayDim& d) { Expr(*d.FLeftExpr).Out("..").Expr(*d.FRightExpr); });
      Out("] of ").Out(a->FElemVarType);
    } else if (auto* ev = dynamic_cast<const TQOBEventMakeExpr*>(&AExpr)) {
      // A method reference prints as '@' followed by the procedure name alone.
      Out("@").Out(U8(ev->FStrProcName));
    }
    return *this;
  }

  // Statements are separated by "; " with no separator after the last one.
  void List(const TQOBStmtList& AList) {
    Joined(AList.FItems, "; ", [this](const auto& stmt) { Stmt(*stmt); });
  }

  TTreeDump& Stmt(const TQOBStatement& AStmt) {
    // Each statement kind is tried in turn; a kind that matches no branch prints nothing.
    if (dynamic_cast<const TQOBPasEmptyStmt*>(&AStmt)) {
      Out("<empty>");
    } else if (auto* a = dynamic_cast<const TQOBAssignmentStmt*>(&AStmt)) {
      Expr(*a->FLeftExpr).Out(" := ").Expr(*a->FRightExpr);
    } else if (auto* e = dynamic_cast<const TQOBExpressionStmt*>(&AStmt)) {
      Out("call ").Expr(*e->FExpr);
    } else if (auto* c = dynamic_cast<const TQOBCompound*>(&AStmt)) {
      Out("begin ");
      List(c->FStmtList);
      Out(" end");
    } else if (auto* i = dynamic_cast<const TQOBIfStmt*>(&AStmt)) {
      Out("if ").Expr(*i->FIfExpr).Out(" then ").Stmt(*i->FThenStmt);
      if (i->FElseStmt) Out(" else ").Stmt(*i->FElseStmt);
    } else if (auto* w = dynamic_cast<const TQOBWhileStmt*>(&AStmt)) {
      Out("while ").Expr(*w->FWhileExpr).Out(" do ").Stmt(*w->FStmt);
    } else if (auto* r = dynamic_cast<const TQOBRepeatStmt*>(&AStmt)) {
      Out("repeat ");
      List(r->FStmtList);
      Out(" until ").Expr(*r->FRepeatExpr);
    } else if (auto* f = dynamic_cast<const TQOBForStmt*>(&AStmt)) {
      Out("for ").Expr(*f->FVarExpr).Out(" := ").Expr(*f->FFromExpr);
      // Every counter kind other than ckTo prints as downto.
      Out(f->FCounterKind == ckTo ? " to " : " downto ").Expr(*f->FToExpr);
      Out(" do ").Stmt(*f->FStmt);
    } else if (auto* cs = dynamic_cast<const TQOBCaseStmt*>(&AStmt)) {
      Out("case ").Expr(*cs->FCaseExpr).Out(" of ");
      // Each selector prints as its labels, ": ", its statement and a closing "; ", so the last
      // selector also ends with "; " before else or end.
      for (const TQOBCaseSelector& sel : cs->FSelectors) {
        Joined(sel.FLabels, ", ", [this](const TQOBCaseLabel& l) {
          Expr(*l.FFirstExpr);
          if (l.FSecondExpr) Out("..").Expr(*l.FSecondExpr);
        });
        Out(": ").Stmt(*sel.FStmt).Out("; ");
      }
      // The else part is printed only when it holds statements, so an empty else list prints the
      // same as no else.
      if (!cs->FElseStmts.IsEmpty()) {
        Out("else ");
        List(cs->FElseStmts);
        Out(" ");
      }
      Out("end");
    } else if (auto* rs = dynamic_cast<const TQOBRaiseStmt*>(&AStmt)) {
      Out("raise");
      if (rs->FExpr) Out(" ").Expr(*rs->FExpr);
    } else if (auto* t = dynamic_cast<const TQOBTryStmt*>(&AStmt)) {
      Out("try ");
      List(t->FTryStmtList);
      // A finally block is checked first, then a structured exception block. Without either, the
      // plain except statement list is printed.
      if (t->FTryStmtType == ttFinally) {
        Out(" finally ");
        List(t->FFinallyStmtList);
      } else if (t->FExceptionBlock) {
        Out(" except");
        for (const auto& h : t->FExceptionBlock->FBlocks) {
          Out(" on ");
          // A handler with a variable prints, for example, "on E: Exception do ...", and one
          // without prints "on Exception do ...".
          if (h->HasVariable()) Out(U8(h->FStrName)).Out(": ");
          Expr(*h->FExpr).Out(" do ").Stmt(*h->FStmt).Out(";");
        }
        if (t->FExceptionBlock->FHasElse) {
          Out(" else ");
          List(t->FExceptionBlock->FElseStmtList);
        }
      } else {
        Out(" except ");
        List(t->FExceptStmtList);
      }
      Out(" end");
    }
    return *this;
  }
};

}  // namespace qob::testing
