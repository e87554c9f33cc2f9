// `tresk debug` driven through standard input: each test feeds a list of
// commands and reads the whole session back from standard output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tresk_runner.h"

namespace {

using namespace tresk_testing;

// A Pascal-like script that calls a VB-like one, which calls back.
class TreskDebugTest : public TreskTest {
 protected:
  void SetUp() override {
    main = File("main.pas",
                "var Total;\n"              // 1
                "function Twice(N);\n"      // 2
                "begin\n"                   // 3
                "  Result := N * 2;\n"      // 4
                "end;\n"                    // 5
                "begin\n"                   // 6
                "  Total := lib.Sum(3);\n"  // 7
                "  ShowMessage(Total);\n"   // 8
                "end;\n");                  // 9
    lib = File("lib.vb",
               "Function Sum(Count)\n"        // 1
               "  Dim I, S\n"                 // 2
               "  S = 0\n"                    // 3
               "  For I = 1 To Count\n"       // 4
               "    S = S + main.Twice(I)\n"  // 5
               "  Next\n"                     // 6
               "  Sum = S\n"                  // 7
               "End Function\n");             // 8
  }

  // The session's standard output for ACommands, one a line; it must end well.
  std::string Session(const std::string& ACommands) {
    // main is FILE and lib joins it through --with. The commands reach tresk on standard input,
    // which RunTresk closes once they are written, so the input ends after the last command.
    const Outcome outcome = RunTresk({"debug", main, "--with", lib}, ACommands);
    // Every session is expected to exit with 0 and write nothing to stderr. Even a script error,
    // such as the abort in the pass-count test, shows up on standard output.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    return outcome.out;
  }

