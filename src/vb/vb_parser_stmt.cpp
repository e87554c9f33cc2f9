// Statements of the VB-like grammar.
#include "vb/vb_errors.h"
#include "vb/vb_parser.h"
#include "vb/vb_parser_sets.h"

namespace qob {

using enum TQOBVbToken;

// Parses statements until the current token cannot start one, leaving that token (such as a
// closing keyword) for the caller to Take. An empty list is allowed: if the first token is no
// statement start, nothing is added.
void TQOBVbParser::ParseStatementList(TQOBVbStmtList& AList) {
  while (kVbStatementStarts.Contains(Token())) {
    AList.Add(ParseStatement());
    // A single-line If ends with its line; the line end belongs to the
    // enclosing list.
    if (FOnlyColonBRCount > 0 && At(ptEOl)) return;
    // Separators between statements are consumed here, so each statement parser reads only its own
    // tokens and leaves the colon or line end after it.
    SkipSeparators();
  }
}

TQOBVbStatementPtr TQOBVbParser::ParseStatement() {
  // The guard keeps FNestingDepth raised while this statement and everything nested in it are
  // parsed, and is given the statement's start position.
  TNestingGuard nesting(FNestingDepth, FScanner.TokenStartPos());
  // Check rejects any token outside the statement starts, so the switch below can treat its
  // default as ptReturn.
  Check(kVbStatementStarts);
  switch (Token()) {
    case ptIdentifier:
      return ParseIdentStatement();
    case ptDim:
      return ParseDim();
    case ptRedim:
      return ParseRedim();
    case ptSet:
      return ParseSet();
    case ptCall:
      return ParseCall();
    case ptErase:
      return ParseErase();
    case ptExit:
      return ParseExit();
    case ptFor:
      return ParseFor();
    case ptDo:
      return ParseDo();
    case ptIf:
      return ParseIf();
    case prSelect:
      return ParseSelect();
    case ptTry:
      return ParseTry();
    case ptThrow:
      return ParseThrow();
    default:  // ptReturn
      return ParseReturn();
  }
}

// An identifier statement is either an assignment, when `=` follows the designator (`x(1) = 2`),
// or a call written as an expression statement. The tail reports whether the designator ended in a
// bracketed list and how many arguments that list held.
TQOBVbStatementPtr TQOBVbParser::ParseIdentStatement() {
  TDesignatorTail tail;
  std::unique_ptr<TQOBVbDesignatorExpr> designator = ParseDesignator(&tail);
  if (At(ptEqual)) {
    auto stmt = std::make_unique<TQOBVbAssignmentStmt>(FScanner.TokenStartPos());
    Advance();
    stmt->FLeftExpr = std::move(designator);
    stmt->FRightExpr = ParseExpression();
    return stmt;
  }
  // Worked cases: `Foo a, b` has no list, so a and b become its arguments. `Foo (a), b` ends in a
  // one-argument list, which is kept as the call's list, and b is appended. `Foo(a)` alone matches
  // neither branch. `Foo(a, b)` has two bracketed arguments and is rejected.
  if (kVbCallArgumentStarts.Contains(Token()) && (!tail.EndsWithList || tail.ListArgCount == 1)) {
    // Arguments written without brackets: `Foo a, b`, `Foo (a), b`.
    TQOBDesignatorItem& last = designator->LastItem();
    // Without a list the last item is given round brackets, so the result has the same shape as
    // `Foo(a, b)`.
    if (!tail.EndsWithList) {
      last.FBracketType = bkVbRound;
      last.FArgs.push_back(ParseExpression());
    }
    while (At(ptComma)) {
      Advance();
      last.FArgs.push_back(ParseExpression());
    }
  } else if (tail.EndsWithList && tail.ListArgCount > 1) {
    throw EQOBVbCompiler(WideString(kVbMsgParenthesesInCall), FScanner.TokenEndPos());
  }
  // The statement is placed where the designator starts, not at the token after it.
  auto stmt = std::make_unique<TQOBVbExpressionStmt>(designator->FSourcePos);
  stmt->FExpr = std::move(designator);
  return stmt;
}

// Reads comma-separated declarators such as `Dim a, b(2, 3) As T, c = 1`. An array takes an
// optional As type, a scalar an optional initializer; the two forms are exclusive.
TQOBVbStatementPtr TQOBVbParser::ParseDim() {
  auto stmt = std::make_unique<TQOBVbDimStmt>(FScanner.TokenStartPos());
  Take({ptDim});
  for (;;) {
    TQOBVbDimVarDecl& decl = stmt->FVarDecls.emplace_back();
    decl.FSourcePos = FScanner.TokenStartPos();
    TName name = ParseIdentifier();
    decl.FIdentifier = name.Id;
    // Declared at once, so that a repeated name is reported at the name.
    if (FCurrentProc) {
      auto local = std::make_unique<TQOBVbLocalVarDecl>(name.Id, name.Text);
      TQOBVbLocalVarDecl* declared = local.get();
      // AddLocal answers false for a name already local to the procedure; the duplicate is
      // reported before its bounds or initializer are read.
      if (!FCurrentProc->AddLocal(std::move(local))) FailDuplicate(name.Text);
      decl.FLocal = declared;
    } else {
      std::unique_ptr<TQOBGlobalObject> var = std::make_unique<TQOBVarObject>(name.Id, name.Text);
      // The raw pointer is taken before ownership passes to OfferGlobal.
      auto* declared = static_cast<TQOBVarObject*>(var.get());
      OfferGlobal(std::move(var));
      decl.FGlobal = declared;
    }
    if (At(ptOpenRound)) {
      Advance();
      decl.FIsArray = true;
      // Both an expression and `)` are accepted, so `Dim a()` declares an array with an empty
      // FArrayDims.
      Check(kVbExpressionStarts + TQOBVbTokenSet{ptCloseRound});
      if (!At(ptCloseRound)) {
        for (;;) {
          decl.FArrayDims.push_back(ParseExpression());
          if (!At(ptComma)) break;
          Advance();
        }
      }
      Take({ptCloseRound});
      if (At(ptAs)) {
        Advance();
        decl.FElemType = ParseTypeName();
      }
    } else if (At(ptEqual)) {
      Advance();
      decl.FIniter = ParseExpression();
    }
    if (!At(ptComma)) break;
    Advance();
  }
  return stmt;
}

// Unlike Dim, nothing is declared: each name becomes a one-item designator, and the brackets with
// at least one bound are required, as in `Redim Preserve a(10), b(2, 3) As T`.
TQOBVbStatementPtr TQOBVbParser::ParseRedim() {
  auto stmt = std::make_unique<TQOBVbRedimStmt>(FScanner.TokenStartPos());
  Take({ptRedim});
  if (At(ptPreserve)) {
    Advance();
    stmt->FPreserve = true;
  }
  for (;;) {
    TQOBVbRedimVarDecl& decl = stmt->FVarDecls.emplace_back();
    decl.FSourcePos = FScanner.TokenStartPos();
    TName name = ParseIdentifier();
    decl.FVarExpr = std::make_unique<TQOBVbDesignatorExpr>(decl.FSourcePos);
    decl.FVarExpr->FItems.push_back(
        std::make_unique<TQOBDesignatorItem>(name.Id, name.Text, decl.FSourcePos));
    Take({ptOpenRound});
    for (;;) {
      decl.FArrayDims.push_back(ParseExpression());
      if (!At(ptComma)) break;
      Advance();
    }
    Take({ptCloseRound});
    if (At(ptAs)) {
      Advance();
      decl.FElemType = ParseTypeName();
    }
    if (!At(ptComma)) break;
    Advance();
  }
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseSet() {
  Take({ptSet});
  std::unique_ptr<TQOBVbDesignatorExpr> designator = ParseDesignator();
  Check({ptEqual});
  // As in ParseIdentStatement, the assignment is placed at the `=` token.
  auto stmt = std::make_unique<TQOBVbAssignmentStmt>(FScanner.TokenStartPos());
  Advance();
  stmt->FLeftExpr = std::move(designator);
  stmt->FRightExpr = ParseExpression();
  return stmt;
}

// Everything after Call is one designator; the bracket-less argument form of ParseIdentStatement
// does not apply here.
TQOBVbStatementPtr TQOBVbParser::ParseCall() {
  auto stmt = std::make_unique<TQOBVbCallStmt>(FScanner.TokenStartPos());
  Take({ptCall});
  stmt->FDesignator = ParseDesignator();
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseErase() {
  auto stmt = std::make_unique<TQOBVbEraseStmt>(FScanner.TokenStartPos());
  Take({ptErase});
  stmt->FExpr = ParseDesignator();
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseExit() {
  // The position is read before Take, so the statement points at Exit rather than at its kind.
  const int32_t pos = FScanner.TokenStartPos();
  Take({ptExit});
  Check({ptFor, ptDo, ptFunction, ptSub});
  const TQOBVbExitType type = At(ptFor)        ? TQOBVbExitType::etFor
                              : At(ptDo)       ? TQOBVbExitType::etDo
                              : At(ptFunction) ? TQOBVbExitType::etFunction
                                               : TQOBVbExitType::etSub;
  // FExitPntCounts holds, per exit kind, how many enclosing constructs accept that Exit. ParseFor
  // and ParseDo raise the For and Do counts through TExitScope, so `Exit For` outside any For body
  // is reported at the kind keyword.
  if (FExitPntCounts[static_cast<size_t>(type)] == 0)
    throw EQOBVbCompiler(WideString(kVbMsgInvalidExit), FScanner.TokenEndPos());
  Advance();
  return std::make_unique<TQOBVbExitStmt>(type, pos);
}

// Reads `For i = 1 To 10 Step 2 ... Next`. The loop variable is a plain identifier wrapped in a
// one-item designator. Step is optional, and Next is taken alone.
TQOBVbStatementPtr TQOBVbParser::ParseFor() {
  auto stmt = std::make_unique<TQOBVbForStmt>(FScanner.TokenStartPos());
  Take({ptFor});
  const int32_t namePos = FScanner.TokenStartPos();
  TName name = ParseIdentifier();
  stmt->FVarExpr = std::make_unique<TQOBVbDesignatorExpr>(namePos);
  stmt->FVarExpr->FItems.push_back(
      std::make_unique<TQOBDesignatorItem>(name.Id, name.Text, namePos));
  Take({ptEqual});
  stmt->FFromExpr = ParseExpression();
  Take({ptTo});
  stmt->FToExpr = ParseExpression();
  if (At(ptStep)) {
    Advance();
    stmt->FStepExpr = ParseExpression();
  }
  SkipSeparators();
  {
    // The inner block ends the scope right after the body, so the For count covers only the
    // statements inside the loop.
    TExitScope exits(*this, TQOBVbExitType::etFor);
    ParseStatementList(stmt->FStmts);
  }
  Take({ptNext});
  return stmt;
}

// Accepts `Do While c ... Loop`, `Do Until c ... Loop`, `Do ... Loop While c`, `Do ... Loop Until
// c` and `Do ... Loop` with no condition.
TQOBVbStatementPtr TQOBVbParser::ParseDo() {
  auto stmt = std::make_unique<TQOBVbDoLoopStmt>(FScanner.TokenStartPos());
  Take({ptDo});
  if (At(ptWhile) || At(ptUntil)) {
    stmt->FCondCheck = TQOBVbConditionCheck::ccBeforeStmts;
    stmt->FLoopType = At(ptWhile) ? TQOBVbLoopType::ltWhile : TQOBVbLoopType::ltUntil;
    Advance();
    stmt->FExpr = ParseExpression();
    if (IsAtSeparator()) SkipSeparators();
  } else {
    SkipSeparators();
  }
  Check(kVbStatementStarts + TQOBVbTokenSet{ptLoop});
  {
    TExitScope exits(*this, TQOBVbExitType::etDo);
    ParseStatementList(stmt->FStmts);
  }
  Take({ptLoop});
  // The trailing condition is read only when Do had none, which relies on FCondCheck starting as
  // ccNoCondition. In `Do While a ... Loop Until b` the Until is left to the caller.
  if (stmt->FCondCheck == TQOBVbConditionCheck::ccNoCondition && (At(ptWhile) || At(ptUntil))) {
    stmt->FCondCheck = TQOBVbConditionCheck::ccAfterStmts;
    stmt->FLoopType = At(ptWhile) ? TQOBVbLoopType::ltWhile : TQOBVbLoopType::ltUntil;
    Advance();
    stmt->FExpr = ParseExpression();
  }
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseIf() {
  auto stmt = std::make_unique<TQOBVbIfStmt>(FScanner.TokenStartPos());
  Take({ptIf});
  TQOBVbIfBlock* block = &stmt->FBlocks.emplace_back();
  block->FSourcePos = stmt->FSourcePos;
  block->FCondition = ParseExpression();
  Take({ptThen});
  // A statement right after Then selects the single-line form `If c Then a : b Else d`, which has
  // no End If.
  if (kVbStatementStarts.Contains(Token())) {
    // Single-line form: statements separated by ':' up to the end of the line.
    struct TRestore {
      int32_t& Count;
      ~TRestore() { --Count; }
    } restore{++FOnlyColonBRCount};
    ParseStatementList(block->FStmtList);
    // Else stops the list above because it cannot start a statement; the else part then runs to
    // the same line end.
    if (At(ptElse)) {
      Advance();
      stmt->FHasElse = true;
      ParseStatementList(stmt->FElseStmtList);
    }
    return stmt;
  }
  SkipSeparators();
  Check(kVbStatementStarts + TQOBVbTokenSet{ptElse, ptElseIf, ptEnd});
  ParseStatementList(block->FStmtList);
  while (At(ptElseIf)) {
    block = &stmt->FBlocks.emplace_back();
    // Each ElseIf block records its own position, and the statement's position moves along with
    // it.
    block->FSourcePos = stmt->FSourcePos = FScanner.TokenStartPos();
    Advance();
    block->FCondition = ParseExpression();
    Take({ptThen});
    SkipSeparators();
    ParseStatementList(block->FStmtList);
  }
  if (At(ptElse)) {
    Advance();
    stmt->FHasElse = true;
    // `Else If` on one line is Else with a nested If that has its own End If.
    if (IsAtSeparator()) SkipSeparators();
    ParseStatementList(stmt->FElseStmtList);
  }
  // The closing `End If` is two tokens.
  Take({ptEnd});
  Take({ptIf});
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseSelect() {
  auto stmt = std::make_unique<TQOBVbSelectStmt>(FScanner.TokenStartPos());
  Take({prSelect});
  Take({ptCase});
  stmt->FExpr = ParseExpression();
  SkipSeparators();
  // This accepts a Select with no Case clauses, closed at once by End Select.
  Check({ptEnd, ptCase});
  while (At(ptCase)) {
    stmt->FSourcePos = FScanner.TokenStartPos();
    const int32_t casePos = stmt->FSourcePos;
    Advance();
    // After Case either Else or a label expression must follow; labels are comma-separated
    // expressions, as in `Case 1, 2`.
    Check(kVbExpressionStarts + TQOBVbTokenSet{ptElse});
    if (At(ptElse)) {
      Advance();
      if (IsAtSeparator()) SkipSeparators();
      ParseStatementList(stmt->FElseStmts);
      break;  // only End Select may follow
    }
    TQOBVbCaseSelector& selector = stmt->FSelectors.emplace_back();
    selector.FSourcePos = casePos;
    for (;;) {
      selector.FLabels.push_back(ParseExpression());
      if (!At(ptComma)) break;
      Advance();
    }
    if (IsAtSeparator()) SkipSeparators();
    ParseStatementList(selector.FStmts);
  }
  Take({ptEnd});
  Take({prSelect});
  return stmt;
}

// Whether the Catch clause at the current token names a variable: an
// identifier followed by As. The scanner and the parser come back as they were.
bool TQOBVbParser::CatchDeclaresVariable() {
  if (!At(ptIdentifier)) return false;
  const TVBScanner::TSavepoint savepoint = FScanner.GetSavepoint();
  // FLastSkippedPos is saved alongside the scanner, because the savepoint covers only scanner
  // state.
  const int32_t lastSkipped = FLastSkippedPos;
  FCbs->GetNameId(FScanner.SData());
  // The scanner is advanced directly, bypassing the parser's Advance, so the parser's own state is
  // untouched apart from FLastSkippedPos, which is restored below.
  FScanner.SkipToken();
  const bool declares = At(ptAs);
  FScanner.Rollback(savepoint);
  FLastSkippedPos = lastSkipped;
  return declares;
}

TQOBVbStatementPtr TQOBVbParser::ParseTry() {
  // The enclosing state comes back however the rule is left.
  struct TRestore {
    TQOBVbParserTryState& State;
    TQOBVbParserTryState Saved;
    ~TRestore() { State = Saved; }
  } restore{FTryState, FTryState};

  auto stmt = std::make_unique<TQOBVbTryStmt>(FScanner.TokenStartPos());
  Take({ptTry});
  SkipSeparators();
  // FTryState tells ParseThrow which part is being read. Because the enclosing value is restored
  // on exit, a nested `Try ... End Try` inside a Catch body leaves the later statements in that
  // Catch still in ptsInCatch.
  FTryState = TQOBVbParserTryState::ptsInTry;
  ParseStatementList(stmt->FTryStmts);
  bool catchAll = false;
  // A Catch without `name As expr` catches everything and ends the loop, so a Catch after it is
  // not read here.
  while (At(ptCatch) && !catchAll) {
    auto clause = std::make_unique<TQOBVbCatch>();
    clause->FSourcePos = FScanner.TokenStartPos();
    Advance();
    if (CatchDeclaresVariable()) {
      TName name = ParseIdentifier();
      clause->FName = name.Id;
      clause->FStrName = name.Text;
      Take({ptAs});
      clause->FExpr = ParseExpression();
    } else {
      catchAll = true;
    }
    SkipSeparators();
    FTryState = TQOBVbParserTryState::ptsInCatch;
    ParseStatementList(clause->FStmts);
    stmt->FCatches.push_back(std::move(clause));
  }
  // Finally is required when there is no Catch: Take then reports its absence.
  if (stmt->FCatches.empty() || At(ptFinally)) {
    Take({ptFinally});
    SkipSeparators();
    FTryState = TQOBVbParserTryState::ptsInFinally;
    ParseStatementList(stmt->FFinallyStmts);
  }
  Take({ptEnd});
  Take({ptTry});
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseThrow() {
  Take({ptThrow});
  // FLastSkippedPos is read after Take, so it reflects the Throw keyword just consumed.
  auto stmt = std::make_unique<TQOBVbThrowStmt>(FLastSkippedPos);
  // A bare Throw, with no expression, is accepted only while a Catch body is being parsed.
  if (kVbExpressionStarts.Contains(Token()))
    stmt->FExpr = ParseExpression();
  else if (FTryState != TQOBVbParserTryState::ptsInCatch)
    FailAtLastToken(kQOBMsgReraiseOutsideHandler);
  return stmt;
}

TQOBVbStatementPtr TQOBVbParser::ParseReturn() {
  auto stmt = std::make_unique<TQOBVbReturnStmt>(FScanner.TokenStartPos());
  Take({ptReturn});
  // Only a Function reads a value. In a Sub or outside any procedure, Return stands alone, and
  // what follows it is left to the statement list.
  if (FCurrentProc && FCurrentProc->FProcKind == TQOBVbProcKind::pkFunction)
    stmt->FExpr = ParseExpression();
  return stmt;
}

}  // namespace qob
