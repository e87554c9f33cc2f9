// The scanner of the VB-like language: source text to tokens, one token
// ahead, each with its first and last character position. Line ends are
// tokens; a line continuation `_` hides the line end after it. The token
// stream of every text ends with one end of line of its own and then the
// end of file, which further reads keep returning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler/scanner_base.h"
#include "ole/widestring.h"
#include "rtl/datetime.h"
#include "vb/vb_tokens.h"

namespace qob {

class TVBScanner : public TQOBScannerBase<TQOBVbToken> {
 public:
  explicit TVBScanner(bool ASkipComments) : FSkipComments(ASkipComments) {}

  // Keeps the text, positions at its first character and reads the first token.
  void Start(const WideString& ASource);
  void SkipToken() { NextToken(); }

  // The token's description in single quotes, as messages show it.
  static WideString TokenToStr(TQOBVbToken AToken);

  // A savepoint is the scanner as it stands at the current token; Rollback
  // returns to it, so a parser may read ahead any distance and come back.
  struct TSavepoint {
    size_t Cur;
    bool LastEOlSkipped;
    TQOBVbToken Token;
    int32_t TokenStartPos, TokenEndPos;
    WideString SData;
    int32_t IData;
    double FData;
    TDateTime DData;
  };
  TSavepoint GetSavepoint() const;
  void Rollback(const TSavepoint& ASavepoint);

  TDateTime DData() const noexcept { return FDData; }
  // 1-based index of the next character to read.
  int32_t CurrentPos() const noexcept { return static_cast<int32_t>(FCur) + 1; }

 private:
  void NextToken();
  void ScanToken();
  void SkipBlanks() noexcept;

  void ScanIdentifier();
  void ScanBracketIdentifier();
  void ScanNumber();
  void ScanHexNumber();
  void ScanString();
  void ScanComment();
  void ScanLineContinuation();
  void ScanDate();  // vb_scanner_date.cpp

  [[noreturn]] void Fail(std::u16string_view AMessage, int32_t APos) const;
  // The character at the 0-based index AIndex is not allowed there.
  [[noreturn]] void FailIllegalCharacter(size_t AIndex) const;

  bool FSkipComments;
  bool FLastEOlSkipped = false;
  TDateTime FDData = 0;
};

}  // namespace qob
