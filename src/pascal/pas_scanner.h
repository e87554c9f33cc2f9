// The scanner of the Pascal-like language: source text to tokens, one token
// ahead, each with its first and last character position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compiler/scanner_base.h"
#include "ole/widestring.h"
#include "pascal/pas_tokens.h"

namespace qob {

class TQOBPasScanner : public TQOBScannerBase<TQOBPasToken> {
 public:
  explicit TQOBPasScanner(bool SkipComments) : FSkipComments(SkipComments) {}

  // Keeps the text, positions at its first character and reads the first token.
  void Start(const WideString& Source);
  void SkipToken();

  // The token's description in single quotes, as messages show it.
  static WideString TokenToStr(TQOBPasToken Token);

  // A savepoint is the start of the current token; Rollback makes it the next
  // character to read and reads the token there again.
  size_t GetSavepoint() const noexcept { return static_cast<size_t>(FTokenStartPos) - 1; }
  void Rollback(size_t Savepoint);

  // 1-based index of the next character to read (0 before Start).
  int32_t CurrentPos() const noexcept;

 private:
  void ReadToken();
  void ReadOneToken();
  void SkipBlanks() noexcept;

  void ReadIdentifier();
  void ReadNumber();
  void ReadHexNumber();
  void ReadString();
  void ReadBraceComment();
  void ReadParenComment();
  void ReadLineComment();
  // Reads the number after '#' in a string literal and returns its low 16 bits.
  char16_t ReadCharCode();

  [[noreturn]] void Fail(const WideString& message, int32_t pos) const;
  [[noreturn]] void FailIllegalCharacter(char16_t c) const;

  bool FSkipComments;
  bool FStarted = false;
};

}  // namespace qob
