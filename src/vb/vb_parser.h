// The parser of the VB-like language: recursive descent with one token of
// look-ahead (and one bounded look-ahead for Catch clauses), building the
// syntax tree and handing global variables, procedures and global
// statements to the parser callbacks. It stops at the first error.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "compiler/language.h"
#include "compiler/nesting_guard.h"
#include "vb/vb_ast_decl.h"
#include "vb/vb_ast_expr.h"
#include "vb/vb_ast_stmt.h"
#include "vb/vb_errors.h"
#include "vb/vb_scanner.h"

namespace qob {

enum class TQOBVbParserTryState : uint8_t { ptsNowhere, ptsInTry, ptsInCatch, ptsInFinally };

// How many enclosing constructs of each kind an Exit may leave.
using TQOBVbParserExitCounts = std::array<int32_t, 4>;  // indexed by TQOBVbExitType

class TQOBVbParser final : public IQOBParserBase {
 public:
  explicit TQOBVbParser(IQOBParserCallbacks* ACbs);
  ~TQOBVbParser() override;

  void Parse(const WideString& ASource) override;
  std::unique_ptr<IQOBEmitable> ParseStmt(const WideString& ASource) override;
  std::unique_ptr<IQOBEmitable> ParseExpr(const WideString& ASource) override;

 private:
  struct TName {
    TQOBNameId Id;
    WideString Text;
  };
  using TNestingGuard = TQOBNestingGuard<EQOBVbCompiler>;
  // Raises the count of Exits of one kind for the lifetime of a body.
  class TExitScope {
   public:
    TExitScope(TQOBVbParser& AParser, TQOBVbExitType AType)
        : FCount(AParser.FExitPntCounts[static_cast<size_t>(AType)]) {
      ++FCount;
    }
    ~TExitScope() { --FCount; }
    TExitScope(const TExitScope&) = delete;
    TExitScope& operator=(const TExitScope&) = delete;

   private:
    int32_t& FCount;
  };

  void Start(const WideString& ASource);
  TQOBVbToken Token() const noexcept { return FScanner.Token(); }
  bool At(TQOBVbToken AToken) const noexcept { return FScanner.Token() == AToken; }
  void Advance();
  void Check(TQOBVbTokenSet ASet) const;
  void Take(TQOBVbTokenSet ASet);
  bool IsAtSeparator() const noexcept;
  void SkipSeparators();
  TName ParseIdentifier();
  [[noreturn]] void FailAtLastToken(std::u16string_view AMessage) const;
  [[noreturn]] void FailDuplicate(const WideString& AName) const;
  TQOBVbTokenSet Separators() const noexcept;

  // Declarations (vb_parser.cpp).
  void ParseProgram();
  void ParseProcDecl();
  void ParseParam(TQOBVbProcDecl& AProc);
  void OfferGlobal(std::unique_ptr<TQOBGlobalObject> AObj);
  TVarType ParseTypeName();

  // Statements (vb_parser_stmt.cpp).
  void ParseStatementList(TQOBVbStmtList& AList);
  TQOBVbStatementPtr ParseStatement();
  TQOBVbStatementPtr ParseIdentStatement();
  TQOBVbStatementPtr ParseDim();
  TQOBVbStatementPtr ParseRedim();
  TQOBVbStatementPtr ParseSet();
  TQOBVbStatementPtr ParseCall();
  TQOBVbStatementPtr ParseErase();
  TQOBVbStatementPtr ParseExit();
  TQOBVbStatementPtr ParseFor();
  TQOBVbStatementPtr ParseDo();
  TQOBVbStatementPtr ParseIf();
  TQOBVbStatementPtr ParseSelect();
  TQOBVbStatementPtr ParseTry();
  bool CatchDeclaresVariable();
  TQOBVbStatementPtr ParseThrow();
  TQOBVbStatementPtr ParseReturn();

  // Expressions (vb_parser_expr.cpp).
  TQOBVbExpressionPtr ParseExpression();
  TQOBVbExpressionPtr ParseLevel(int ALevel);
  TQOBVbExpressionPtr ParseTypeOf();
  TQOBVbExpressionPtr ParseUnary();
  TQOBVbExpressionPtr ParsePrimary();
  // How a designator's last argument list was written: none, or the count.
  struct TDesignatorTail {
    bool EndsWithList = false;
    size_t ListArgCount = 0;
  };
  std::unique_ptr<TQOBVbDesignatorExpr> ParseDesignator(TDesignatorTail* ATail = nullptr);
  TQOBVbExpressionPtr ParseNew();
  void ParseSelectors(TQOBVbDesignatorExpr& ADesignator, TDesignatorTail* ATail);
  void ParseArguments(TQOBDesignatorItem& AItem);

  IQOBParserCallbacks* FCbs;
  TVBScanner FScanner{true};
  int32_t FLastSkippedPos = 0;
  TQOBVbProcDecl* FCurrentProc = nullptr;
  TQOBVbParserExitCounts FExitPntCounts{};
  int32_t FOnlyColonBRCount = 0;
  TQOBVbParserTryState FTryState = TQOBVbParserTryState::ptsNowhere;
  int FNestingDepth = 0;
};

}  // namespace qob
