// The VB-like scanner: tokens, line ends and continuations, literals other
// than dates, comments and lexical errors.
#include "vb/vb_scanner.h"

#include <string>

#include "compiler/lexical.h"
#include "vb/vb_errors.h"

namespace qob {
namespace {

using enum TQOBVbToken;

}  // namespace

// The length is checked before the text is kept. With FLastEOlSkipped reset, the end of the text
// first yields ptEOl and afterwards ptEOf, and the first token can be read at once.
void TVBScanner::Start(const WideString& ASource) {
  QOBCheckSourceLength<EQOBVbCompiler>(ASource);
  SetText(ASource);
  FLastEOlSkipped = false;
  NextToken();
}

// The literal values are captured too, so after Rollback the current token and its data match
// exactly; FSkipComments never changes and is not saved.
TVBScanner::TSavepoint TVBScanner::GetSavepoint() const {
  return {FCur,   FLastEOlSkipped, FToken, FTokenStartPos, FTokenEndPos,
          FSData, FIData,          FFData, FDData};
}

void TVBScanner::Rollback(const TSavepoint& ASavepoint) {
  FCur = ASavepoint.Cur;
  FLastEOlSkipped = ASavepoint.LastEOlSkipped;
  FToken = ASavepoint.Token;
  FTokenStartPos = ASavepoint.TokenStartPos;
  FTokenEndPos = ASavepoint.TokenEndPos;
  FSData = ASavepoint.SData;
  FIData = ASavepoint.IData;
  FFData = ASavepoint.FData;
  FDData = ASavepoint.DData;
}

WideString TVBScanner::TokenToStr(TQOBVbToken AToken) {
  return QOBQuotedToken(VbTokenDescription(AToken).S);
}

void TVBScanner::Fail(std::u16string_view AMessage, int32_t APos) const {
  throw EQOBVbCompiler(WideString(AMessage), APos);
}

// An index past the text is reported as NUL; the message position is the 1-based AIndex + 1.
void TVBScanner::FailIllegalCharacter(size_t AIndex) const {
  QOBThrowIllegalCharacter<EQOBVbCompiler>(AIndex < FLength ? FText[AIndex] : u'\0',
                                           static_cast<int32_t>(AIndex) + 1);
}

// The loop hides continuation line ends and, when FSkipComments is set, comments. At the end of
// the text the first read gives ptEOl and every later read gives ptEOf. For example, the text `x`
// yields identifier, ptEOl, ptEOf, ptEOf, and so on.
void TVBScanner::NextToken() {
  do {
    SkipBlanks();
    if (AtEnd()) {
      FToken = FLastEOlSkipped ? ptEOf : ptEOl;
      FLastEOlSkipped = true;
      // Both positions are FLength + 1, one past the last character.
      FTokenStartPos = FTokenEndPos = CurrentPos();
      return;
    }
    ScanToken();
  } while (FToken == ptHiddenEOl || (FSkipComments && FToken == ptComment));
}

// Blanks are the control characters other than line ends and NUL, the space,
// and every character beyond Latin-1 (outside literals and comments).
void TVBScanner::SkipBlanks() noexcept {
  for (; FCur < FLength; ++FCur) {
    const char16_t c = FText[FCur];
    // Stopping at NUL and at Latin-1 characters lets ScanToken report them. A tab is skipped,
    // while é (0xE9) stops the loop and, being no ASCII letter, is reported as illegal.
    if (c == 0 || QOBIsLineEnd(c) || (c > u' ' && c <= 0xFF)) return;
  }
}

void TVBScanner::ScanToken() {
  const int32_t start = CurrentPos();
  const char16_t c = Peek();
  auto single = [this](TQOBVbToken AToken) {
    ++FCur;
    FToken = AToken;
  };
  switch (c) {
    case u'\r':
      ++FCur;
      // A CR LF pair or a lone CR is one line end.
      if (Peek() == u'\n') ++FCur;
      FToken = ptEOl;
      break;
    case u'\n':
      // Every text made on Linux ends its lines so.
      single(ptEOl);
      break;
    case u'"':
      ScanString();
      break;
    case u'#':
      ScanDate();
      break;
    case u'&':
      // An ampersand with a hex digit right after it starts a hex literal (`&FF` is 255);
      // otherwise it is concatenation, as in `a & b`.
      if (QOBHexValue(Peek(1)) >= 0)
        ScanHexNumber();
      else
        single(ptStrConcat);
      break;
    case u'\'':
      ScanComment();
      break;
    case u'(':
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
    case u'.':
      single(ptDot);
      break;
    case u'/':
      single(ptDivide);
      break;
    case u':':
      single(ptColon);
      break;
    case u'=':
      single(ptEqual);
      break;
    case u'\\':
      single(ptIntDivide);
      break;
    case u'^':
      single(ptExp);
      break;
    case u'<':
      // The two-character operators are tried before the single `<`.
      if (Peek(1) == u'=') {
        FCur += 2;
        FToken = ptLessEqual;
      } else if (Peek(1) == u'>') {
        FCur += 2;
        FToken = ptNotEqual;
      } else {
        single(ptLess);
      }
      break;
    case u'>':
      if (Peek(1) == u'=') {
        FCur += 2;
        FToken = ptGreaterEqual;
      } else {
        single(ptGreater);
      }
      break;
    case u'[':
      ScanBracketIdentifier();
      break;
    case u'_':
      // An underscore at the start of a token is a continuation; inside an identifier
      // ScanIdentifier consumes it instead.
      ScanLineContinuation();
      break;
    default:
      if (QOBIsAsciiLetter(c))
        ScanIdentifier();
      else if (QOBIsDigit(c))
        ScanNumber();
      else
        FailIllegalCharacter(FCur);
  }
  FTokenStartPos = start;
  // A CR LF pair is one line end, placed where the line ends: errors at a
  // line end point to the same column whichever way the text ends its lines.
  FTokenEndPos = FToken == ptEOl ? start : CurrentPos() - 1;
}

void TVBScanner::ScanIdentifier() {
  const size_t start = FCur;
  while (FCur < FLength &&
         (QOBIsAsciiLetter(FText[FCur]) || QOBIsDigit(FText[FCur]) || FText[FCur] == u'_'))
    ++FCur;
  const std::u16string_view text = Text(start);
  // A keyword sets only FToken; FSData is replaced only for identifiers.
  FToken = VbKeywordToken(text);
  if (FToken == ptIdentifier) FSData = WideString(text);
}

// Any characters except a line end, NUL or `]` may stand between the brackets, and the result is
// always an identifier, so `[Next]` names an identifier rather than the keyword. An empty `[]` is
// reported at the `[`.
void TVBScanner::ScanBracketIdentifier() {
  const size_t open = FCur++;
  const size_t start = FCur;
  for (;; ++FCur) {
    if (AtEnd() || QOBIsLineEnd(FText[FCur])) Fail(kVbMsgUnterminatedIdentifier, CurrentPos() - 1);
    if (FText[FCur] == 0) FailIllegalCharacter(FCur);
    if (FText[FCur] == u']') break;
  }
  if (FCur == start) Fail(kVbMsgEmptyIdentifier, static_cast<int32_t>(open) + 1);
  FSData = WideString(Text(start));
  ++FCur;  // ']'
  FToken = ptIdentifier;
}

void TVBScanner::ScanNumber() {
  const size_t start = FCur;
  bool isReal = false;
  // A dot is taken only right after a digit: `1.5` and `1.` are real. A number cannot start with a
  // dot, since a leading `.` scans as ptDot.
  while (QOBIsDigit(Peek())) {
    ++FCur;
    if (Peek() == u'.') {
      ++FCur;
      isReal = true;
    }
  }
  // An exponent marks the number real even without a dot: `2e3` is real.
  if (Peek() == u'E' || Peek() == u'e') {
    isReal = true;
    ++FCur;
    if (Peek() == u'+' || Peek() == u'-') ++FCur;
    while (QOBIsDigit(Peek())) ++FCur;
  }
  // After the scan, FCur is also the 1-based position of the last character, which is where a
  // rejected number is reported.
  const int32_t last = static_cast<int32_t>(FCur);  // 1-based position of the last character
  if (isReal) {
    if (!QOBTextToDouble(Text(start), FFData)) Fail(kQOBMsgBadFloat, last);
    FToken = ptCFloat;
    return;
  }
  if (!QOBDecimalToInt32(Text(start), FIData)) Fail(kQOBMsgBadInteger, last);
  FToken = ptCInteger;
}

// `&` and hexadecimal digits, 32 bits taken as two's complement: &FFFFFFFF is -1.
void TVBScanner::ScanHexNumber() {
  // The caller has already seen at least one hex digit after `&`. The 32 bits are reinterpreted as
  // signed, so `&80000000` gives -2147483648.
  const size_t start = ++FCur;  // after '&'
  while (QOBHexValue(Peek()) >= 0) ++FCur;
  uint32_t value = 0;
  if (!QOBHexToUInt32(Text(start), value)) Fail(kQOBMsgBadInteger, static_cast<int32_t>(FCur));
  FToken = ptCInteger;
  FIData = static_cast<int32_t>(value);
}

void TVBScanner::ScanString() {
  ++FCur;  // the opening quote
  std::u16string value;
  for (;;) {
    if (AtEnd() || QOBIsLineEnd(FText[FCur])) Fail(kQOBMsgUnterminatedString, CurrentPos() - 1);
    const char16_t c = FText[FCur];
    if (c == 0) FailIllegalCharacter(FCur);
    ++FCur;
    // A doubled quote stands for one quote and does not close the string: `"a""b"` yields a"b.
    if (c == u'"') {
      if (Peek() != u'"') break;
      ++FCur;
    }
    value += c;
  }
  FToken = ptCString;
  FSData = WideString(value);
}

void TVBScanner::ScanComment() {
  const size_t start = ++FCur;  // after the apostrophe
  // A NUL ends a comment too: the next token reports it as an illegal character.
  while (FCur < FLength && !QOBIsLineEnd(FText[FCur]) && FText[FCur] != 0) ++FCur;
  FToken = ptComment;
  FSData = WideString(Text(start));
}

// Only blanks may follow the underscore before the line end, which is consumed with it. Anything
// else is reported as illegal, and reaching the end of the text is accepted. For example, `a _`
// followed by a line end and `b` scans as `a b` on one logical line.
void TVBScanner::ScanLineContinuation() {
  ++FCur;  // '_'
  SkipBlanks();
  if (Peek() == u'\r') {
    ++FCur;
    if (Peek() == u'\n') ++FCur;
  } else if (Peek() == u'\n') {
    ++FCur;
  } else if (!AtEnd()) {
    FailIllegalCharacter(FCur);
  }
  FToken = ptHiddenEOl;
}

}  // namespace qob
