// Runs the tresk binary as a user would and checks what it prints and answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tresk_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace tresk_testing;

// Wrong use of the command line: one line on stderr that says what is wrong, status 2.
TEST_F(TreskTest, BadInputIsAOneLineUsageError) {
  // Each file triggers one reading refusal. latin1 has byte 0xE9, which is not valid UTF-8.
  // oddUtf16 has an FF FE mark and then three bytes. utf32 starts with FF FE 00 00. unmarked has
  // NUL bytes and no mark.
  const std::string script = File("ok.pas", "begin end;");
  const std::string latin1 = File("latin1.pas", "begin ShowMessage('caf\xE9'); end;");
  // The length must be given because the literal holds NULs, which would end a plain C string
  // early; the mark's 2 bytes plus 3 make an odd total.
  const std::string oddUtf16 = File("odd.pas", std::string("\xFF\xFE"
                                                           "a\0b",
                                                           5));
  const std::string utf32 = File("utf32.pas", std::string("\xFF\xFE\0\0a\0\0\0", 8));
  const std::string unmarkedUtf16 = File("unmarked.pas", std::string("b\0e\0g\0i\0n\0", 10));
  const std::string unknownExtension = File("script.txt", "begin end;");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, ""},
      {{"run"}, "FILE is required"},
      {{"frobnicate"}, ""},
      {{"run", script, "--bogus"}, "--bogus"},
      {{"run", (fs::path(dir) / "missing.pas").string()}, "No such file or directory"},
      {{"run", dir, "--lang", "pascal"}, "it is a directory"},
      {{"run", latin1}, "neither UTF-8 nor UTF-16 text with a byte-order mark"},
      {{"run", oddUtf16}, "odd number of bytes"},
      {{"run", utf32}, "UTF-32"},
      {{"run", unmarkedUtf16}, "NUL bytes without a byte-order mark"},
      {{"run", script, "--lang", "cobol"}, "unknown language 'cobol'"},
      {{"run", unknownExtension}, "cannot tell the language of"},
      {{"run", "-"}, "needs --lang"},
      {{"run", script, "--value", "NoEquals"}, "--value expects NAME=VALUE"},
      {{"run", script, "--value", "=1"}, "--value expects NAME=VALUE"},
      {{"run", script, "--timeout", "0"}, "--timeout"},
      {{"run", script, "--timeout", "soon"}, "--timeout"},
      {{"run", script, "--max-depth", "0"}, "--max-depth"},
      {{"run", script, "--max-memory", "0"}, "--max-memory"},
      {{"run", script, "--max-memory", "lots"}, "--max-memory"},
      {{"run", script, "--call"}, "--call"},
      {{"run", script, "--dump", "--eval", "1"}, "excludes"},
  };
  for (const auto& c : cases) {
    std::string command;
    // The command line is rebuilt as text so that SCOPED_TRACE names the failing case.
    for (const std::string& a : c.args) command += a + " ";
    SCOPED_TRACE(command);
    const Outcome outcome = RunTresk(c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    // With no arguments, only the status and the empty stdout are checked; the usage text is not
    // one line and is not compared.
    if (c.args.empty()) continue;  // no arguments at all: the usage text
    EXPECT_EQ(outcome.err.rfind("error: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // The first newline must be the last character, which proves the message is exactly one line.
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "not one line: " << outcome.err;
  }
}

TEST_F(TreskTest, HelpAndVersionExplainThemselves) {
  const Outcome version = RunTresk({"--version"});
  EXPECT_EQ(version.status, 0);
  // TRESK_VERSION joins the literal as an adjacent string, so it must be a string-literal macro
  // supplied by the build.
  EXPECT_EQ(version.out, "tresk " TRESK_VERSION "\n");

  const Outcome help = RunTresk({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("run"), std::string::npos);
  EXPECT_NE(help.out.find("tresk run --help"), std::string::npos);

  const Outcome runHelp = RunTresk({"run", "--help"});
  EXPECT_EQ(runHelp.status, 0);
  for (const char* word : {"FILE", "--lang", "--value", "--call", "--eval", "--exec", "--timeout",
                           "--dump", "--no-source-info", "--with", "Exit status", ".pas pascal"})
    EXPECT_NE(runHelp.out.find(word), std::string::npos) << word;

  const Outcome debugHelp = RunTresk({"debug", "--help"});
  EXPECT_EQ(debugHelp.status, 0);
  for (const char* word : {"FILE", "--with", "--call", "break [FILE:]LINE", "backtrace", "locals"})
    EXPECT_NE(debugHelp.out.find(word), std::string::npos) << word;
}

TEST_F(TreskTest, EngineLanguagesReportTheMissingEngine) {
  // The .pl extension selects the PerlScript engine. When that engine cannot be created, the run
  // fails with status 1 and one line naming the file.
  const std::string script = File("s.pl", "print 1");
  const Outcome outcome = RunTresk({"run", script});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, script + ": error: Can't create script engine 'PerlScript'\n");
}

// Script errors as editors read them: FILE:LINE:COL (from 1, COL in
// characters), the source line and a caret under the column; a tab before
// the column is repeated in the caret line so that the caret lines up. A
// run-time error lists the script call stack below, innermost first.
// An error in --eval or --exec text points into that text; an error the
// control places nowhere names the file alone; --no-source-info leaves the
// message alone.
TEST_F(TreskTest, ErrorsShowFileLineColumnSourceLineAndCaret) {
  // The tab counts as one column, so ';' is at column 7. The caret line repeats the tab and then
  // adds 5 spaces.
  const std::string syntax = "begin\n\tX := ;\nend;\n";
  const std::string syntaxFile = File("syntax.pas", syntax);
  // 'café 😀': a two-byte and a four-byte character (two UTF-16 units) before the place.
  const std::string showLine =
      "  ShowMessage('caf\xC3\xA9 \xF0\x9F\x98\x80' + IntToStr(1 div Z));\n";
  const std::string runtime =
      "var Z = 0;\n"
      "function Half(N);\nbegin\n  Result := N div 2;\nend;\n"
      "function Show;\nbegin\n" +
      showLine + "end;\nbegin\n  ShowMessage('started');\nend;\n";
  const std::string runtimeFile = File("runtime.pas", runtime);
  // The caret for column 41 is indented by 40 spaces.
  const std::string showCaret = std::string(40, ' ') + "^\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {"compile error in a file",
       {"run", syntaxFile},
       "",
       "",
       syntaxFile + ":2:7: error: Invalid token: ';'.\n\tX := ;\n\t     ^\n"},
      {"compile error on standard input",
       {"run", "-", "--lang", "pascal"},
       syntax,
       "",
       "<stdin>:2:7: error: Invalid token: ';'.\n\tX := ;\n\t     ^\n"},
      {"compile error without source information",
       {"run", syntaxFile, "--no-source-info"},
       "",
       "",
       "error: Invalid token: ';'.\n"},
      {"run-time error in a called procedure",
       {"run", runtimeFile, "--call", "Show"},
       "",
       "started\n",
       runtimeFile + ":8:41: error: Division by zero\n" + showLine + showCaret + "  at " +
           runtimeFile + ":8 in Show\n"},
      {"run-time error on standard input",
       {"run", "-", "--lang", "pascal", "--call", "Show"},
       runtime,
       "started\n",
       "<stdin>:8:41: error: Division by zero\n" + showLine + showCaret +
           "  at <stdin>:8 in Show\n"},
      {"run-time error without source information",
       {"run", runtimeFile, "--call", "Show", "--no-source-info"},
       "",
       "started\n",
       "error: Division by zero\n"},
      {"run-time error in a procedure an expression calls",
       {"run", runtimeFile, "--eval", "Half(2) +\n  Show"},
       "",
       "started\n",
       runtimeFile + ":8:41: error: Division by zero\n" + showLine + showCaret + "  at " +
           runtimeFile + ":8 in Show\n  at <eval>:2\n"},
      {"run-time error in the expression itself",
       {"run", runtimeFile, "--eval", "Half(2) +\n  Half(2) div Z"},
       "",
       "started\n",
       "<eval>:2:15: error: Division by zero\n  Half(2) div Z\n              ^\n  at <eval>:2\n"},
      {"compile error in a statement",
       {"run", runtimeFile, "--exec", "Z := "},
       "",
       "started\n",
       "<exec>:1:6: error: Invalid token: 'end of file'.\nZ := \n     ^\n"},
      {"error without a place",
       {"run", runtimeFile, "--call", "Missing"},
       "",
       "started\n",
       runtimeFile + ": error: Undeclared identifier: 'Missing'\n"},
  };
  // Every case exits with 1 and stdout must match exactly. The "started" output proves that the
  // global code ran before the failing call, eval or exec.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = RunTresk(c.args, c.input);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// --with prepares more scripts, each in its own language, and publishes each
// one in every other under its file's stem: a Pascal-like script calls a
// VB-like one, which calls back. Their global code runs before FILE's; an
// error in one of them names its file and the call stack crosses files.
TEST_F(TreskTest, WithFilesCallEachOtherUnderTheirStems) {
  // lib.Triple(5) is main.Twice(5) + 5 = 15, and lib's global code shows "lib " & Ratio(6, 3) =
  // "lib 2". The --call Twice 4 prints 8 last.
  const std::string main = File("main.pas",
                                "function Twice(N);\n"
                                "begin\n  Result := N * 2;\nend;\n"
                                "begin\n  ShowMessage('main ' + IntToStr(lib.Triple(5)));\nend;\n");
  const std::string lib = File("lib.vb",
                               "Function Triple(N)\n"
                               "  Triple = main.Twice(N) + N\n"
                               "End Function\n"
                               "Function Ratio(A, B)\n"
                               "  Ratio = A \\ B\n"
                               "End Function\n"
                               "MsgBox \"lib \" & Ratio(6, 3)\n");
  const Outcome run = RunTresk({"run", main, "--with", lib, "--call", "Twice", "4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "lib 2\nmain 15\n8\n") << "the --with script's global code runs first";

  const Outcome failed = RunTresk({"run", main, "--with", lib, "--eval", "lib.Ratio(1, 0)"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "lib 2\nmain 15\n");
  EXPECT_EQ(failed.err,
            lib + ":5:13: error: Division by zero\n  Ratio = A \\ B\n            ^\n  at " + lib +
                ":5 in Ratio\n  at <eval>:1\n");

  const std::string broken = File("broken.vb", "Sub S(\nEnd Sub\n");
  // Only the prefix FILE:1: is checked, so the column and message may change.
  const Outcome compile = RunTresk({"run", main, "--with", broken});
  EXPECT_EQ(compile.status, 1);
  EXPECT_EQ(compile.err.rfind(broken + ":1:", 0), 0u) << compile.err;

  // lib.pas and lib.vb share the stem 'lib' and cannot both be published. Each refusal is a usage
  // error with status 2.
  const std::string twin = File("lib.pas", "begin end;");
  const std::string unknown = File("lib.txt", "begin end;");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"run", main, "--with", lib, "--with", twin}, "both be published as 'lib'"},
      {{"run", main, "--with", unknown}, "cannot tell the language of"},
      {{"run", main, "--with", "-"}, "--with cannot read standard input"},
  };
  for (const auto& c : refused) {
    const Outcome outcome = RunTresk(c.args);
    EXPECT_EQ(outcome.status, 2) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
}

TEST_F(TreskTest, EndlessScriptsStopOnTimeoutAndOnCtrlC) {
  const std::string script =
      File("endless.pas", "begin\n  ShowMessage('started');\n  while True do ;\nend;\n");
  // The measurement starts before the run so that a hang shows up as a failed bound, not as a
  // stuck test.
  const auto start = std::chrono::steady_clock::now();
  const Outcome timedOut = RunTresk({"run", script, "--timeout", "1"});
  // A generous bound: it tells a hang from the watcher doing its work.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(timedOut.status, 1);
  EXPECT_EQ(timedOut.out, "started\n");
  const std::string aborted = script + ": error: Script execution has been aborted.\n";
  EXPECT_EQ(timedOut.err, aborted);

  // The third argument sends SIGINT as soon as "started" arrives; the abort message is the same as
  // for the timeout.
  const Outcome interrupted = RunTresk({"run", script}, "", true);
  EXPECT_EQ(interrupted.status, 1);
  EXPECT_EQ(interrupted.err, aborted);

  // The limit is each call's: the global code ran within it, the procedure did not.
  const std::string spinning = File(
      "spinning.pas",
      "procedure Spin;\nbegin\n  while True do ;\nend;\nbegin\n  ShowMessage('ready');\nend;\n");
  // The global code prints "ready" within the limit, and the limit starts again for the Spin call.
  const Outcome spun = RunTresk({"run", spinning, "--timeout", "1", "--call", "Spin"});
  EXPECT_EQ(spun.status, 1);
  EXPECT_EQ(spun.out, "ready\n");
  EXPECT_EQ(spun.err, spinning + ": error: Script execution has been aborted.\n");

  // A script waiting for input cannot be stopped inside the machine; the
  // process ends after the grace period, with the same message.
  const std::string waiting = File(
      "waiting.pas", "var S;\nbegin\n  ShowMessage('asking');\n  InputQuery('T', 'Q', S);\nend;\n");
  // Both stops are tried on a script blocked in InputQuery. Standard input is kept open, so the
  // read waits instead of seeing the end of the input.
  for (bool interrupt : {false, true}) {
    const auto asked = std::chrono::steady_clock::now();
    const Outcome stopped = interrupt
                                ? RunTresk({"run", waiting}, "", true, true)
                                : RunTresk({"run", waiting, "--timeout", "1"}, "", false, true);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
    EXPECT_EQ(stopped.status, 1) << interrupt;
    // Only the start of stdout is checked, since more may follow the prompt.
    EXPECT_EQ(stopped.out.substr(0, 7), "asking\n") << interrupt;
    EXPECT_EQ(stopped.err, waiting + ": error: Script execution has been aborted.\n") << interrupt;
  }
}

TEST_F(TreskTest, EndlessEngineScriptsStopOnTimeout) {
  const struct {
    const char* Name;
    const char* Source;
  } scripts[] = {
      {"endless.js", "print('started');\nwhile (true) {}\n"},
      {"endless.vbs", "MsgBox \"started\"\nDo While True\nLoop\n"},
  };
  for (const auto& s : scripts) {
    const std::string script = File(s.Name, s.Source);
    const auto start = std::chrono::steady_clock::now();
    // A fractional timeout of half a second is accepted.
    const Outcome timedOut = RunTresk({"run", script, "--timeout", "0.5"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(timedOut.status, 1) << s.Name;
    EXPECT_EQ(timedOut.out, "started\n") << s.Name;
    EXPECT_EQ(timedOut.err, script + ": error: Script execution has been aborted.\n");
  }
}

// Under AddressSanitizer the process's peak holds the sanitizer's shadow and its quarantine
// of freed blocks, which hide what the script itself held.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakMemoryShowsTheScript = false;
#else
// When true, each memory case below also bounds the process's peak.
constexpr bool kPeakMemoryShowsTheScript = true;
#endif

// At the memory limit an error keeps its own message: the message is no script value. And
// built-ins check their large temporaries against the limit before making them, so the
// process never holds much more than the limit (without it these scripts take 250 MB).
TEST_F(TreskTest, AtTheMemoryLimitErrorsKeepTheirMessageAndBuiltInsBuildNothingBigger) {
  // The script keeps filling Keep with strings, halving Chunk from 1048576 each time a string
  // cannot be made, until Chunk reaches 0. At the limit, 1 div Zero must still report Division by
  // zero and not Out of memory.
  const std::string fillPas =
      File("fill.pas",
           "var Keep;\nfunction FillThenDivide(Zero);\nvar Chunk, I;\nbegin\n"
           "  Keep := array[64];\n  Chunk := 1048576;\n  I := 0;\n"
           "  while Chunk > 0 do\n    try\n"
           "      Keep[I] := IntToHex(0, Chunk);\n      I := I + 1;\n"
           "    except\n      Chunk := Chunk div 2;\n    end;\n"
           "  Result := 1 div Zero;\nend;\n");
  const std::string fillVb = File("fill.vb",
                                  "Dim Keep(64)\nFunction FillThenDivide(Zero)\n  Dim Chunk, I\n"
                                  "  Chunk = 1048576\n  I = 0\n  Do While Chunk > 0\n    Try\n"
                                  "      Keep(I) = Space(Chunk)\n      I = I + 1\n    Catch\n"
                                  "      Chunk = Chunk \\ 2\n    End Try\n  Loop\n"
                                  "  FillThenDivide = 1 \\ Zero\nEnd Function\n");
  // F repeats '%0:65536d' 1000 times, so the formatted result would be about 65536000 characters.
  // The expected Out of memory error comes from this request.
  const std::string format = File("format.pas",
                                  "function Wide;\nvar F, I;\nbegin\n  F := '';\n"
                                  "  for I := 1 to 1000 do F := F + '%0:65536d';\n"
                                  "  Result := Length(Format(F, [1]));\nend;\n");
  // Space(60000000) asks for sixty million characters in one call.
  const std::string space =
      File("space.vb", "Function Big\n  Big = Len(Space(60000000))\nEnd Function\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{fillPas, "--call", "FillThenDivide", "0"}, "error: Division by zero\n"},
      {{fillVb, "--call", "FillThenDivide", "0"}, "error: Division by zero\n"},
      {{format, "--call", "Wide"}, "error: Out of memory\n"},
      {{space, "--call", "Big"}, "error: Out of memory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // --no-source-info reduces stderr to the bare message, so it can be compared whole.
    std::vector<std::string> args{"run", "--max-memory", "1", "--no-source-info"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunTresk(args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.err);
    if (kPeakMemoryShowsTheScript) {
      // ru_maxrss is reported in kilobytes on Linux, so the bound is 100 MiB.
      EXPECT_LT(outcome.peakKb, 100 * 1024);
    }
  }
}

// Scripts that grow without bound end with a placed error under --max-memory, whether they
// grow text or arrays; --max-depth bounds recursion.
TEST_F(TreskTest, ResourceLimitsEndGreedyScriptsWithAPlacedError) {
  // S doubles on every pass (1, 2, 4, 8 characters), so the limit is reached after a few dozen
  // passes.
  const std::string text =
      File("grow.pas", "var S;\nbegin\n  S := 'x';\n  while True do S := S + S;\nend;\n");
  // ReDim Preserve grows A by one element on each pass and fills it with a new string.
  const std::string list = File("grow.vb",
                                "Dim A(), I\nI = 0\nDo While True\n  ReDim Preserve A(I)\n"
                                "  A(I) = \"item \" & I\n  I = I + 1\nLoop\n");
  // Down recurses without end; --max-depth 5 stops it.
  const std::string deep =
      File("deep.pas", "function Down(N);\nbegin\n  Result := Down(N + 1);\nend;\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"run", text, "--max-memory", "64"},
       text + ":4:26: error: Out of memory\n  while True do S := S + S;\n" + std::string(25, ' ') +
           "^\n"},
      {{"run", list, "--max-memory", "64"},
       list + ":5:18: error: Out of memory\n  A(I) = \"item \" & I\n" + std::string(17, ' ') +
           "^\n"},
      {{"run", deep, "--max-depth", "5", "--call", "Down", "0", "--no-source-info"},
       "error: Stack overflow\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto start = std::chrono::steady_clock::now();
    const Outcome outcome = RunTresk(c.args);
    // A generous bound: it tells a runaway script from one the limit stopped.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(outcome.status, 1);
    // Only the prefix is compared, because a stack listing may follow the caret.
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
  }
}

TEST_F(TreskTest, ReadsUtf8AndUtf16WithByteOrderMarks) {
  // begin ShowMessage('café ✓'); end;
  const std::u16string text = u"begin ShowMessage('caf\u00E9 \u2713'); end;";
  // Each UTF-16 unit is split into its low and high byte, in the order each byte-order mark
  // announces. Every character here is a single unit.
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  for (char16_t c : text) {
    le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
  }
  const std::string utf8 = "begin ShowMessage('caf\xC3\xA9 \xE2\x9C\x93'); end;";
  // The same text as plain UTF-8, UTF-8 with its EF BB BF mark, UTF-16LE and UTF-16BE must all
  // print the same UTF-8 line.
  const std::string files[] = {File("utf8.pas", utf8), File("bom8.pas", "\xEF\xBB\xBF" + utf8),
                               File("le.pas", le), File("be.pas", be)};
  for (const std::string& file : files) {
    const Outcome outcome = RunTresk({"run", file});
    EXPECT_EQ(outcome.status, 0) << file << outcome.err;
    EXPECT_EQ(outcome.out, "caf\xC3\xA9 \xE2\x9C\x93\n") << file;
  }
  // "PASCAL" in capitals shows that --lang ignores case.
  const Outcome piped = RunTresk({"run", "-", "--lang", "PASCAL"}, utf8);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "caf\xC3\xA9 \xE2\x9C\x93\n");
}

TEST_F(TreskTest, ValuesAndCallArgumentsAreNumbersWhenTheyReadAsNumbers) {
  // Base is declared nowhere in the script; it comes only from --value.
  const std::string script = File("calc.pas",
                                  "function Add(A; B);\n"
                                  "begin\n  Result := A + B;\nend;\n"
                                  "procedure Say(S);\n"
                                  "begin\n  ShowMessage(S);\nend;\n"
                                  "begin\n  ShowMessage(Base);\nend;\n");
  // "041" reads as 41, so 40 + 2 = 42. "1e1" is 10, so -1.25 + 10 = 8.75. "Base=a=b" splits at the
  // first '='. ab and cd are not numbers, so they are joined as text. An empty value prints an
  // empty line.
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--value", "Base=041", "--call", "Add", "40", "2"}, "41\n42\n"},
      {{"--value", "Base=0.5", "--call", "Add", "-1.25", "1e1"}, "0.5\n8.75\n"},
      {{"--value", "Base=a=b", "--call", "Add", "ab", "cd"}, "a=b\nabcd\n"},
      {{"--value", "Base=", "--call", "Say", "hello"}, "\nhello\n"},  // no result: nothing more
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"run", script};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunTresk(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.out) << c.args[1];
  }
  // After the global code: --exec, then --eval, then --call, whatever their order here.
  const Outcome ordered = RunTresk({"run", script, "--value", "Base=start", "--call", "Say", "call",
                                    "--eval", "Add(Base, '+eval')", "--exec", "Say('exec')"});
  // The global code shows "start", then --exec prints "exec", --eval prints "start+eval", and
  // --call Say prints "call".
  EXPECT_EQ(ordered.status, 0) << ordered.err;
  EXPECT_EQ(ordered.out, "start\nexec\nstart+eval\ncall\n");

  // The global code runs and prints 1 before the missing procedure fails with status 1.
  const Outcome missing = RunTresk({"run", script, "--value", "Base=1", "--call", "Missing"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "1\n");
  EXPECT_NE(missing.err.find("Missing"), std::string::npos) << missing.err;
}

// --dump compiles and lists the byte code of every routine, with source
// lines and columns, and runs nothing; compile errors are reported as in a run.
TEST_F(TreskTest, DumpListsTheByteCodeWithoutRunningTheScript) {
  const std::string script = File("dump.pas",
                                  "function Twice(X);\n"
                                  "begin\n  Result := X * 2;\nend;\n\n"
                                  "begin\n  ShowMessage(Twice(1));\nend;\n");
  const Outcome outcome = RunTresk({"run", script, "--dump"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // Each instruction is listed with its index and its source line and column; "-" stands where an
  // instruction has no source place.
  EXPECT_EQ(outcome.out,
            "global code\n"
            "  0* 7:23 icPush 1\n"
            "  1  7:22 icPush 1\n"
            "  2  7:21 icPushLiteral 1\n"
            "  3  7:22 icGlobCallRef Twice(1)\n"
            "  4  7:23 icGlobCall ShowMessage(1) void\n"
            "  5  7:23 icPop\n"
            "  6  -    icRet\n"
            "\n"
            "function Twice\n"
            "  0* 3:13 icPushArg arg0 byval\n"
            "  1  3:17 icPushLiteral 2\n"
            "  2  3:17 icMultiply\n"
            "  3  3:11 icAssignResult\n"
            "  4* 4:3  icRet\n");

  // A compile error under --dump writes nothing to stdout and is reported with status 1, as in a
  // run.
  const Outcome broken = RunTresk({"run", File("broken.pas", "begin\n  X := ;\nend;\n"), "--dump"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_NE(broken.err.find("broken.pas:2:8: error: Invalid token: ';'."), std::string::npos)
      << broken.err;
}

TEST_F(TreskTest, AHostValuePassedByReferenceIsWrittenBack) {
  const std::string script = File("count.pas", "begin\n  Inc(Count);\n  Inc(Count, 10);\nend;\n");
  // Count starts at 5. The global code's two Inc calls make it 16, the --exec adds 100, and the
  // --eval prints 116, so each step wrote back to the host value.
  const Outcome outcome = RunTresk(
      {"run", script, "--value", "Count=5", "--exec", "Inc(Count, 100)", "--eval", "Count"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "116\n");

  // A loop variable needs a place of its own; a host value has none.
  const std::string loop = File("loop.pas", "begin\n  for Count := 1 to 3 do ;\nend;\n");
  // Count here is a host value, so using it as the loop variable fails to compile.
  const Outcome refused = RunTresk({"run", loop, "--value", "Count=5"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("For loop control variable must be simple local variable"),
            std::string::npos)
      << refused.err;
}

// Every result prints: arrays with their nesting, text in arrays quoted,
// nil, Null; an Empty result prints nothing at all.
TEST_F(TreskTest, ResultsPrintWhateverTheScriptProduced) {
  const std::string script = File("values.pas",
                                  "function Nested;\n"
                                  "var A, B;\n"
                                  "begin\n"
                                  "  B := array[1..2] of Integer;\n"
                                  "  B[1] := 3;\n  B[2] := 4;\n"
                                  "  A := array[0..3];\n"
                                  "  A[0] := 1;\n  A[1] := 'it''s';\n  A[2] := B;\n"
                                  "  Result := A;\n"
                                  "end;\n"
                                  "function Grid(Rows);\n"
                                  "var I, J;\n"
                                  "begin\n"
                                  "  Result := array[1..Rows, 0..2];\n"
                                  "  for I := 1 to Rows do\n"
                                  "    for J := 0 to 2 do\n"
                                  "      Result[I, J] := I * 10 + J;\n"
                                  "end;\n"
                                  "begin\nend;\n");
  // A has four elements; A[3] is never set and prints as Empty inside the array, while an Empty
  // result alone prints nothing. array[0..-1] has no elements and prints "[]".
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"--call", "Nested"}, "[1, 'it''s', [3, 4], Empty]\n"},
      {{"--call", "Grid", "2"}, "[[10, 11, 12], [20, 21, 22]]\n"},
      {{"--eval", "Grid(1)[1, 2]"}, "12\n"},
      {{"--eval", "array[0..-1]"}, "[]\n"},
      {{"--eval", "nil"}, "nil\n"},
      {{"--eval", "Null"}, "Null\n"},
      {{"--eval", "Unassigned"}, ""},
      {{"--eval", "''"}, "\n"},
      {{"--eval", "'a''b'"}, "a'b\n"},
      {{"--eval", "1 = 1"}, "True\n"},
      {{"--eval", "-2.5"}, "-2.5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args{"run", script};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = RunTresk(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
  }
}

}  // namespace
