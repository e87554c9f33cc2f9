#include "vb/vb_scanner.h"

#include <charconv>
#include <limits>
#include <string>

#include "vb/vb_errors.h"

namespace qob {
namespace {

using enum TQOBVbToken;

bool IsDigit(char16_t c) noexcept {
  return c >= u'0' && c <= u'9';
}
bool IsLetter(char16_t c) noexcept {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
int HexValue(char16_t c) noexcept {
  if (IsDigit(c)) return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}
bool IsLineEnd(char16_t c) noexcept {
  return c == u'\r' || c == u'\n';
}

}  // namespace

void TVBScanner::Start(const WideString& ASource) {
  if (ASource.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    Fail(kQOBSourceTooLongMsg, 0);
  FStrSource = ASource;
  FText = FStrSource.data();
  FLength = FStrSource.size();
  FCur = 0;
  FLastEOlSkipped = false;
  NextToken();
}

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
  std::u16string text(1, u'\'');
  text += VbTokenDescription(AToken).S;
  text += u'\'';
  return WideString(text);
}

void TVBScanner::Fail(std::u16string_view AMessage, int32_t APos) const {
  throw EQOBVbCompiler(WideString(AMessage), APos);
}

void TVBScanner::FailIllegalCharacter(size_t AIndex) const {
  const char16_t c = AIndex < FLength ? FText[AIndex] : u'\0';
  // A NUL is shown by its code only: as a character it would cut the message
  // short wherever the text is handed on as a C string.
  const std::u16string_view shown(&c, c == 0 ? 0 : 1);
  throw EQOBVbCompiler(kVbMsgIllegalCharacter, static_cast<int32_t>(AIndex) + 1,
                       {shown, uint32_t{c}});
}

void TVBScanner::NextToken() {
  do {
    SkipBlanks();
    if (AtEnd()) {
      FToken = FLastEOlSkipped ? ptEOf : ptEOl;
      FLastEOlSkipped = true;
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
    if (c == 0 || IsLineEnd(c) || (c > u' ' && c <= 0xFF)) return;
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
      if (HexValue(Peek(1)) >= 0)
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
      ScanLineContinuation();
      break;
    default:
      if (IsLetter(c))
        ScanIdentifier();
      else if (IsDigit(c))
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
  while (FCur < FLength && (IsLetter(FText[FCur]) || IsDigit(FText[FCur]) || FText[FCur] == u'_'))
    ++FCur;
  const std::u16string_view text(FText + start, FCur - start);
  FToken = VbKeywordToken(text);
  if (FToken == ptIdentifier) FSData = WideString(text);
}

void TVBScanner::ScanBracketIdentifier() {
  const size_t open = FCur++;
  const size_t start = FCur;
  for (;; ++FCur) {
    if (AtEnd() || IsLineEnd(FText[FCur])) Fail(kVbMsgUnterminatedIdentifier, CurrentPos() - 1);
    if (FText[FCur] == 0) FailIllegalCharacter(FCur);
    if (FText[FCur] == u']') break;
  }
  if (FCur == start) Fail(kVbMsgEmptyIdentifier, static_cast<int32_t>(open) + 1);
  FSData = WideString(std::u16string_view(FText + start, FCur - start));
  ++FCur;  // ']'
  FToken = ptIdentifier;
}

void TVBScanner::ScanNumber() {
  const size_t start = FCur;
  bool isReal = false;
  while (IsDigit(Peek())) {
    ++FCur;
    if (Peek() == u'.') {
      ++FCur;
      isReal = true;
    }
  }
  if (Peek() == u'E' || Peek() == u'e') {
    isReal = true;
    ++FCur;
    if (Peek() == u'+' || Peek() == u'-') ++FCur;
    while (IsDigit(Peek())) ++FCur;
  }
  const int32_t last = static_cast<int32_t>(FCur);  // 1-based position of the last character
  if (isReal) {
    // Only ASCII digits, '.', 'E'/'e' and signs were collected.
    const std::string text(FText + start, FText + FCur);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow is an error too, never an infinite constant.
    if (error != std::errc() || end != text.data() + text.size()) Fail(kVbMsgBadFloat, last);
    FToken = ptCFloat;
    FFData = value;
    return;
  }
  int64_t value = 0;
  for (size_t i = start; i < FCur; ++i) {
    value = value * 10 + (FText[i] - u'0');
    if (value > std::numeric_limits<int32_t>::max()) Fail(kVbMsgBadInteger, last);
  }
  FToken = ptCInteger;
  FIData = static_cast<int32_t>(value);
}

// `&` and hexadecimal digits, 32 bits taken as two's complement: &FFFFFFFF is -1.
void TVBScanner::ScanHexNumber() {
  ++FCur;  // '&'
  uint32_t value = 0;
  bool tooLong = false;
  for (int d; (d = HexValue(Peek())) >= 0; ++FCur) {
    if (value > 0x0FFFFFFFu) tooLong = true;
    value = (value << 4) | static_cast<uint32_t>(d);
  }
  if (tooLong) Fail(kVbMsgBadInteger, static_cast<int32_t>(FCur));
  FToken = ptCInteger;
  FIData = static_cast<int32_t>(value);
}

void TVBScanner::ScanString() {
  ++FCur;  // the opening quote
  std::u16string value;
  for (;;) {
    if (AtEnd() || IsLineEnd(FText[FCur])) Fail(kVbMsgUnterminatedString, CurrentPos() - 1);
    const char16_t c = FText[FCur];
    if (c == 0) FailIllegalCharacter(FCur);
    ++FCur;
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
  while (FCur < FLength && !IsLineEnd(FText[FCur]) && FText[FCur] != 0) ++FCur;
  FToken = ptComment;
  FSData = WideString(std::u16string_view(FText + start, FCur - start));
}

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
