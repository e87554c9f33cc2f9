// The VB-like scanner: token kinds and positions, literal values, line ends
// and continuations, and its lexical errors.
#include "vb/vb_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/datetime.h"
#include "support/compile_errors.h"
#include "support/scanned_tokens.h"
#include "vb/vb_errors.h"

namespace qob {
namespace {

using qob::testing::ExpectCompileErrors;
using qob::testing::Quoted;
using qob::testing::TCompileErrorCase;
using qob::testing::U8;
using enum TQOBVbToken;

using Tok = qob::testing::TScannedToken<TVBScanner>;

// Returns each token with its kind and its 1-based first and last columns, counted over the whole
// text including line ends; comments are dropped unless skipComments is false.
std::vector<Tok> Scan(std::u16string_view source, bool skipComments = true) {
  return qob::testing::ScanTokens<TVBScanner>(source, skipComments);
}

struct TokenCase {
  std::u16string source;
  std::vector<Tok> tokens;
};

TEST(VbScannerTest, TokenKindsAndPositions) {
  // Line ends take columns too: in a\rb\nc\r\nd the CR LF fills columns 6 and 7, so d is at 8. The
  // text's own end of line and the end of file sit one past the last character.
  const std::vector<TokenCase> cases = {
      // Every text ends with an end of line of its own, then the end of file.
      {u"", {{ptEOl, 1, 1}, {ptEOf, 1, 1}}},
      {u"\r\n", {{ptEOl, 1, 1}, {ptEOl, 3, 3}, {ptEOf, 3, 3}}},
      // CR LF, a lone CR and a lone LF all end a line.
      {u"a\rb\nc\r\nd",
       {{ptIdentifier, 1, 1},
        {ptEOl, 2, 2},
        {ptIdentifier, 3, 3},
        {ptEOl, 4, 4},
        {ptIdentifier, 5, 5},
        {ptEOl, 6, 6},
        {ptIdentifier, 8, 8},
        {ptEOl, 9, 9},
        {ptEOf, 9, 9}}},
      // A continuation hides the line end after it, also before a lone LF.
      {u"a _\r\n+ _ \nb",
       {{ptIdentifier, 1, 1},
        {ptPlus, 6, 6},
        {ptIdentifier, 11, 11},
        {ptEOl, 12, 12},
        {ptEOf, 12, 12}}},
      {u"x = 1 ' note\r\n",
       {{ptIdentifier, 1, 1},
        {ptEqual, 3, 3},
        {ptCInteger, 5, 5},
        {ptEOl, 13, 13},
        {ptEOl, 15, 15},
        {ptEOf, 15, 15}}},
      // There is no Rem comment: Rem is a name.
      {u"Rem text", {{ptIdentifier, 1, 3}, {ptIdentifier, 5, 8}, {ptEOl, 9, 9}, {ptEOf, 9, 9}}},
      {u"IF If if ELSEIF Select",
       {{ptIf, 1, 2},
        {ptIf, 4, 5},
        {ptIf, 7, 8},
        {ptElseIf, 10, 15},
        {prSelect, 17, 22},
        {ptEOl, 23, 23},
        {ptEOf, 23, 23}}},
      {u"<= <> < >= > = & + - * / \\ ^ ( ) , : .",
       {{ptLessEqual, 1, 2}, {ptNotEqual, 4, 5},    {ptLess, 7, 7},         {ptGreaterEqual, 9, 10},
        {ptGreater, 12, 12}, {ptEqual, 14, 14},     {ptStrConcat, 16, 16},  {ptPlus, 18, 18},
        {ptMinus, 20, 20},   {ptMultiply, 22, 22},  {ptDivide, 24, 24},     {ptIntDivide, 26, 26},
        {ptExp, 28, 28},     {ptOpenRound, 30, 30}, {ptCloseRound, 32, 32}, {ptComma, 34, 34},
        {ptColon, 36, 36},   {ptDot, 38, 38},       {ptEOl, 39, 39},        {ptEOf, 39, 39}}},
      // `&` before a hexadecimal digit is a number; &H10 is & and the name H10.
      {u"&10 & 10 &H10 s &abc",
       {{ptCInteger, 1, 3},
        {ptStrConcat, 5, 5},
        {ptCInteger, 7, 8},
        {ptStrConcat, 10, 10},
        {ptIdentifier, 11, 13},
        {ptIdentifier, 15, 15},
        {ptCInteger, 17, 20},
        {ptEOl, 21, 21},
        {ptEOf, 21, 21}}},
      // .5 is a dot and 5; characters beyond Latin-1 are blanks.
      {u".5 a\u4E2Db",
       {{ptDot, 1, 1},
        {ptCInteger, 2, 2},
        {ptIdentifier, 4, 4},
        {ptIdentifier, 6, 6},
        {ptEOl, 7, 7},
        {ptEOf, 7, 7}}},
      {u"[End] [a b]",
       {{ptIdentifier, 1, 5}, {ptIdentifier, 7, 11}, {ptEOl, 12, 12}, {ptEOf, 12, 12}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Scan(c.source), c.tokens) << Quoted(c.source);
}

TEST(VbScannerTest, CommentsAreTokensWhenKept) {
  // A kept comment spans from its quote to the last character before the line end, here columns 3
  // and 4.
  EXPECT_EQ(Scan(u"a 'x\nb", false), (std::vector<Tok>{{ptIdentifier, 1, 1},
                                                       {ptComment, 3, 4},
                                                       {ptEOl, 5, 5},
                                                       {ptIdentifier, 6, 6},
                                                       {ptEOl, 7, 7},
                                                       {ptEOf, 7, 7}}));
}

TEST(VbScannerTest, LiteralValues) {
  TVBScanner scanner(true);
  // Start already reads the first token, so IData is checked before any SkipToken.
  scanner.Start(u"2147483647 &FFFFFFFF &0000000010 1. 2.5E3 \"x\"\"y\" [End] Name");
  EXPECT_EQ(scanner.IData(), 2147483647);
  scanner.SkipToken();
  // Eight hex digits fill 32 bits and read as -1, so &FFFFFFFF wraps into the signed range, while
  // the decimal 2147483648 is an error.
  EXPECT_EQ(scanner.IData(), -1);
  scanner.SkipToken();
  // &0000000010 gives 16 although it has ten digits, while &123456789 overflows 32 bits and fails
  // in LexicalErrors.
  EXPECT_EQ(scanner.IData(), 16);
  scanner.SkipToken();
  // A trailing dot makes a float, whereas a leading dot splits off as a dot token.
  EXPECT_EQ(scanner.Token(), ptCFloat);
  EXPECT_EQ(scanner.FData(), 1.0);
  scanner.SkipToken();
  EXPECT_EQ(scanner.FData(), 2500.0);
  scanner.SkipToken();
  EXPECT_EQ(U8(scanner.SData()), "x\"y");
  scanner.SkipToken();
  EXPECT_EQ(scanner.Token(), ptIdentifier);
  // The brackets are dropped from the name, and a keyword inside them is just an identifier.
  EXPECT_EQ(U8(scanner.SData()), "End");
  scanner.SkipToken();
  EXPECT_EQ(U8(scanner.SData()), "Name");
}

TEST(VbScannerTest, DateLiterals) {
  int year = 0, month = 0, day = 0;
  // A date with no year takes the current one, which is read here from today's date.
  DecodeDate(Date(), year, month, day);
  struct Case {
    std::u16string source;
    TDateTime value;
  };
  // Two-digit years map 5 to 2005 and 99 to 1999. 12:00 AM is midnight and 12:30 PM is half past
  // noon, and the time may come before the date.
  const std::vector<Case> cases = {
      {u"#2021-12-31#", EncodeDate(2021, 12, 31)},
      {u"# 2021 / 12 / 31 #", EncodeDate(2021, 12, 31)},
      {u"#2021/12/31 10:20:30 PM#", EncodeDate(2021, 12, 31) + EncodeTime(22, 20, 30, 0)},
      {u"#10:20 2021-1-2#", EncodeDate(2021, 1, 2) + EncodeTime(10, 20, 0, 0)},
      {u"#12/31#", EncodeDate(year, 12, 31)},
      {u"#5-6-7#", EncodeDate(2005, 6, 7)},
      {u"#99-6-7#", EncodeDate(1999, 6, 7)},
      {u"#2000-1-1 12:00 AM#", EncodeDate(2000, 1, 1)},
      {u"#2000-1-1 12:30 PM#", EncodeDate(2000, 1, 1) + EncodeTime(12, 30, 0, 0)},
      // Before 30 December 1899 the time still counts forwards.
      {u"#1899-12-29 6:00#", -1.25},
  };
  for (const auto& c : cases) {
    TVBScanner scanner(true);
    scanner.Start(WideString(c.source));
    EXPECT_EQ(scanner.Token(), ptCDate) << Quoted(c.source);
    // DData holds days as a double, so times are compared with a tolerance rather than exactly.
    EXPECT_DOUBLE_EQ(scanner.DData(), c.value) << Quoted(c.source);
  }
}

TEST(VbScannerTest, RollbackReturnsToTheSavepoint) {
  TVBScanner scanner(true);
  scanner.Start(u"a b");
  const TVBScanner::TSavepoint savepoint = scanner.GetSavepoint();
  scanner.SkipToken();
  scanner.SkipToken();  // the end of line of the text's own
  scanner.Rollback(savepoint);
  EXPECT_EQ(U8(scanner.SData()), "a");
  // Scanning a b gives a, b, the end of line and the end of file, so two skips after the rollback
  // stand on the end of line again.
  EXPECT_EQ(Scan(u"a b").size(), 4u);
  scanner.SkipToken();
  scanner.SkipToken();
  EXPECT_EQ(scanner.Token(), ptEOl);  // delivered again after the rollback
}

TEST(VbScannerTest, LexicalErrors) {
  // The character é lies within Latin-1 yet is illegal, unlike the characters above Latin-1, which
  // count as blanks. A NUL is illegal even inside a string or brackets, and after a continuation
  // only a line end may follow, not a comment. Dates fail with only a time, with a month of 31,
  // when left open or cut by a line end, with a stray word or a wrong AM/PM, or with a year too
  // large, too many parts, 30 February or hour 24.
  const TCompileErrorCase cases[] = {
      {u"x = \u00E9", u"Illegal character: '\u00E9' ($E9)", 0, 5},
      {u"a = 1 ! 2", u"Illegal character: '!' ($21)", 0, 7},
      {std::u16string(u"a\0b", 3), u"Illegal character: '' ($0)", 0, 2},
      {std::u16string(u"\"a\0b\"", 5), u"Illegal character: '' ($0)", 0, 3},
      {std::u16string(u"[a\0b]", 5), u"Illegal character: '' ($0)", 0, 3},
      {u"a _ ' comment", u"Illegal character: ''' ($27)", 0, 5},
      {u"a _b", u"Illegal character: 'b' ($62)", 0, 4},
      {u"x = \"open", u"Unterminated string", 0, 9},
      {u"x = \"open\r\ny", u"Unterminated string", 0, 9},
      {u"[abc", u"Unterminated identifier", 0, 4},
      {u"[ab\ncd]", u"Unterminated identifier", 0, 3},
      {u"x []", u"Identifiers with empty name not supported", 0, 3},
      {u"2147483648", u"Syntax error in Integer constant", 0, 10},
      {u"99999999999999999999999", u"Syntax error in Integer constant", 0, 23},
      {u"&123456789", u"Syntax error in Integer constant", 0, 10},
      {u"1.2.3", u"Syntax error in float constant", 0, 5},
      {u"1e999", u"Syntax error in float constant", 0, 5},
      {u"1e", u"Syntax error in float constant", 0, 2},
      {u"#10:30#", u"Syntax error in date constant", 0, 7},
      {u"#31/12/2021#", u"Syntax error in date constant", 0, 12},
      {u"#2021-1-1", u"Syntax error in date constant", 0, 9},
      {u"#2021-1-1\r\n#", u"Syntax error in date constant", 0, 9},
      {u"#2021-1-1 x#", u"Syntax error in date constant", 0, 11},
      {u"#2021-1-1 10:20 AX#", u"Syntax error in date constant", 0, 17},
      {u"#99999999999-1-1#", u"Syntax error in date constant", 0, 12},
      {u"#1 1 1 1 1 1 1 1 1 1 1 1 1#", u"Syntax error in date constant", 0, 24},
      {u"#2021-2-30#", u"Syntax error in date constant", 0, 11},
      {u"#2021-1-1 24:00#", u"Syntax error in date constant", 0, 16},
  };
  // The loop scans to the end of file, so an error anywhere in the text is reached.
  ExpectCompileErrors<EQOBVbCompiler>(cases, [](const WideString& ASource) {
    TVBScanner scanner(true);
    scanner.Start(ASource);
    while (scanner.Token() != ptEOf) scanner.SkipToken();
  });
}

TEST(VbScannerTest, TokenToStrQuotesTheDescription) {
  // The description comes wrapped in single quotes, the form that the parser's Invalid token
  // messages quote.
  EXPECT_EQ(U8(TVBScanner::TokenToStr(ptEOl)), "'end of line'");
  EXPECT_EQ(U8(TVBScanner::TokenToStr(ptElse)), "'Else'");
  EXPECT_EQ(U8(TVBScanner::TokenToStr(ptIntDivide)), "'\\'");
}

}  // namespace
}  // namespace qob
