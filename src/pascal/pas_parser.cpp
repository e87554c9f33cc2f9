/*
 * Parses the declaration level of a script and the small token helpers every grammar rule relies
 * on. Each entry point calls Start, which resets the parser state, and then descends. ParseScript
 * accepts an optional uses clause, then var, const and procedure sections in any order and number,
 * then an optional main block. Global objects and global statements go to the callbacks as soon as
 * they are complete. A procedure, in contrast, collects its parameters and locals in its own
 * TQOBProcedureDecl and is offered only after its body is parsed. Every error throws
 * EQOBPasCompiler, which ends the whole parse.
 */
#include "pascal/pas_parser.h"

#include "pascal/pas_const_eval.h"
#include "pascal/pas_errors.h"

namespace qob {

using enum TQOBPasToken;

// The callback pointer is kept as is. Name lookups and every handed-over declaration go through
// it, so it has to stay valid for as long as any parse runs.
TQOBPasParser::TQOBPasParser(IQOBParserCallbacks* ACbs) : FCbs(ACbs) {}

TQOBPasParser::~TQOBPasParser() = default;

// --- Conventions -------------------------------------------------------------

void TQOBPasParser::Start(const WideString& ASource) {
  // Resetting all three fields before the scanner restarts makes a second Parse, ParseStmt or
  // ParseExpr call begin from the same state as the first, whatever an earlier call left behind.
  FTryState = ptsNowhere;
  FNestingDepth = 0;
  FLastSkippedPos = 0;
  FScanner.Start(ASource);
}

// Only checks the current token and consumes nothing. The error points at the end of the offending
// token and names it through TokenToStr.
void TQOBPasParser::Expect(TQOBPasTokenSet ASet) const {
  if (!ASet.Contains(Token()))
    throw EQOBPasCompiler(kQOBMsgInvalidToken, FScanner.TokenEndPos(),
                          {TQOBPasScanner::TokenToStr(Token())});
}

// The end of the token being left is recorded before advancing. As a result, FLastSkippedPos
// always marks the end of the last consumed token, which node positions and the Fail helpers use.
void TQOBPasParser::Skip() {
  FLastSkippedPos = FScanner.TokenEndPos();
  FScanner.SkipToken();
}

void TQOBPasParser::Take(TQOBPasTokenSet ASet) {
  Expect(ASet);
  Skip();
}

// Both the id and the text are read before Skip, because Skip moves the scanner on and SData then
// describes the next token.
TQOBPasParser::TName TQOBPasParser::Name() {
  Expect({ptIdentifier});
  TName name{FCbs->GetNameId(FScanner.SData()), FScanner.SData()};
  Skip();
  return name;
}

// Unlike Expect, this reports at the end of the last consumed token rather than at the current
// one.
void TQOBPasParser::FailAtLastToken(const WideString& AMessage) const {
  throw EQOBPasCompiler(AMessage, FLastSkippedPos);
}

void TQOBPasParser::FailDuplicate(const WideString& AName) const {
  throw EQOBPasCompiler(kQOBDuplicateNameMsg, FLastSkippedPos, {AName});
}

// --- Entry points ------------------------------------------------------------

void TQOBPasParser::Parse(const WideString& ASource) {
  Start(ASource);
  ParseScript();
}

// After one statement nothing but end of file may follow. For example, "x := 1; y := 2" fails at
// the semicolon.
std::unique_ptr<IQOBEmitable> TQOBPasParser::ParseStmt(const WideString& ASource) {
  Start(ASource);
  TQOBStatementPtr stmt = ParseStatement();
  Take({ptEOf});
  return stmt;
}

// Also rejects trailing input: in "1 + 2 3", the expression ends before 3, so the Take of ptEOf
// fails on it.
std::unique_ptr<IQOBEmitable> TQOBPasParser::ParseExpr(const WideString& ASource) {
  Start(ASource);
  TQOBExpressionPtr expr = ParseExpression();
  Take({ptEOf});
  return expr;
}

// --- Declarations ------------------------------------------------------------

void TQOBPasParser::ParseScript() {
  // ptEOf is in the set, so an empty source is a valid script. Any other unexpected first token
  // fails here with an invalid-token error.
  Expect({ptBegin, ptConst, ptFunction, ptProcedure, ptUses, ptVar, ptEOf});
  // A uses clause is recognised only before every other section.
  if (At(ptUses)) ParseUses();
  for (;;) {
    if (At(ptVar))
      ParseVarSection();
    else if (At(ptConst))
      ParseConstSection();
    else if (At(ptFunction) || At(ptProcedure))
      ParseProcDecl();
    else
      break;
  }
  // The main block needs "end;" and not a full stop. Its statements reach GlobalStmtParsed only
  // after that semicolon, so an error inside the block hands none of them over.
  if (At(ptBegin)) {
    Skip();
    TQOBStmtList main;
    ParseStmtList(main);
    Take({ptEnd});
    Take({ptSemiColon});
    for (TQOBStatementPtr& stmt : main.FItems) FCbs->GlobalStmtParsed(std::move(stmt));
  }
  // Nothing may follow the main block. A declaration placed after it fails here.
  Take({ptEOf});
}

// Takes at least one name, separated by commas. The callback decides whether a unit is a
// duplicate, and that error points at the end of the repeated name.
void TQOBPasParser::ParseUses() {
  Take({ptUses});
  for (;;) {
    TName name = Name();
    bool duplicate = false;
    FCbs->UsedUnitParsed(name.Text, duplicate);
    if (duplicate) FailDuplicate(name.Text);
    Expect({ptComma, ptSemiColon});
    if (!At(ptComma)) break;
    Skip();
  }
  Take({ptSemiColon});
}

// The callback gets the owning pointer by reference. When it refuses an object, it has to leave
// the object in AObj, because FailDuplicate then reads the name through it.
void TQOBPasParser::OfferGlobal(std::unique_ptr<TQOBGlobalObject> AObj) {
  bool duplicate = false;
  FCbs->GlobalObjParsed(AObj, duplicate);
  if (duplicate) FailDuplicate(AObj->FStrName);  // the refused object is freed here
}

// Accepts lists such as "a, b = 1, c;", where each name may have its own initialiser. The section
// goes on while the token after a semicolon is an identifier.
void TQOBPasParser::ParseVarSection() {
  Take({ptVar});
  do {
    for (;;) {
      TName name = Name();
      TQOBExpressionPtr initer;
      if (At(ptEqual)) {
        Skip();
        initer = ParseExpression();
      }
      // The variable is offered before its initialiser is handed on, so that
      // no initialiser ever refers to a variable that was refused and freed.
      auto var = std::make_unique<TQOBVarObject>(name.Id, name.Text);
      // The raw pointer is taken before the object is moved into OfferGlobal, so the initialiser
      // can still name it afterwards.
      TQOBVarObject* varPtr = var.get();
      OfferGlobal(std::move(var));
      // The initialiser is queued at the point of declaration. It therefore sits in the global
      // statement sequence ahead of every main-block statement, since those are handed over only
      // at the end of ParseScript.
      if (initer)
        FCbs->GlobalStmtParsed(std::make_unique<TQOBGlobalVarIniter>(varPtr, std::move(initer)));
      if (!At(ptComma)) break;
      Skip();
    }
    Take({ptSemiColon});
  } while (At(ptIdentifier));
}

// One name per declaration, and "=" with an expression is required. The initialiser is not
// evaluated here, unlike a local constant; it is queued as a global statement after the constant
// has been offered.
void TQOBPasParser::ParseConstSection() {
  Take({ptConst});
  do {
    TName name = Name();
    Take({ptEqual});
    TQOBExpressionPtr initer = ParseExpression();
    auto constant = std::make_unique<TQOBConstObject>(name.Id, name.Text);
    TQOBConstObject* constPtr = constant.get();
    OfferGlobal(std::move(constant));
    FCbs->GlobalStmtParsed(std::make_unique<TQOBGlobalConstIniter>(constPtr, std::move(initer)));
    Take({ptSemiColon});
  } while (At(ptIdentifier));
}

// The procedure's position is the end of its name. For a function, the local Result is added
// before any parameter, so a parameter or local named Result fails as a duplicate.
void TQOBPasParser::ParseProcDecl() {
  Expect({ptFunction, ptProcedure});
  const TQOBProcKind kind = At(ptFunction) ? pkFunction : pkProcedure;
  Skip();
  TName name = Name();
  auto proc = std::make_unique<TQOBProcedureDecl>(name.Id, name.Text, kind, FLastSkippedPos);
  if (kind == pkFunction) {
    const WideString resultName(u"Result");
    AddLocal(*proc, std::make_unique<TQOBLocalResultDecl>(FCbs->GetNameId(resultName), resultName));
  }
  // The parameter list is optional, and an empty "()" is also accepted.
  Expect({ptOpenRound, ptSemiColon});
  if (At(ptOpenRound)) {
    Skip();
    if (!At(ptCloseRound)) ParseParamList(*proc);
    Take({ptCloseRound});
  }
  Take({ptSemiColon});
  // After the header, only local var and const sections may come before begin.
  Expect({ptBegin, ptConst, ptVar});
  for (;;) {
    if (At(ptVar))
      ParseLocalVarSection(*proc);
    else if (At(ptConst))
      ParseLocalConstSection(*proc);
    else
      break;
  }
  Take({ptBegin});
  Expect(kPasStatementStarts);
  ParseStmtList(proc->FStmtList);
  Take({ptEnd});
  proc->FEndSourcePos = FLastSkippedPos;
  Take({ptSemiColon});
  // The procedure is offered only after its final semicolon, so a duplicate procedure name is
  // reported at the end of that semicolon.
  OfferGlobal(std::move(proc));
}

// Parameters are separated by semicolons, one name each and without types. Both var and out make a
// by-reference parameter, and const makes a const parameter.
void TQOBPasParser::ParseParamList(TQOBProcedureDecl& AProc) {
  for (;;) {
    TQOBParamKind kind = pkSimple;
    if (At(ptVar) || At(ptOut)) {
      kind = pkByRef;
      Skip();
    } else if (At(ptConst)) {
      kind = pkConst;
      Skip();
    }
    // A parameter's index is 16 bits wide in the byte code.
    if (AProc.FParams.size() > UINT16_MAX)
      throw EQOBPasCompiler(WideString(kQOBMsgTooManyParams), FScanner.TokenStartPos());
    TName name = Name();
    AddLocal(AProc, std::make_unique<TQOBParamDecl>(name.Id, name.Text, kind));
    if (!At(ptSemiColon)) break;
    Skip();
  }
}

// The initialiser is parsed after AddLocal and stored through the saved pointer. A duplicate name
// is therefore reported before its initialiser is read.
void TQOBPasParser::ParseLocalVarSection(TQOBProcedureDecl& AProc) {
  Take({ptVar});
  do {
    for (;;) {
      TName name = Name();
      auto var = std::make_unique<TQOBLocalVarDecl>(name.Id, name.Text);
      TQOBLocalVarDecl* varPtr = var.get();
      AddLocal(AProc, std::move(var));
      if (At(ptEqual)) {
        Skip();
        varPtr->FExpr = ParseExpression();
      }
      if (!At(ptComma)) break;
      Skip();
    }
    Take({ptSemiColon});
  } while (At(ptIdentifier));
}

void TQOBPasParser::ParseLocalConstSection(TQOBProcedureDecl& AProc) {
  Take({ptConst});
  do {
    TName name = Name();
    Take({ptEqual});
    auto constant = std::make_unique<TQOBLocalConstDecl>(name.Id, name.Text);
    constant->FExpr = ParseExpression();
    // The value is computed while parsing, against the locals added so far. AddLocal follows the
    // evaluation, so the constant's own name is not yet among those locals.
    constant->FValue = PasEvalLocalConst(*constant->FExpr, AProc, *FCbs);
    AddLocal(AProc, std::move(constant));
    Take({ptSemiColon});
  } while (At(ptIdentifier));
}

void TQOBPasParser::AddLocal(TQOBProcedureDecl& AProc, std::unique_ptr<TQOBProcLocal> ALocal) {
  // The name is copied first, because ALocal is moved into the procedure and cannot be read once
  // AddLocal has refused it.
  const WideString name = ALocal->FStrName;
  if (!AProc.AddLocal(std::move(ALocal))) FailDuplicate(name);
}

}  // namespace qob
