// The Pascal-like scanner: tokens, literals, comments and lexical errors.
#include "pascal/pas_scanner.h"

#include <limits>
#include <string>

#include "compiler/lexical.h"
#include "pascal/pas_errors.h"

namespace qob {
namespace {

using enum TQOBPasToken;

bool IsLetter(char16_t c) noexcept {
  return QOBIsAsciiLetter(c) || c == u'_';
}
// Characters beyond Latin-1 are white space outside literals and comments.
bool IsBlank(char16_t c) noexcept {
  // NUL (code 0) is not blank, so SkipBlanks stops on it and ReadOneToken reports it as an illegal
  // character instead of passing over it.
  return (c >= 1 && c <= 32) || c > 255;
}

}  // namespace

// The length check comes before SetText, so an oversized text raises EQOBPasCompiler before any
// scanning. FStarted is set before the first ReadToken so that CurrentPos already gives 1-based
// positions for the first token.
void TQOBPasScanner::Start(const WideString& Source) {
  QOBCheckSourceLength<EQOBPasCompiler>(Source);
  SetText(Source);
  FStarted = true;
  ReadToken();
}

void TQOBPasScanner::SkipToken() {
  ReadToken();
}

// Savepoint is a 0-based index, because GetSavepoint subtracts one from the 1-based token start.
// Resetting FCur and scanning again rebuilds the current token from that point.
void TQOBPasScanner::Rollback(size_t Savepoint) {
  FCur = Savepoint;
  ReadToken();
}

int32_t TQOBPasScanner::CurrentPos() const noexcept {
  // FCur is 0-based and the result 1-based: after reading "begin" at the start of the text, FCur
  // is 5 and CurrentPos is 6.
  return FStarted ? static_cast<int32_t>(FCur) + 1 : 0;
}

WideString TQOBPasScanner::TokenToStr(TQOBPasToken Token) {
  return QOBQuotedToken(PasTokenDescription(Token).S);
}

void TQOBPasScanner::Fail(const WideString& message, int32_t pos) const {
  throw EQOBPasCompiler(message, pos);
}

void TQOBPasScanner::FailIllegalCharacter(char16_t c) const {
  QOBThrowIllegalCharacter<EQOBPasCompiler>(c, CurrentPos());
}

// With FSkipComments set, comment tokens are read and dropped in a loop, so callers only see the
// next other token or ptEOf.
void TQOBPasScanner::ReadToken() {
  do {
    ReadOneToken();
  } while (FSkipComments && FToken == ptComment);
}

void TQOBPasScanner::SkipBlanks() noexcept {
  while (FCur < FLength && IsBlank(FText[FCur])) ++FCur;
}

void TQOBPasScanner::ReadOneToken() {
  SkipBlanks();
  if (AtEnd()) {
    FToken = ptEOf;
    // At the end, start and end are both the position after the last character; for a 10-character
    // text both are 11.
    FTokenStartPos = FTokenEndPos = CurrentPos();
    return;
  }
  FTokenStartPos = CurrentPos();
  const char16_t c = Peek();
  auto single = [this](TQOBPasToken token) {
    ++FCur;
    FToken = token;
  };
  // Reads two characters when the next one is `second`, otherwise one: ".." gives ptDoublePeriod
  // and "." gives ptPeriod.
  auto oneOrTwo = [this](char16_t second, TQOBPasToken twoChars, TQOBPasToken oneChar) {
    const bool two = Peek(1) == second;
    FCur += two ? 2 : 1;
    FToken = two ? twoChars : oneChar;
  };
  switch (c) {
    case u'\'':
    case u'#':
      ReadString();
      break;
    case u'$':
      ReadHexNumber();
      break;
    case u'(':
      if (Peek(1) == u'*')
        ReadParenComment();
      else
        single(ptOpenRound);
      break;
    case u')':
      single(ptCloseRound);
      break;
    case u'*':
      single(ptMultiply);
      break;
    case u'+':
      single(ptPlus);
      break;
    case u',':
      single(ptComma);
      break;
    case u'-':
      single(ptMinus);
      break;
    case u';':
      single(ptSemiColon);
      break;
    case u'=':
      single(ptEqual);
      break;
    case u'@':
      single(ptReference);
      break;
    case u'[':
      single(ptOpenBlock);
      break;
    case u']':
      single(ptCloseBlock);
      break;
    case u'.':
      oneOrTwo(u'.', ptDoublePeriod, ptPeriod);
      break;
    case u':':
      oneOrTwo(u'=', ptAssignment, ptColon);
      break;
    case u'>':
      oneOrTwo(u'=', ptGreaterEqual, ptGreater);
      break;
    case u'<':
      // '<>' is tested here because oneOrTwo checks only one possible second character, which for
      // '<' is '='.
      if (Peek(1) == u'>') {
        FCur += 2;
        FToken = ptNotEqual;
      } else {
        oneOrTwo(u'=', ptLessEqual, ptLess);
      }
      break;
    case u'/':
      if (Peek(1) == u'/')
        ReadLineComment();
      else
        single(ptDivide);
      break;
    case u'{':
      ReadBraceComment();
      break;
    default:
      if (QOBIsDigit(c))
        ReadNumber();
      else if (IsLetter(c))
        ReadIdentifier();
      else
        FailIllegalCharacter(c);
  }
  // FTokenEndPos is the 0-based index past the token, which equals the 1-based position of its
  // last character. In "x := 1", ':=' starts at 3 and ends at 4.
  FTokenEndPos = static_cast<int32_t>(FCur);
}

void TQOBPasScanner::ReadIdentifier() {
  const size_t start = FCur;
  while (FCur < FLength && (IsLetter(FText[FCur]) || QOBIsDigit(FText[FCur]))) ++FCur;
  const std::u16string_view text = Text(start);
  // Only a non-keyword keeps its text in FSData; a keyword token leaves FSData as it was.
  FToken = PasKeywordToken(text);
  if (FToken == ptIdentifier) FSData = WideString(text);
}

void TQOBPasScanner::ReadHexNumber() {
  ++FCur;  // '$'
  const size_t start = FCur;
  while (QOBHexValue(Peek()) >= 0) ++FCur;
  uint32_t value = 0;
  // A '$' with no hex digits after it, or digits the conversion rejects, is a bad integer. The
  // unsigned value is stored as int32, so $FFFFFFFF becomes -1.
  if (FCur == start || !QOBHexToUInt32(Text(start), value)) Fail(kQOBMsgBadInteger, CurrentPos());
  FToken = ptCInteger;
  FIData = static_cast<int32_t>(value);
}

void TQOBPasScanner::ReadNumber() {
  const size_t start = FCur;
  bool isFloat = false;
  while (QOBIsDigit(Peek())) {
    ++FCur;
    // A '.' after a digit makes a float unless another '.' follows. "1..5" therefore scans 1 as an
    // integer and leaves '..' for ptDoublePeriod.
    if (Peek() == u'.' && Peek(1) != u'.') {
      isFloat = true;
      ++FCur;
    }
  }
  // An 'E' or 'e' after the digits makes the literal a float, with an optional sign: "2E-3" is
  // read as one float text.
  if (Peek() == u'E' || Peek() == u'e') {
    isFloat = true;
    ++FCur;
    if (Peek() == u'+' || Peek() == u'-') ++FCur;
    while (QOBIsDigit(Peek())) ++FCur;
  }
  if (isFloat) {
    if (!QOBTextToDouble(Text(start), FFData)) Fail(kQOBMsgBadFloat, CurrentPos());
    FToken = ptCFloat;
    return;
  }
  if (!QOBDecimalToInt32(Text(start), FIData)) Fail(kQOBMsgBadInteger, CurrentPos());
  FToken = ptCInteger;
}

char16_t TQOBPasScanner::ReadCharCode() {
  ++FCur;  // '#'
  // ReadHexNumber overwrites FIData and FToken here. ReadString sets FToken again once the whole
  // literal is read.
  if (Peek() == u'$') {
    ReadHexNumber();
    return static_cast<char16_t>(FIData & 0xFFFF);
  }
  if (!QOBIsDigit(Peek())) Fail(kQOBMsgBadInteger, CurrentPos());
  int64_t value = 0;
  while (QOBIsDigit(Peek())) {
    value = value * 10 + (Peek() - u'0');
    ++FCur;
    // The value is kept in 64 bits so it can pass int32 max without overflowing. On overflow the
    // remaining digits are skipped first, so the error position is after the whole number.
    if (value > std::numeric_limits<int32_t>::max()) {
      while (QOBIsDigit(Peek())) ++FCur;
      Fail(kQOBMsgBadInteger, CurrentPos());
    }
  }
  // #65 yields code 65. #65601 keeps 65601 & 0xFFFF, which is also 65.
  return static_cast<char16_t>(value & 0xFFFF);
}

void TQOBPasScanner::ReadString() {
  std::u16string value;
  // A string literal is a run of quoted parts and #codes with nothing between them, so
  // 'ab'#13#10'c' is one ptCString. A blank ends the run.
  for (;;) {
    if (Peek() == u'#') {
      value += ReadCharCode();
    } else if (Peek() == u'\'') {
      ++FCur;
      for (;;) {
        const char16_t c = Peek();
        // Reaching the end of the text or a line break inside quotes means the literal is
        // unterminated.
        if (AtEnd() || c == u'\r' || c == u'\n')
          Fail(kQOBMsgUnterminatedString, static_cast<int32_t>(FCur));
        if (c == 0) FailIllegalCharacter(c);
        ++FCur;
        // A doubled quote stands for one quote character and the part continues; a single quote
        // closes the part. For example, 'it''s' gives it's.
        if (c == u'\'') {
          if (Peek() != u'\'') break;
          ++FCur;
        }
        value += c;
      }
    } else {
      break;
    }
  }
  FToken = ptCString;
  FSData = WideString(value);
}

void TQOBPasScanner::ReadBraceComment() {
  const size_t start = FCur;
  // A NUL ends a comment too: the next token reports it as an illegal character.
  while (FCur < FLength && FText[FCur] != u'}' && FText[FCur] != 0) ++FCur;
  if (FCur < FLength && FText[FCur] == u'}') ++FCur;  // an unclosed comment ends with the text
  FToken = ptComment;
  // FSData holds the whole comment, delimiters included.
  FSData = WideString(Text(start));
}

void TQOBPasScanner::ReadParenComment() {
  const size_t start = FCur;
  FCur += 2;
  while (FCur < FLength && FText[FCur] != 0 && !(FText[FCur] == u'*' && Peek(1) == u')')) ++FCur;
  if (FCur < FLength && FText[FCur] != 0) FCur += 2;
  FToken = ptComment;
  FSData = WideString(Text(start));
}

void TQOBPasScanner::ReadLineComment() {
  const size_t start = FCur;
  while (FCur < FLength && FText[FCur] != u'\r' && FText[FCur] != u'\n' && FText[FCur] != 0) ++FCur;
  FToken = ptComment;
  FSData = WideString(Text(start));
}

}  // namespace qob
