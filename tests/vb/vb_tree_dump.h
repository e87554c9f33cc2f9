// A compact text form of VB-like syntax trees for parser tests: fully
// bracketed operators, designator items joined by '.', an unnamed item as
// '~', statements in a keyword form.
#pragma once

#include <string>
#include <vector>

#include "support/source_text.h"
#include "support/tree_dump_base.h"
#include "vb/vb_ast_decl.h"

namespace qob::testing {

// Renders VB syntax trees as one line of text through the CRTP base TTreeDumpBase, whose Out calls
// chain and return this dump, so Out(...).Expr(...) keeps writing into the same text; nested
// statement lists stay on that single line, separated by "; ".
class TVbTreeDump : public TTreeDumpBase<TVbTreeDump> {
 public:
  // Picks expression or statement by dynamic type; a node that is neither leaves the dump
  // untouched, so the result is just what Text() gives for a fresh dump.
  static std::string Of(const IQOBEmitable& ANode) {
    TVbTreeDump d;
    if (auto* e = dynamic_cast<const TQOBVbExpression*>(&ANode))
      d.Expr(*e);
    else if (auto* s = dynamic_cast<const TQOBVbStatement*>(&ANode))
      d.Stmt(*s);
    return d.Text();
  }

 private:
  // Gives the CRTP base access to the private members below.
  friend class TTreeDumpBase<TVbTreeDump>;

  // The table is indexed by the operator's integer value, so its order must follow the declaration
  // order of TQOBVbBinaryOp and the value must lie within its 22 entries; for example, value 6
  // gives "Eqv".
  static const char* OpText(TQOBVbBinaryOp AOp) {
    static const char* const kTexts[] = {"+",  "-",   "*", "/",  "\\",    "Imp",     "Eqv", "Xor",
                                         "Or", "And", ">", ">=", "<",     "<=",      "=",   "<>",
                                         "&",  "Mod", "^", "Is", "IsNot", "TypeOfIs"};
    return kTexts[static_cast<int>(AOp)];
  }

  // Each variant type gets the spelling a script would use. Strings are wrapped in double quotes,
  // any dispatch value prints as Nothing, and dates are wrapped in '#'. Any type not listed prints
  // as "<vt N>" with its numeric type code, so an unexpected literal stays visible in a failing
  // test.
  void Literal(const Variant& AValue) {
    switch (AValue.Type()) {
      case varInteger:
        Out(AValue.VInteger);
        break;
      case varDouble:
        Out(AValue.VDouble);
        break;
      case varOleStr:
        Out("\"").Out(U8(AValue.StringView())).Out("\"");
        break;
      case varBoolean:
        Out(AValue.VBoolean ? "True" : "False");
        break;
      case varDispatch:
        Out("Nothing");
        break;
      case varEmpty:
        Out("Empty");
        break;
      case varNull:
        Out("Null");
        break;
      case varDate:
        Out("#").Out(AValue.VDate).Out("#");
        break;
      default:
        Out("<vt ").Out(AValue.Type()).Out(">");
    }
  }

  // An item without brackets (bkNon) prints no parentheses, while a bracketed item with no
  // arguments prints "()", so "f" and "f()" stay distinct. Each argument is cast by reference, so
  // a non-expression argument throws std::bad_cast.
  void Args(const TQOBDesignatorItem& AItem) {
    if (AItem.FBracketType == bkNon) return;
    Out("(");
    Joined(AItem.FArgs, ", ",
           [this](const auto& e) { Expr(dynamic_cast<const TQOBVbExpression&>(*e)); });
    Out(")");
  }

