// The VB-like parser: trees of expressions and statements, what it hands to
// the callbacks, and its syntax errors with their places.
#include "vb/vb_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compile_errors.h"
#include "support/parse_checks.h"
#include "support/recording_callbacks.h"
#include "vb/vb_errors.h"
#include "vb_tree_dump.h"

namespace qob {
namespace {

using namespace std::string_view_literals;
using testing::ExpectCompileErrors;
using testing::Quoted;
using testing::TCompileErrorCase;
using testing::TRecordingCallbacks;
using testing::TVbTreeDump;
using testing::U8;

// Parses the text as one expression and renders its tree, with a pair of parentheses around each
// operation so the grouping can be compared as text.
std::string DumpExpr(std::u16string_view source) {
  return testing::DumpParsedExpr<TQOBVbParser, TVbTreeDump>(source);
}

// Parses the text as one statement; the dump writes call arguments in parentheses whether the
// source had them or not.
std::string DumpStmt(std::u16string_view source) {
  return testing::DumpParsedStmt<TQOBVbParser, TVbTreeDump>(source);
}

// The global statements of a script, one dump each.
std::vector<std::string> DumpProgram(std::u16string_view source, TRecordingCallbacks& cbs) {
  // The parser reports through the callbacks while Parse runs: statements land in cbs.Stmts in
  // source order and declarations in cbs.Globals.
  TQOBVbParser parser(&cbs);
  parser.Parse(WideString(source));
  std::vector<std::string> dumps;
  for (const auto& stmt : cbs.Stmts) dumps.push_back(TVbTreeDump::Of(*stmt));
  return dumps;
}

struct DumpCase {
  std::u16string source;
  std::string tree;
};

// Each operator level binds tighter than the one above it, so the Imp chain nests to the right.
// Operators on the same level group to the left, as a - b - c and 2 ^ 3 ^ 2 do, and unary minus
// binds tighter than ^, giving (-2) ^ 2.
TEST(VbParserTest, ExpressionsKeepPrecedenceAndAssociativity) {
  // Literals show as values: &FF as 255, the doubled quote as one, and #2000-1-1# as 36526, its
  // day count from 30 December 1899. New C gets an empty argument list, and Is Not becomes one
  // IsNot operator.
  const std::vector<DumpCase> cases = {
      {u"a - b - c", "((a - b) - c)"},
      {u"a Imp b Eqv c Xor d Or e And f", "(a Imp (b Eqv (c Xor (d Or (e And f)))))"},
      {u"a = b <> c < d", "(((a = b) <> c) < d)"},
      {u"a & b + c", "(a & (b + c))"},
      {u"a + b Mod c \\ d * e ^ f", "(a + (b Mod (c \\ (d * (e ^ f)))))"},
      {u"Not a = b", "((Not a) = b)"},
      {u"-2 ^ 2", "((-2) ^ 2)"},
      {u"2 ^ 3 ^ 2", "((2 ^ 3) ^ 2)"},
      {u"- - +a", "(-(-(+a)))"},
      {u"a Is Nothing", "(a Is Nothing)"},
      {u"a Is Not b", "(a IsNot b)"},
      {u"TypeOf x Is C = True", "((x TypeOfIs C) = True)"},
      {u"TypeOf TypeOf x Is A Is B", "((x TypeOfIs A) TypeOfIs B)"},
      {u"a.b(1)(2).c", "a.b(1).~(2).c"},
      {u"f()", "f()"},
      {u"New C", "New C!()"},
      {u"New NS.C(1, 2).P(3)", "New NS.C!(1, 2).P(3)"},
      {u"(1.5 + &FF) & \"s\"\"\"", "((1.5 + 255) & \"s\"\")"},
      {u"Empty = Null Or Nothing", "((Empty = Null) Or Nothing)"},
      {u"#2000-1-1#", "#36526#"},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpExpr(c.source), c.tree) << U8(c.source);
}

TEST(VbParserTest, StatementsBuildTheirTrees) {
  // Foo (1), 2 without Call is a call with two arguments, the first in parentheses. A one-line If
  // takes every colon-separated statement after Then, and Else If on its own line opens a nested
  // If. ReDim's As Double prints as its variant code 5, and an empty Finally leaves no trace.
  const std::vector<DumpCase> cases = {
      {u"x = 1", "x = 1"},
      {u"Set o.p(1) = New C", "o.p(1) = New C!()"},
      {u"Foo", "Foo"},
      {u"Foo 1, 2", "Foo(1, 2)"},
      {u"Foo (1), 2", "Foo(1, 2)"},
      {u"Foo(1)", "Foo(1)"},
      {u"Foo()", "Foo()"},
      {u"o.M a", "o.M(a)"},
      {u"Call Foo(1, 2)", "Call Foo(1, 2)"},
      {u"Call Foo", "Call Foo"},
      {u"Erase a", "Erase a"},
      {u"ReDim Preserve a(n + 1), b(2, 3) As Double", "ReDim Preserve a((n + 1)); b(2, 3) As 5;"},
      {u"If a Then b = 1 : c = 2", "If a Then b = 1; c = 2 End If"},
      {u"If a Then b : Else c : d", "If a Then b Else c; d End If"},
      {u"If a Then\nb\nElseIf c Then\nd\nElse\ne\nEnd If",
       "If a Then b ElseIf c Then d Else e End If"},
      {u"If a Then\nElse If b Then c\nEnd If", "If a Then  Else If b Then c End If End If"},
      {u"For i = 1 To 10 Step 2: s = s + i: Next", "For i = 1 To 10 Step 2: s = (s + i) Next"},
      {u"Do While a: a = a - 1: Loop", "Do While a: a = (a - 1) Loop"},
      {u"Do Until a\nLoop", "Do Until a:  Loop"},
      {u"Do\nx\nLoop While a", "Do: x Loop While a"},
      {u"Do\nLoop", "Do:  Loop"},
      {u"Select Case x\nCase 1, 2: a\nCase 3\nb\nCase Else c\nEnd Select",
       "Select x Case 1, 2: a Case 3: b Case Else: c End Select"},
      {u"Try\na\nCatch e As E1\nb\nCatch\nc\nFinally\nd\nEnd Try",
       "Try a Catch e As E1: b Catch: c Finally d End Try"},
      {u"Try\nCatch e As E1\nThrow\nEnd Try", "Try  Catch e As E1: Throw End Try"},
      {u"Try\nFinally\nEnd Try", "Try  End Try"},
      {u"Throw New E(\"x\")", "Throw New E!(\"x\")"},
      {u"Return", "Return"},
  };
  for (const auto& c : cases) EXPECT_EQ(DumpStmt(c.source), c.tree) << Quoted(c.source);
}

// A text parsed as a single expression or statement may end in any number of CR LF or LF line
// ends.
TEST(VbParserTest, DynamicCodeAcceptsTrailingLineEnds) {
  EXPECT_EQ(DumpExpr(u"1 + 2\r\n\n"), "(1 + 2)");
  EXPECT_EQ(DumpStmt(u"x = 1\n\n"), "x = 1");
}

TEST(VbParserTest, ProgramHandsOverGlobalsAndStatementsInOrder) {
  TRecordingCallbacks cbs;
  // The blank lines and comment before the Dim yield nothing; Function and Sub are declarations
  // only, so just the Dim and the assignment become statements.
  const auto stmts = DumpProgram(
      u"\r\n' only a comment\r\n\r\n"
      u"Dim x, y(10) As Integer, z = 5\r\n"
      u"Function F(a, ByVal b, ByRef c)\r\n  F = a\r\nEnd Function\r\n"
      u"x = F(1, 2, 3)\r\n"
      u"Sub S\r\nEnd Sub",
      cbs);
  EXPECT_EQ(stmts, (std::vector<std::string>{"Dim x; y(10) As 3; z = 5;", "x = F(1, 2, 3)"}));
  std::vector<std::string> globals;
  for (const auto& g : cbs.Globals) globals.push_back(U8(g->FStrName));
  // Globals arrive in source order: each name of the Dim, then F, then S.
  EXPECT_EQ(globals, (std::vector<std::string>{"x", "y", "z", "F", "S"}));
  auto& f = dynamic_cast<TQOBVbProcDecl&>(*cbs.Globals[3]);
  EXPECT_EQ(f.FParamCount, 3);
  // A Function's FResMask is -1, and a Sub's, checked below, is 0.
  EXPECT_EQ(f.FResMask, -1);
  ASSERT_EQ(f.FParams.size(), 3u);
  // A parameter without ByVal or ByRef is passed by reference, like an explicit ByRef; only ByVal
  // gives pkSimple.
  EXPECT_EQ(f.FParams[0]->FParamInfo.ParamKind(), pkByRef);
  EXPECT_EQ(f.FParams[1]->FParamInfo.ParamKind(), pkSimple);
  EXPECT_EQ(f.FParams[2]->FParamInfo.ParamKind(), pkByRef);
  EXPECT_EQ(dynamic_cast<TQOBVbProcDecl&>(*cbs.Globals[4]).FResMask, 0);
}

TEST(VbParserTest, BlankScriptsParseToNothing) {
  TRecordingCallbacks cbs;
  // Blank lines, a comment, a lone colon and bare LF line ends give no statement and no
  // declaration.
  EXPECT_TRUE(DumpProgram(u"\r\n  ' comment\r\n:\r\n\n", cbs).empty());
  EXPECT_TRUE(cbs.Globals.empty());
}

TEST(VbParserTest, SyntaxErrors) {
  // Each case gives the source, the message, the line counting from 0 and the 1-based column where
  // the reported token ends: 'Else' in the first case spans columns 17 to 20.
  const TCompileErrorCase cases[] = {
      {u"If a Then b = 1 Else c = 2", u"Invalid token: 'Else'.", 0, 20},
      {u"Foo(1, 2)", u"Invalid use of parentheses in procedure call.", 0, 10},
      {u"Foo(1, 2), 3", u"Invalid use of parentheses in procedure call.", 0, 10},
      {u"Sub S\r\nExit Function\r\nEnd Sub", u"Invalid \"Exit\" instruction", 1, 13},
      {u"Exit For", u"Invalid \"Exit\" instruction", 0, 8},
      {u"Do\r\nFor i = 1 To 2\r\nExit Do\r\nNext\r\nLoop\r\nExit Do",
       u"Invalid \"Exit\" instruction", 5, 7},
      {u"Sub S\r\nReturn x\r\nEnd Sub", u"Invalid token: 'identifier'.", 1, 8},
      {u"Throw", u"Re-raising an exception only allowed in exception handler", 0, 5},
      {u"Try\r\nFinally\r\nThrow\r\nEnd Try",
       u"Re-raising an exception only allowed in exception handler", 2, 5},
      {u"Try\r\nCatch\r\nTry\r\nThrow\r\nCatch\r\nEnd Try\r\nEnd Try",
       u"Re-raising an exception only allowed in exception handler", 3, 5},
      {u"Try\r\nx\r\nEnd Try", u"Invalid token: 'End'.", 2, 3},
      {u"Try\r\nCatch\r\nCatch\r\nEnd Try", u"Invalid token: 'Catch'.", 2, 5},
      // A procedure is offered once its End line is read.
      {u"Sub S\r\nEnd Sub\r\nSub S\r\nEnd Sub", u"Object or value named 'S' already exists.", 3, 8},
      // Without As the clause catches everything and needs a line end.
      {u"Try\r\nCatch e\r\nEnd Try", u"Invalid token: 'identifier'.", 1, 7},
      {u"Function F(F)\r\nEnd Function", u"Object or value named 'F' already exists.", 0, 12},
      {u"Sub S(S)\r\nEnd Sub", u"Object or value named 'S' already exists.", 0, 7},
      {u"Sub S(a, A)\r\nEnd Sub", u"Object or value named 'A' already exists.", 0, 10},
      {u"Sub S(a)\r\nDim x, a\r\nEnd Sub", u"Object or value named 'a' already exists.", 1, 8},
      {u"Dim x\r\nDim X", u"Object or value named 'X' already exists.", 1, 5},
      {u"Dim x As Integer", u"Invalid token: 'As'.", 0, 8},
      {u"Dim x(1) As Date", u"Type identifier expected", 0, 16},
      {u"Dim x(1) = 2", u"Invalid token: '='.", 0, 10},
      {u"For i = 1 To 2\r\nNext i", u"Invalid token: 'identifier'.", 1, 6},
      {u"For a.b = 1 To 2\r\nNext", u"Invalid token: '.'.", 0, 6},
      {u"Select Case x\r\nCase Else\r\nCase 1\r\nEnd Select", u"Invalid token: 'Case'.", 2, 4},
      {u"Select Case x\r\nCase Is > 5\r\nEnd Select", u"Invalid token: 'Is'.", 1, 7},
      {u"Sub S\r\nSub T\r\nEnd Sub\r\nEnd Sub", u"Invalid token: 'Sub'.", 1, 3},
      {u"End", u"Invalid token: 'End'.", 0, 3},
      {u"x = 1\r\nNext", u"Invalid token: 'Next'.", 1, 4},
      {u"Loop", u"Invalid token: 'Loop'.", 0, 4},
      {u"Else", u"Invalid token: 'Else'.", 0, 4},
      {u"End If", u"Invalid token: 'End'.", 0, 3},
      {u"Sub S\r\nEnd Function", u"Invalid token: 'Function'.", 1, 12},
      {u"If a Then\r\nx", u"Invalid token: 'end of file'.", 1, 2},
      {u"x = (1 + 2", u"Invalid token: 'end of line'.", 0, 11},
      {u"x = ", u"Invalid token: 'end of line'.", 0, 5},
      {u"Function", u"Invalid token: 'end of line'.", 0, 9},
      {u"f(1,,2)", u"Invalid token: ','.", 0, 5},
      {u"x = New", u"Invalid token: 'end of line'.", 0, 8},
      {u"x = TypeOf a", u"Invalid token: 'end of line'.", 0, 13},
      {u"x = 1 2", u"Invalid token: 'number'.", 0, 7},
  };
  // Each case gets fresh callbacks and a fresh parser, so names declared by one case cannot clash
  // with those of the next.
  ExpectCompileErrors<EQOBVbCompiler>(cases, [](const WideString& ASource) {
    TRecordingCallbacks cbs;
    TQOBVbParser parser(&cbs);
    parser.Parse(ASource);
  });
}

TEST(VbParserTest, DynamicCodeErrors) {
  // Dynamic code is one expression or one statement: an empty text fails at its own end of line,
  // and a colon cannot add a second statement.
  const TCompileErrorCase cases[] = {
      {u"", u"Invalid token: 'end of line'.", 0, 1},
      {u"x = 1 : y = 2", u"Invalid token: ':'.", 0, 7},
      {u"1 +", u"Invalid token: 'end of line'.", 0, 4},
  };
  ExpectCompileErrors<EQOBVbCompiler>(cases, [](const WideString& ASource) {
    TRecordingCallbacks cbs;
    TQOBVbParser parser(&cbs);
    // Only the expression case contains '+', so that character picks ParseExpr over ParseStmt.
    if (ASource.view().find(u'+') != std::u16string_view::npos)
      parser.ParseExpr(ASource);
    else
      parser.ParseStmt(ASource);
  });
}

TEST(VbParserTest, NestingIsBoundedAndChainsAreNot) {
  // Deep nesting of every kind ends in the same compile error.
  std::u16string parens = u"x = " + std::u16string(300, u'(') + u"1";
  std::u16string unary = u"x = " + std::u16string(300, u'-') + u"1";
  std::u16string ifs;
  for (int i = 0; i < 300; ++i) ifs += u"If a Then\r\n";
  std::u16string calls = u"x = ";
  // Each kind nests three hundred levels and none is ever closed, so the depth limit has to fire
  // before the missing closers or the end of file are reported.
  for (int i = 0; i < 300; ++i) calls += u"f(";
  for (const std::u16string& source : {parens, unary, ifs, calls})
    EXPECT_EQ((testing::ParseErrorMessage<TQOBVbParser, EQOBVbCompiler>(source)),
              U8(kQOBNestingTooDeepMsg))
        << Quoted(source.substr(0, 30));
  // A long flat chain is no nesting.
  std::u16string chain = u"x = 1";
  // A hundred thousand additions form one flat chain that must not count as nesting and must parse
  // to one statement.
  for (int i = 0; i < 100000; ++i) chain += u" + 1";
  TRecordingCallbacks cbs;
  TQOBVbParser parser(&cbs);
  parser.Parse(WideString(chain));
  EXPECT_EQ(cbs.Stmts.size(), 1u);
}

// Every prefix of a script that uses each construct, and the script with a
// stray character at many places, either compiles or fails with a compile
// error placed inside the text; nothing crashes or hangs.
TEST(VbParserTest, TruncatedAndDamagedScriptsFailCleanly) {
  // The script mixes every construct: literals of each kind, ByVal and ByRef, a one-line If with
  // Exit For, Select, Do Until, Try with Catch and Finally, a line continuation and a bracketed
  // name.
  const std::u16string script =
      u"Dim a, b(2) As Integer, c = \"x\"\"y\" & #2021-1-2 10:20 PM#\r\n"
      u"Function F(p, ByVal q, ByRef r)\r\n"
      u"  For i = 1 To 10 Step 2: If Not (p > q) Or r = &FF Then Exit For : Else F = 1.5E3\r\n"
      u"  Next\r\n"
      u"  Select Case p\r\n  Case 1, 2: q = New C(1).P\r\n  Case Else: ReDim Preserve b(3)\r\n"
      u"  End Select\r\n"
      u"  Do: q = q.x(1)(2).y: Loop Until False\r\n"
      u"  Try\r\n    Throw E.Create(\"e\")\r\n  Catch ex As E\r\n    Throw\r\n"
      u"  Catch\r\n  Finally ' c\r\n    Erase b\r\n  End Try\r\n"
      u"  Return TypeOf p Is C And p Is Not Nothing _\r\n    Or [x y] <> Empty\r\n"
      u"End Function\r\n"
      u"Sub S\r\n  Call F(1, b, 2): S2 a, (b)\r\nEnd Sub\r\n";
  // The sv literal keeps the embedded NUL, so the stray characters to insert include it along with
  // the quote, #, [, (, _, ! and &.
  testing::ExpectDamagedScriptsFailCleanly<TQOBVbParser, EQOBVbCompiler>(script, u"\"#\0[(_!&"sv,
                                                                         5);
}

}  // namespace
}  // namespace qob
