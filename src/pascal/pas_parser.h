// The parser of the Pascal-like language: recursive descent with one token
// of look-ahead, building the syntax tree and handing global objects and
// global statements to the parser callbacks. It stops at the first error.
#pragma once

#include <cstdint>
#include <memory>

#include "compiler/language.h"
#include "compiler/nesting_guard.h"
#include "pascal/pas_ast_decl.h"
#include "pascal/pas_ast_expr.h"
#include "pascal/pas_ast_stmt.h"
#include "pascal/pas_errors.h"
#include "pascal/pas_scanner.h"

namespace qob {

// Records which part of a try statement is being parsed. ParseRaise allows a raise with no operand
// only in ptsInExcept.
enum TQOBPasParserTryState : uint8_t { ptsNowhere, ptsInTry, ptsInExcept, ptsInFinally };

// The tokens that may start a statement (the empty statement included) and an expression.
inline constexpr TQOBPasTokenSet kPasStatementStarts{
    TQOBPasToken::ptIdentifier, TQOBPasToken::ptBegin, TQOBPasToken::ptCase,  TQOBPasToken::ptElse,
    TQOBPasToken::ptEnd,        TQOBPasToken::ptFor,   TQOBPasToken::ptIf,    TQOBPasToken::ptRaise,
    TQOBPasToken::ptRepeat,     TQOBPasToken::ptTry,   TQOBPasToken::ptUntil, TQOBPasToken::ptWhile,
    TQOBPasToken::ptSemiColon};
// Besides ParseFactor's check, this set decides whether raise has an operand, whether a set
// constructor is non-empty and whether another case selector follows.
inline constexpr TQOBPasTokenSet kPasExpressionStarts{
    TQOBPasToken::ptIdentifier, TQOBPasToken::ptCString,   TQOBPasToken::ptCInteger,
    TQOBPasToken::ptCFloat,     TQOBPasToken::ptArray,     TQOBPasToken::ptNil,
    TQOBPasToken::ptMinus,      TQOBPasToken::ptNot,       TQOBPasToken::ptPlus,
    TQOBPasToken::ptOpenBlock,  TQOBPasToken::ptOpenRound, TQOBPasToken::ptReference};

// One instance can parse several sources in turn, because every entry point goes through Start
// first.
class TQOBPasParser final : public IQOBParserBase {
 public:
  explicit TQOBPasParser(IQOBParserCallbacks* ACbs);
  ~TQOBPasParser() override;

  void Parse(const WideString& ASource) override;
  std::unique_ptr<IQOBEmitable> ParseStmt(const WideString& ASource) override;
  std::unique_ptr<IQOBEmitable> ParseExpr(const WideString& ASource) override;

  TQOBPasScanner& Scanner() noexcept { return FScanner; }

 private:
  // Carries both the id and the text of a name, because the syntax-tree nodes store both.
  struct TName {
    TQOBNameId Id;
    WideString Text;
  };
  using TNestingGuard = TQOBNestingGuard<EQOBPasCompiler>;

  void Start(const WideString& ASource);
  // Neither Token nor At consumes anything; only Skip, Take and Name advance the scanner.
  TQOBPasToken Token() const noexcept { return FScanner.Token(); }
  bool At(TQOBPasToken AToken) const noexcept { return FScanner.Token() == AToken; }
  void Expect(TQOBPasTokenSet ASet) const;
  void Skip();
  void Take(TQOBPasTokenSet ASet);
  TName Name();
  // Both Fail helpers always throw.
  [[noreturn]] void FailAtLastToken(const WideString& AMessage) const;
  [[noreturn]] void FailDuplicate(const WideString& AName) const;

  // Declarations (pas_parser.cpp).
  void ParseScript();
  void ParseUses();
  void ParseVarSection();
  void ParseConstSection();
  void ParseProcDecl();
  void ParseParamList(TQOBProcedureDecl& AProc);
  void ParseLocalVarSection(TQOBProcedureDecl& AProc);
  void ParseLocalConstSection(TQOBProcedureDecl& AProc);
  void AddLocal(TQOBProcedureDecl& AProc, std::unique_ptr<TQOBProcLocal> ALocal);
  void OfferGlobal(std::unique_ptr<TQOBGlobalObject> AObj);

  // Statements (pas_parser_stmt.cpp).
  void ParseStmtList(TQOBStmtList& AList);
  TQOBStatementPtr ParseStatement();
  TQOBStatementPtr ParseAssignmentOrCall();
  TQOBStatementPtr ParseCompound();
  TQOBStatementPtr ParseIf();
  TQOBStatementPtr ParseCase();
  void ParseCaseLabel(TQOBCaseSelector& ASelector);
  TQOBStatementPtr ParseRepeat();
  TQOBStatementPtr ParseWhile();
  TQOBStatementPtr ParseFor();
  TQOBStatementPtr ParseTry();
  std::unique_ptr<TQOBExceptionBlock> ParseExceptBlock();
  TQOBStatementPtr ParseRaise();

  // Expressions (pas_parser_expr.cpp).
  TQOBExpressionPtr ParseExpression();
  TQOBExpressionPtr ParseSimpleExpression();
  TQOBExpressionPtr ParseTerm();
  TQOBExpressionPtr ParseFactor();
  TQOBExpressionPtr ParseSetConstructor();
  TQOBExpressionPtr ParseArrayConstructor();
  std::unique_ptr<TQOBDesignatorExpr> ParseDesignator();
  void ParseArguments(TQOBDesignatorItem& AItem, TQOBPasToken AClose);
  TVarType ParseElementType();

  // Not owned by the parser.
  IQOBParserCallbacks* FCbs;
  TQOBPasScanner FScanner{true};
  TQOBPasParserTryState FTryState = ptsNowhere;
  // End position of the last consumed token, and 0 right after Start. Node positions and the Fail
  // helpers read it.
  int32_t FLastSkippedPos = 0;
  // The counter given to the nesting guards in ParseStatement and ParseFactor; Start sets it back
  // to 0.
  int FNestingDepth = 0;
};

}  // namespace qob