  // Every operator is fully bracketed, so precedence shows in the text: 1 + 2 * 3 parsed correctly
  // prints "(1 + (2 * 3))". Expression kinds not handled here write nothing.
  TVbTreeDump& Expr(const TQOBVbExpression& AExpr) {
    if (auto* l = dynamic_cast<const TQOBVbLiteralExpr*>(&AExpr)) {
      Literal(l->FValue);
    } else if (auto* u = dynamic_cast<const TQOBVbUnaryOpExpr*>(&AExpr)) {
      // Any unary operator other than Not and Minus prints as "(+".
      Out(u->FOpType == TQOBVbUnaryOp::uoNot     ? "(Not "
          : u->FOpType == TQOBVbUnaryOp::uoMinus ? "(-"
                                                 : "(+");
      Expr(*u->FOperand).Out(")");
    } else if (auto* b = dynamic_cast<const TQOBVbBinaryOpExpr*>(&AExpr)) {
      Out("(").Expr(*b->FLeftExpr).Out(" ").Out(OpText(b->FOpType)).Out(" ");
      Expr(*b->FRightExpr).Out(")");
    } else if (auto* d = dynamic_cast<const TQOBVbDesignatorExpr*>(&AExpr)) {
      // A New expression is matched here as a designator and only gains the "New " prefix.
      if (dynamic_cast<const TQOBVbNewExpr*>(d)) Out("New ");
      for (size_t i = 0; i < d->FItems.size(); ++i) {
        const TQOBDesignatorItem& item = *d->FItems[i];
        // The item at FNewItem is written as "!" in place of its name, with no '.' before it.
        // Other items are joined by '.', and an unnamed item prints as "~". For example, items A
        // and an unnamed item with argument 1 print "A.~(1)".
        if (i) Out(i == d->FNewItem ? "" : ".");
        if (i == d->FNewItem)
          Out("!");
        else
          Out(item.IsNamed() ? U8(item.FStrName) : std::string("~"));
        Args(item);
      }
    }
    return *this;
  }

  void Exprs(const std::vector<TQOBVbExpressionPtr>& AList) {
    Joined(AList, ", ", [this](const TQOBVbExpressionPtr& e) { Expr(*e); });
  }

  // Statements are joined by "; ", which keeps a nested block on the same line as its header.
  void List(const TQOBVbStmtList& AList) {
    Joined(AList.FItems, "; ", [this](const auto& stmt) { Stmt(*stmt); });
  }