  // The full paths that File returns; the expected text is built from them because tresk prints
  // scripts by path.
  std::string main;
  std::string lib;
};

TEST_F(TreskDebugTest, ABreakpointInTheCalleeShowsTheStackAcrossFilesAndStepsBackIntoTheCaller) {
  // Trace: the first stop at lib.vb:5 has I = 1 and S = 0. step enters Twice at main.pas:4, where
  // Result is still Unassigned. frame 1 selects Sum, and its locals show Sum itself still Empty.
  // continue stops at the second pass of the loop. After delete 1, c runs to the end and prints
  // 12.
  EXPECT_EQ(Session("b lib.vb:5\n"
                    "run\n"
                    "bt\n"
                    "print S\n"
                    "p I * 10\n"
                    "step\n"
                    "bt\n"
                    "locals\n"
                    "frame 1\n"
                    "locals\n"
                    "continue\n"
                    "delete 1\n"
                    "c\n"),
            "Breakpoint 1 at " + lib + ":5\n" +
                // The VB-like function, called from the Pascal-like global code.
                "Stopped at " + lib +
                ":5 (breakpoint 1)\n"
                "=> 5      S = S + main.Twice(I)\n"
                "#0 " +
                lib +
                ":5 in Sum\n"
                "#1 " +
                main +
                ":7 in Global code\n"
                "S: Integer = 0\n"
                "I * 10: Integer = 10\n"
                // Step into the Pascal-like function it calls back.
                "Stopped at " +
                main +
                ":4 (step)\n"
                "=> 4    Result := N * 2;\n"
                "#0 " +
                main +
                ":4 in Twice\n"
                "#1 " +
                lib +
                ":5 in Sum\n"
                "#2 " +
                main +
                ":7 in Global code\n"
                "N: Integer = 1\n"
                "Result: Unassigned = Unassigned\n"
                "#1 " +
                lib +
                ":5 in Sum\n"
                "=> 5      S = S + main.Twice(I)\n"
                "Count: Integer = 3\n"
                "I: Integer = 1\n"
                "S: Integer = 0\n"
                "Sum: Unassigned = Empty\n"
                // The next pass of the loop.
                "Stopped at " +
                lib +
                ":5 (breakpoint 1)\n"
                "=> 5      S = S + main.Twice(I)\n"
                "Deleted breakpoint 1\n"
                "12\n"
                "Script finished.\n");
}

TEST_F(TreskDebugTest, AConditionalBreakpointStopsWhenItHoldsAndALogBreakpointOnlyLogs) {
  // lib:5 names the script by its stem alone. The log breakpoint with nostop prints its message
  // and N each time Twice runs, but never stops. So N = 1 and N = 2 appear before the conditional
  // stop at I = 3, where S = 2 + 4 = 6; N = 3 appears after continue.
  EXPECT_EQ(Session("b lib:5 if I = 3\n"
                    "b main.pas:4 log \"twice called\" eval N nostop\n"
                    "info breakpoints\n"
                    "r\n"
                    "p S\n"
                    "c\n"),
            "Breakpoint 1 at " + lib + ":5\n" + "Breakpoint 2 at " + main + ":4\n" + "1  " + lib +
                ":5  enabled, valid  if I = 3\n" + "2  " + main +
                ":4  enabled, valid  log \"twice called\"  eval N  nostop\n" + "Breakpoint at " +
                main + ":4\n" +
                "Breakpoint message: twice called\n"
                "Breakpoint expression N: 1\n"
                "Breakpoint at " +
                main + ":4\n" +
                "Breakpoint message: twice called\n"
                "Breakpoint expression N: 2\n"
                "Stopped at " +
                lib + ":5 (breakpoint 1)\n" +
                "=> 5      S = S + main.Twice(I)\n"
                "S: Integer = 6\n"
                "Breakpoint at " +
                main + ":4\n" +
                "Breakpoint message: twice called\n"
                "Breakpoint expression N: 3\n"
                "12\n"
                "Script finished.\n");
}

TEST_F(TreskDebugTest, PassCountsGroupsAndAbortShapeARunThatCanBeRepeated) {
  // With pass 2, the first hit is only counted and the second stops with N = 2. abort ends the run
  // as a script error, but the session goes on. After enable 1, the new run stops on its second
  // hit again. The third hit shows "Pass 1 of 2", because counting restarts after a stop.
  EXPECT_EQ(Session("b main.pas:4 pass 2 group twice\n"
                    "r\n"
                    "p N\n"
                    "disable group twice\n"
                    "abort\n"
                    "enable 1\n"
                    "run\n"
                    "c\n"
                    "q\n"),
            "Breakpoint 1 at " + main + ":4\n" + "Breakpoint at " + main + ":4. Pass 1 of 2\n" +
                "Breakpoint at " + main + ":4. Pass 2 of 2\n" + "Stopped at " + main +
                ":4 (breakpoint 1)\n" +
                "=> 4    Result := N * 2;\n"
                "N: Integer = 2\n"
                "Group twice disabled\n" +
                // An abort is the script's error, with its place and stack.
                main + ":4:13: error: Script execution has been aborted.\n" +
                "  Result := N * 2;\n"
                "            ^\n"
                "  at " +
                main + ":4 in Twice\n" + "  at " + lib + ":5 in Sum\n" + "  at " + main +
                ":7 in Global code\n" +
                "Breakpoint 1 enabled\n"
                // A new run counts the passes from the start.
                "Breakpoint at " +
                main + ":4. Pass 1 of 2\n" + "Breakpoint at " + main + ":4. Pass 2 of 2\n" +
                "Stopped at " + main + ":4 (breakpoint 1)\n" +
                "=> 4    Result := N * 2;\n"
                "Breakpoint at " +
                main + ":4. Pass 1 of 2\n" +
                "12\n"
                "Script finished.\n");
}

// What the session cannot do says so in one line, and the session goes on.
TEST_F(TreskDebugTest, WrongCommandsSaySoAndTheSessionGoesOn) {
  // Trace of the 15 expected lines: "b 1" lands on "var Total" and becomes invalid breakpoint 1. c
  // and bt fail because nothing is running yet. "b 4 pass 0" is refused and takes no number, so "b
  // 4" becomes breakpoint 2. The stack at the stop holds frames 0 to 2, so frame 3 fails. run is
  // refused while the script runs, and q prints nothing.
  const std::string out = Session(
      "frobnicate\n"
      "b 1\n"
      "c\n"
      "bt\n"
      "break x\n"
      "b nowhere.pas:3\n"
      "b 4 pass 0\n"
      "p\n"
      "delete 7\n"
      "info b\n"
      "b 4\n"
      "r\n"
      "frame 3\n"
      "run\n"
      "q\n");
  std::vector<std::string> lines;
  // Splits the output at each '\n'. Output that ends in a newline leaves no empty last entry,
  // because at then equals out.size().
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 15u) << out;
  // rfind with position 0 tests for a prefix; the rest of the long help line is checked only for
  // "quit (q)".
  EXPECT_EQ(lines[0].rfind("Unknown command 'frobnicate'. Commands: break [FILE:]LINE", 0), 0u);
  EXPECT_NE(lines[0].find("quit (q)"), std::string::npos);
  const std::vector<std::string> rest(lines.begin() + 1, lines.end());
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "Breakpoint 1 at " + main + ":1 is invalid: no code on that line",
                      "The script is not running; use run.",
                      "The script is not running; use run.",
                      "break: expected [FILE:]LINE with LINE from 1, got 'x'",
                      "No script 'nowhere.pas' in this session.",
                      "break: pass needs a count of 1 or more",
                      "print: expected an expression",
                      "No breakpoint 7.",
                      "1  " + main + ":1  enabled, invalid",
                      "Breakpoint 2 at " + main + ":4",
                      "Stopped at " + main + ":4 (breakpoint 2)",
                      "=> 4    Result := N * 2;",
                      "No frame 3; the stack has 3.",
                      "The script is running; use continue, step, next or abort.",
                  }));
}

