// The VB-like parser's entries and conventions: starting a text, taking
// tokens, names and type names, and its errors.
#include "vb/vb_parser.h"

#include "compiler/type_names.h"
#include "vb/vb_errors.h"
#include "vb/vb_parser_sets.h"

namespace qob {

using enum TQOBVbToken;

TQOBVbParser::TQOBVbParser(IQOBParserCallbacks* ACbs) : FCbs(ACbs) {}

TQOBVbParser::~TQOBVbParser() = default;

// --- Conventions ---------------------------------------------------------------

void TQOBVbParser::Start(const WideString& ASource) {
  // All parse state is reset here, so one parser object can serve several calls of Parse,
  // ParseStmt and ParseExpr one after another.
  FLastSkippedPos = 0;
  FCurrentProc = nullptr;
  FExitPntCounts = {};
  FOnlyColonBRCount = 0;
  FTryState = TQOBVbParserTryState::ptsNowhere;
  FNestingDepth = 0;
  FScanner.Start(ASource);
}

void TQOBVbParser::Advance() {
  // The end of the token being skipped is recorded, and later serves as the position for
  // FailAtLastToken, FailDuplicate and a procedure's FEndSourcePos.
  FLastSkippedPos = FScanner.TokenEndPos();
  FScanner.SkipToken();
}

void TQOBVbParser::Check(TQOBVbTokenSet ASet) const {
  // The error is reported at the end position of the offending token.
  if (!ASet.Contains(Token()))
    throw EQOBVbCompiler(kQOBMsgInvalidToken, FScanner.TokenEndPos(),
                         {TVBScanner::TokenToStr(Token())});
}

void TQOBVbParser::Take(TQOBVbTokenSet ASet) {
  Check(ASet);
  Advance();
}

TQOBVbTokenSet TQOBVbParser::Separators() const noexcept {
  // While FOnlyColonBRCount is above zero, an end of line does not end a statement, and only a
  // colon does.
  return FOnlyColonBRCount > 0 ? TQOBVbTokenSet{ptColon} : TQOBVbTokenSet{ptColon, ptEOl};
}

bool TQOBVbParser::IsAtSeparator() const noexcept {
  return At(ptColon) || (At(ptEOl) && FOnlyColonBRCount == 0);
}

void TQOBVbParser::SkipSeparators() {
  // At least one separator is required here, and any further ones are skipped.
  Take(Separators());
  while (Separators().Contains(Token())) Advance();
}

TQOBVbParser::TName TQOBVbParser::ParseIdentifier() {
  Check({ptIdentifier});
  // The name's id comes from the callbacks, and the text is kept as written.
  TName name{FCbs->GetNameId(FScanner.SData()), FScanner.SData()};
  Advance();
  return name;
}

void TQOBVbParser::FailAtLastToken(std::u16string_view AMessage) const {
  throw EQOBVbCompiler(WideString(AMessage), FLastSkippedPos);
}

void TQOBVbParser::FailDuplicate(const WideString& AName) const {
  throw EQOBVbCompiler(kQOBDuplicateNameMsg, FLastSkippedPos, {AName});
}

// --- Entry points ------------------------------------------------------------------

void TQOBVbParser::Parse(const WideString& ASource) {
  Start(ASource);
  ParseProgram();
}

std::unique_ptr<IQOBEmitable> TQOBVbParser::ParseStmt(const WideString& ASource) {
  Start(ASource);
  TQOBVbStatementPtr stmt = ParseStatement();
  // After the single statement there must be at least one end of line, and then nothing but end of
  // file. Any text after the statement is an error.
  Take({ptEOl});
  while (At(ptEOl)) Advance();
  Take({ptEOf});
  return stmt;
}

std::unique_ptr<IQOBEmitable> TQOBVbParser::ParseExpr(const WideString& ASource) {
  Start(ASource);
  TQOBVbExpressionPtr expr = ParseExpression();
  Take({ptEOl});
  while (At(ptEOl)) Advance();
  Take({ptEOf});
  return expr;
}

// --- Program and procedures ----------------------------------------------------------

void TQOBVbParser::ParseProgram() {
  while (Separators().Contains(Token())) Advance();
  // The program is read as an alternation of procedure declarations and runs of global statements.
  while (kVbGlobalStarts.Contains(Token())) {
    if (At(ptFunction) || At(ptSub)) {
      ParseProcDecl();
      continue;
    }
    // The whole list is parsed before any of it is handed on: nothing of a
    // script that fails to compile reaches the machine's global code.
    TQOBVbStmtList list;
    ParseStatementList(list);
    for (TQOBVbStatementPtr& stmt : list.FItems) FCbs->GlobalStmtParsed(std::move(stmt));
  }
  Take({ptEOf});
}

void TQOBVbParser::OfferGlobal(std::unique_ptr<TQOBGlobalObject> AObj) {
  bool duplicate = false;
  FCbs->GlobalObjParsed(AObj, duplicate);
  if (duplicate) FailDuplicate(AObj->FStrName);  // the refused object is freed here
}

void TQOBVbParser::ParseProcDecl() {
  // The opening word is kept so that the closing line must match it: a Function must close with
  // `End Function`, not `End Sub`.
  const TQOBVbToken word = Token();
  const TQOBVbProcKind kind =
      word == ptFunction ? TQOBVbProcKind::pkFunction : TQOBVbProcKind::pkSub;
  Advance();
  // The position of the name is taken before ParseIdentifier advances past it.
  const int32_t namePos = FScanner.TokenStartPos();
  TName name = ParseIdentifier();
  auto proc = std::make_unique<TQOBVbProcDecl>(name.Id, name.Text, kind, namePos);
  // Assigning to the function's own name sets its result.
  if (kind == TQOBVbProcKind::pkFunction)
    proc->AddLocal(std::make_unique<TQOBVbLocalResultDecl>(name.Id, name.Text));
  if (At(ptOpenRound)) {
    Advance();
    const TQOBVbTokenSet paramStarts = kVbExpressionStarts + TQOBVbTokenSet{ptByRef, ptByVal};
    // An empty list `()` is accepted, because a close bracket is allowed right away.
    Check(paramStarts + TQOBVbTokenSet{ptCloseRound});
    while (paramStarts.Contains(Token())) {
      ParseParam(*proc);
      if (!At(ptComma)) break;
      Advance();
    }
    Take({ptCloseRound});
  }
  SkipSeparators();
  {
    // The procedure being parsed and the Exit it allows, for its body only.
    struct TRestore {
      TQOBVbProcDecl*& Current;
      // FCurrentProc is reset to null and not to an earlier value, and this also happens when the
      // body throws.
      ~TRestore() { Current = nullptr; }
    } restore{FCurrentProc};
    FCurrentProc = proc.get();
    TExitScope exits(*this, kind == TQOBVbProcKind::pkFunction ? TQOBVbExitType::etFunction
                                                               : TQOBVbExitType::etSub);
    // An empty body is allowed, because the list may begin directly with End.
    Check(kVbStatementStarts + TQOBVbTokenSet{ptEnd});
    ParseStatementList(proc->FStmtList);
  }
  Take({ptEnd});
  Take({word});
  // FEndSourcePos is the end of the Function or Sub word that follows End.
  proc->FEndSourcePos = FLastSkippedPos;
  SkipSeparators();
  OfferGlobal(std::move(proc));
}

void TQOBVbParser::ParseParam(TQOBVbProcDecl& AProc) {
  // ByVal gives pkSimple, and ByRef or no word at all gives pkByRef.
  TQOBParamKind kind = pkByRef;  // ByRef unless ByVal is written
  if (At(ptByVal) || At(ptByRef)) {
    kind = At(ptByVal) ? pkSimple : pkByRef;
    Advance();
  }
  // A parameter's index is 16 bits wide in the byte code.
  if (AProc.FParams.size() > UINT16_MAX)
    throw EQOBVbCompiler(WideString(kQOBMsgTooManyParams), FScanner.TokenStartPos());
  TName name = ParseIdentifier();
  // When AddLocal returns false, it is reported as a duplicate name at the identifier just taken.
  if (!AProc.AddLocal(std::make_unique<TQOBVbParamDecl>(name.Id, name.Text, kind)))
    FailDuplicate(name.Text);
}

TVarType TQOBVbParser::ParseTypeName() {
  TVarType code = varVariant;
  // An unknown type name is reported at the end of that name.
  if (!QOBFindTypeName(*FCbs, ParseIdentifier().Id, code)) FailAtLastToken(kQOBMsgTypeExpected);
  return code;
}

}  // namespace qob