  // Writes each statement in a keyword form; statement kinds not handled here write nothing.
  TVbTreeDump& Stmt(const TQOBVbStatement& AStmt) {
    if (auto* a = dynamic_cast<const TQOBVbAssignmentStmt*>(&AStmt)) {
      Expr(*a->FLeftExpr).Out(" = ").Expr(*a->FRightExpr);
    } else if (auto* e = dynamic_cast<const TQOBVbExpressionStmt*>(&AStmt)) {
      Expr(*e->FExpr);
    } else if (auto* c = dynamic_cast<const TQOBVbCallStmt*>(&AStmt)) {
      Out("Call ").Expr(*c->FDesignator);
    } else if (auto* er = dynamic_cast<const TQOBVbEraseStmt*>(&AStmt)) {
      Out("Erase ").Expr(*er->FExpr);
    } else if (auto* dim = dynamic_cast<const TQOBVbDimStmt*>(&AStmt)) {
      Out("Dim");
      // Every declaration ends with ';', including the last one, as in "Dim a; b(3);". The name
      // comes from the local declaration when there is one, otherwise from the global one.
      for (const TQOBVbDimVarDecl& v : dim->FVarDecls) {
        Out(" ").Out(U8(v.FLocal ? v.FLocal->FStrName : v.FGlobal->FStrName));
        if (v.FIsArray) {
          Out("(");
          Exprs(v.FArrayDims);
          Out(")");
          // The As clause appears only for arrays whose element type is not varVariant.
          if (v.FElemType != varVariant) Out(" As ").Out(v.FElemType);
        }
        if (v.FIniter) Out(" = ").Expr(*v.FIniter);
        Out(";");
      }
    } else if (auto* r = dynamic_cast<const TQOBVbRedimStmt*>(&AStmt)) {
      Out(r->FPreserve ? "ReDim Preserve" : "ReDim");
      for (const TQOBVbRedimVarDecl& v : r->FVarDecls) {
        Out(" ").Expr(*v.FVarExpr).Out("(");
        Exprs(v.FArrayDims);
        Out(")");
        if (v.FElemType != varVariant) Out(" As ").Out(v.FElemType);
        Out(";");
      }
    } else if (auto* x = dynamic_cast<const TQOBVbExitStmt*>(&AStmt)) {
      // The table is indexed by the exit kind's integer value, so its order must follow that enum.
      static const char* const kKinds[] = {"For", "Do", "Function", "Sub"};
      Out("Exit ").Out(kKinds[static_cast<int>(x->FExitType)]);
    } else if (auto* i = dynamic_cast<const TQOBVbIfStmt*>(&AStmt)) {
      for (size_t k = 0; k < i->FBlocks.size(); ++k) {
        // The first block prints "If" and later blocks print "ElseIf". For example, two blocks
        // plus an Else print "If a Then x ElseIf b Then y Else z End If".
        Out(k ? " ElseIf " : "If ").Expr(*i->FBlocks[k].FCondition).Out(" Then ");
        List(i->FBlocks[k].FStmtList);
      }
      // Else is driven by FHasElse, so an empty Else still prints. Select and Try instead check
      // whether the list is empty.
      if (i->FHasElse) {
        Out(" Else ");
        List(i->FElseStmtList);
      }
      Out(" End If");
    } else if (auto* f = dynamic_cast<const TQOBVbForStmt*>(&AStmt)) {
      Out("For ").Expr(*f->FVarExpr).Out(" = ").Expr(*f->FFromExpr).Out(" To ").Expr(*f->FToExpr);
      if (f->FStepExpr) Out(" Step ").Expr(*f->FStepExpr);
      Out(": ");
      List(f->FStmts);
      Out(" Next");
    } else if (auto* d = dynamic_cast<const TQOBVbDoLoopStmt*>(&AStmt)) {
      const char* cond = d->FLoopType == TQOBVbLoopType::ltWhile ? "While " : "Until ";
      Out("Do");
      // The condition is written before or after the body according to FCondCheck; if FCondCheck
      // is neither value, no condition is printed.
      if (d->FCondCheck == TQOBVbConditionCheck::ccBeforeStmts) Out(" ").Out(cond).Expr(*d->FExpr);
      Out(": ");
      List(d->FStmts);
      Out(" Loop");
      if (d->FCondCheck == TQOBVbConditionCheck::ccAfterStmts) Out(" ").Out(cond).Expr(*d->FExpr);
    } else if (auto* s = dynamic_cast<const TQOBVbSelectStmt*>(&AStmt)) {
      Out("Select ").Expr(*s->FExpr);
      for (const TQOBVbCaseSelector& sel : s->FSelectors) {
        Out(" Case ");
        Exprs(sel.FLabels);
        Out(": ");
        List(sel.FStmts);
      }
      // An empty Case Else prints nothing, so it reads the same as having no Case Else.
      if (!s->FElseStmts.IsEmpty()) {
        Out(" Case Else: ");
        List(s->FElseStmts);
      }
      Out(" End Select");
    } else if (auto* t = dynamic_cast<const TQOBVbTryStmt*>(&AStmt)) {
      Out("Try ");
      List(t->FTryStmts);
      for (const auto& c : t->FCatches) {
        Out(" Catch");
        // Only a catch with an As clause shows its name and type expression.
        if (c->HasAs()) Out(" ").Out(U8(c->FStrName)).Out(" As ").Expr(*c->FExpr);
        Out(": ");
        List(c->FStmts);
      }
      if (!t->FFinallyStmts.IsEmpty()) {
        Out(" Finally ");
        List(t->FFinallyStmts);
      }
      Out(" End Try");
    } else if (auto* th = dynamic_cast<const TQOBVbThrowStmt*>(&AStmt)) {
      Out("Throw");
      // Throw and Return print an expression only when one is present.
      if (th->FExpr) Out(" ").Expr(*th->FExpr);
    } else if (auto* rt = dynamic_cast<const TQOBVbReturnStmt*>(&AStmt)) {
      Out("Return");
      if (rt->FExpr) Out(" ").Expr(*rt->FExpr);
    }
    return *this;
  }
};

}  // namespace qob::testing