TEST_F(TreskDebugTest, AnInvalidBreakpointIsReportedWhenItsScriptIsPreparedAgain) {
  // lib.vb:2 is the Dim line, which has no code. Running twice shows the breakpoint reported as
  // invalid again each time the script is prepared, while each run still finishes with 12.
  EXPECT_EQ(Session("b lib.vb:2\nr\nr\n"),
            "Breakpoint 1 at " + lib + ":2 is invalid: no code on that line\n" +
                "12\nScript finished.\n" + "Breakpoint 1 at " + lib +
                ":2 is invalid: no code on that line\n" + "12\nScript finished.\n");
}

// --exec Hello runs a statement whose text is also the name of the procedure
// it calls: only the machine can tell the dynamic frame from the procedure's.
TEST_F(TreskDebugTest, FramesOfExecAndEvalTextsAreToldApartFromProcedures) {
  const std::string hello = File("hello.pas",
                                 "procedure Hello;\n"
                                 "begin\n"
                                 "  ShowMessage('hi');\n"
                                 "end;\n"
                                 "begin\n"
                                 "end;\n");
  // "b 3" names no file, so it applies to FILE, hello.pas. The --exec text calls Hello, so the
  // stop has the exec text's frame under Hello's.
  const Outcome outcome =
      RunTresk({"debug", hello, "--exec", "Hello"}, "b 3\nrun\nbt\nframe 1\nc\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // frame 1 selects the <exec> frame, not the procedure's, so it prints its header again without a
  // "=>" source line.
  EXPECT_EQ(outcome.out, "Breakpoint 1 at " + hello + ":3\nStopped at " + hello +
                             ":3 (breakpoint 1)\n"
                             "=> 3    ShowMessage('hi');\n"
                             "#0 " +
                             hello +
                             ":3 in Hello\n"
                             "#1 <exec>:1\n"
                             "#1 <exec>:1\n"  // no source line: the text is not the file's
                             "hi\nScript finished.\n");
}

TEST_F(TreskDebugTest, CtrlCBreaksIntoARunningScript) {
  const std::string endless = File("endless.pas",
                                   "var I;\nbegin\n  ShowMessage('started');\n  while True do\n"
                                   "    I := I + 1;\nend;\n");
  // The interrupt is sent once "started" arrives. Standard input stays open, so the session ends
  // through quit and not through the end of its input.
  const Outcome outcome = RunTresk({"debug", endless}, "run\nbt\nquit\n", true, true);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Only the kind of stop and the file are checked, since the line the loop is on when Ctrl+C
  // lands depends on timing.
  EXPECT_EQ(outcome.out.substr(0, 8), "started\n");
  EXPECT_NE(outcome.out.find("Stopped at " + endless + ":"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find(" (break)\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("#0 " + endless + ":"), std::string::npos) << outcome.out;
}

TEST_F(TreskDebugTest, RefusesWhatCannotBeDebugged) {
  // Each case gives the arguments, the exit status, and a text that stderr must contain. A script
  // read from "-" is refused because standard input carries the commands, --timeout is refused in
  // debug, and a compile error ends with status 1.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"debug", "-", "--lang", "pascal"}, 2, "reads its commands from standard input"},
      {{"debug", main, "--timeout", "1"}, 2, "--timeout"},
      {{"debug", File("broken.pas", "begin\n  X := ;\nend;\n")}, 1, "broken.pas:2:8: error"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunTresk(c.args, "run\n");
    EXPECT_EQ(outcome.status, c.status) << c.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
  }
}

// JavaScript calling VBScript: the JavaScript caller waits in its call out
// and is inspected while the session is stopped in VBScript.
TEST_F(TreskDebugTest, AJsCallerOfAVbsBreakpointIsInspectedInItsFrame) {
  // Outer(2) sets t = 4 and returns lib.Twice(4) = 8, which is printed at the end.
  const std::string js = File("main.js",
                              "function Outer(k) {\n"     // 1
                              "  var t = k * 2;\n"        // 2
                              "  return lib.Twice(t);\n"  // 3
                              "}\n"                       // 4
                              "var r = Outer(2);\n"       // 5
                              "print(r);\n");             // 6
  const std::string vbs = File("lib.vbs",
                               "Function Twice(N)\n"  // 1
                               "  Twice = N * 2\n"    // 2
                               "End Function\n");     // 3
  // "p t = 5" is an assignment in JScript, so it sets t to 5 in the selected frame and yields 5.
  // The final result is still 8, because Twice already received N = 4.
  const Outcome outcome = RunTresk({"debug", js, "--with", vbs},
                                   "b lib.vbs:2\nrun\nbt\nframe 1\nlocals\np t + k\np t = 5\nc\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Breakpoint 1 at " + vbs + ":2\n" + "Stopped at " + vbs +
                             ":2 (breakpoint 1)\n"
                             "=> 2    Twice = N * 2\n"
                             "#0 " +
                             vbs + ":2 in Twice (VBScript)\n" + "#1 " + js +
                             ":3 in Outer (JScript)\n" + "#2 " + js +
                             ":5 in Global code (JScript)\n" + "#1 " + js +
                             ":3 in Outer (JScript)\n"
                             "=> 3    return lib.Twice(t);\n"
                             "k: number = 2\n"
                             "t: number = 4\n"
                             "t + k: number = 6\n"
                             // Evaluated in the frame: it changes the caller's variable.
                             "t = 5: number = 5\n"
                             "8\n"
                             "Script finished.\n");
}

// Scripts on engines: VBScript calling JavaScript, in one session.
TEST_F(TreskDebugTest, AJsBreakpointCalledFromVbsShowsBothFilesAndStepsBackOut) {
  // R = lib.Calc(4) = 12, and then R + 1 = 13 is shown.
  const std::string vbs = File("main.vbs",
                               "Dim R\n"            // 1
                               "R = lib.Calc(4)\n"  // 2
                               "R = R + 1\n"        // 3
                               "MsgBox R\n");       // 4
  const std::string js = File("lib.js",
                              "// Library.\n"                  // 1
                              "function Calc(n) {\n"           // 2
                              "  var r = n * 3;\n"             // 3
                              "  Debug.write('calc ' + n);\n"  // 4
                              "  return r;\n"                  // 5
                              "}\n");                          // 6
  const Outcome outcome = RunTresk({"debug", vbs, "--with", js},
                                   "b lib.js:6\nb lib.js:3\nrun\nbt\np n + 1\nlocals\n"
                                   "frame 1\nlocals\np 2 * 21\np n +* 1\nframe 0\n"
                                   "step\nstep\nstep\nbt\nc\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Breakpoint 1 at " + js + ":6 is invalid: no code on that line\n" +
                             "Breakpoint 2 at " + js + ":3\n" + "Stopped at " + js +
                             ":3 (breakpoint 2)\n"
                             "=> 3    var r = n * 3;\n"
                             "#0 " +
                             js + ":3 in Calc (JScript)\n" + "#1 " + vbs +
                             ":2 in Global code (VBScript)\n"
                             "n + 1: number = 5\n"
                             "n: number = 4\n"
                             "r: undefined = undefined\n"
                             // The VBScript caller is inspected in its own engine.
                             "#1 " +
                             vbs + ":2 in Global code (VBScript)\n" +
                             "=> 2  R = lib.Calc(4)\n"
                             "R: Unassigned = Empty\n"
                             "2 * 21: Integer = 42\n"
                             "n +* 1: Invalid token: '*'.\n"
                             "#0 " +
                             js + ":3 in Calc (JScript)\n" +
                             "=> 3    var r = n * 3;\n"
                             "Stopped at " +
                             js + ":4 (step)\n" +
                             "=> 4    Debug.write('calc ' + n);\n"
                             "calc 4\n"
                             "Stopped at " +
                             js + ":5 (step)\n" +
                             "=> 5    return r;\n"
                             "Stopped at " +
                             vbs + ":3 (step)\n" +
                             "=> 3  R = R + 1\n"
                             "#0 " +
                             vbs + ":3 in Global code (VBScript)\n" +
                             "13\n"
                             "Script finished.\n");
}

TEST_F(TreskDebugTest, AJsRecursionWithoutEndUnderTheDebuggerEndsInStackOverflow) {
  const std::string vbs = File("main.vbs", "lib.Calc\n");
  const std::string js = File("lib.js", "function Calc() { return Calc() + 1; }\n");
  // The session ends normally, so the status is 0; the stack overflow is reported on standard
  // output, not stderr.
  const Outcome outcome = RunTresk({"debug", vbs, "--with", js}, "run\n");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("error: Stack overflow"), std::string::npos) << outcome.out;
}

}  // namespace
