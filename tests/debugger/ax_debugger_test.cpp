// The debugger with scripts on engines ("VBScript", "JScript"): line
// validity, conditions, stepping across engines with one merged call stack,
// log actions, abort during a break and stale variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "debugger/debugger_errors.h"
#include "debugger/variables.h"
#include "debugger_fixture.h"
#include "ole/variant_convert.h"

namespace qob::testing {
namespace {

// Lines are counted from 0 as in the trailing comments; the loop adds 1 to 20, so S ends as 210.
inline constexpr std::u16string_view kVbsLoop =
    u"' Sums up.\n"       // 0
    u"Dim I, S\n"         // 1
    u"S = 0\n"            // 2
    u"For I = 1 To 20\n"  // 3
    u"  S = S + I\n"      // 4
    u"Next\n"             // 5
    u"\n";                // 6
inline constexpr std::u16string_view kVbsCaller =
    u"Dim R\n"            // 0
    u"R = Lib.Calc(4)\n"  // 1
    u"R = R + 1\n"        // 2
    u"R = R + 0\n";       // 3

// Twice(2) sets T to 4 and returns Lib.Calc(4), so R is 12; Twice is still unassigned while Calc
// runs.
inline constexpr std::u16string_view kVbsTwice =
    u"Function Twice(K)\n"      // 0
    u"  Dim T\n"                // 1
    u"  T = K * 2\n"            // 2
    u"  Twice = Lib.Calc(T)\n"  // 3
    u"End Function\n"           // 4
    u"Dim R: R = Twice(2)\n";   // 5

// Calc(n) returns 3n; its Debug.write line produces the "calc n" entry that the tests find in log.
inline constexpr std::u16string_view kJsLib =
    u"// Library.\n"                   // 0
    u"function Calc(n) {\n"            // 1
    u"  var o = {a: n, b: [1, 2]};\n"  // 2
    u"  var r = n * 3;\n"              // 3
    u"  Debug.write('calc ' + n);\n"   // 4
    u"  return r;\n"                   // 5
    u"}\n";                            // 6
// Calls Twice of a script published to it as Lib.
inline constexpr std::u16string_view kJsOuter =
    u"function Outer(k) {\n"           // 0
    u"  var o = {a: k, b: [1, 2]};\n"  // 1
    u"  var t = k * 2;\n"              // 2
    u"  return Lib.Twice(t);\n"        // 3
    u"}\n"                             // 4
    u"var r = Outer(2);\n";            // 5
inline constexpr std::u16string_view kJsLoop =
    u"var i = 0;\n"      // 0
    u"while (true) {\n"  // 1
    u"  i = i + 1;\n"    // 2
    u"}\n";              // 3

// Tests set inspect to run at each break and resumes to choose, in order, how each break resumes;
// breaks records each stop as "Control:line reason [stack]".
class AXDebuggerTest : public DebuggerFixture {
 protected:
  // Main (VBScript) calls Calc of Lib (JScript).
  std::pair<TQOBScriptControl*, TQOBScriptControl*> MainAndLib() {
    // Lib is added first; Run opens it before Main so that its script object exists to be
    // published.
    TQOBScriptControl& lib = AddControl(u"Lib", kJsLib, slJScript);
    TQOBScriptControl& main = AddControl(u"Main", kVbsCaller, slVBScript);
    return {&main, &lib};
  }
  // Main's global code calls Lib.Calc, so Lib must be open and added to Main as "Lib" before Main
  // opens.
  void Run(TQOBScriptControl& AMain, TQOBScriptControl& ALib) {
    ALib.Open(false);
    AMain.AddObject(u"Lib", ALib.Script(), false);
    AMain.Open(false);
  }
};

// Breakpoints are set before the script opens and are judged when it opens: a comment, an empty
// line and a line past the end are refused.
TEST_F(AXDebuggerTest, VbsLinesAreValidExactlyWhereAStatementStarts) {
  TQOBScriptControl& main = AddControl(u"Main", kVbsLoop, slVBScript);
  struct TCase {
    int32_t Line;
    bool Valid;
    const char* What;
  } cases[] = {{0, false, "a comment"},
               {2, true, "an assignment"},
               {4, true, "a loop body"},
               {6, false, "an empty line"},
               {40, false, "past the end"}};
  std::vector<TQOBBreakpoint*> bps;
  for (const TCase& c : cases) bps.push_back(BreakAt(main, c.Line));
  std::vector<std::string> invalid;
  // Collects the line of each refused breakpoint, as text, for comparison after sorting.
  auto onInvalid = [&](TObject*, TQOBBreakpoint* ABp) {
    invalid.push_back(std::to_string(ABp->Line()));
  };
  debugger.SetOnInvalidBreakpoint(TQOBInvalidBreakpointEvent::Bind(onInvalid));
  main.Open(false);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(bps[i]->State(), cases[i].Valid ? bsValid : bsInvalid)
        << cases[i].What << " at " << cases[i].Line;
  // The sort is by text, so the order is "0", "40", "6".
  std::sort(invalid.begin(), invalid.end());
  EXPECT_EQ(invalid, (std::vector<std::string>{"0", "40", "6"}));
}

TEST_F(AXDebuggerTest, VbsConditionStopsOnlyWhenTrueAndAFailingOneNever) {
  TQOBScriptControl& main = AddControl(u"Main", kVbsLoop, slVBScript);
  TQOBBreakpoint* bp = BreakAt(main, 4);
  bp->SetCondition(u"I > 18");
  TQOBBreakpoint* broken = BreakAt(main, 2);
  broken->SetCondition(u"1 +* 2");
  inspect = [&] {
    std::lock_guard guard(lock);
    log.push_back("I=" + U8(debugger.StackFrames(0)->Eval(u"I").view()));
  };
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{"Main:4 breakpoint [Main:4 Global code]",
                                              "Main:4 breakpoint [Main:4 Global code]"}));
  EXPECT_NE(std::find(log.begin(), log.end(), "I=19"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "I=20"), log.end());
  EXPECT_EQ(VarToInt32(main.ReadVar(u"S")), 210);
}

TEST_F(AXDebuggerTest, VbsDisabledBreakpointStaysValidAndNeverStops) {
  TQOBScriptControl& main = AddControl(u"Main", kVbsLoop, slVBScript);
  TQOBBreakpoint* bp = BreakAt(main, 4);
  bp->SetEnabled(false);
  main.Open(false);
  EXPECT_EQ(bp->State(), bsValid);
  EXPECT_TRUE(breaks.empty());
}

TEST_F(AXDebuggerTest, VbsStepOverWalksTheLoopAndVariablesExpire) {
  TQOBScriptControl& main = AddControl(u"Main", kVbsLoop, slVBScript);
  BreakAt(main, 2);
  resumes = {rkStepOver, rkStepOver, rkContinue};
  TQOBVariables vars;
  inspect = [&] {
    if (vars.Root()) return;
    debugger.StackFrames(0)->GetVariables(vars);
  };
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{"Main:2 breakpoint [Main:2 Global code]",
                                              "Main:3 step [Main:3 Global code]",
                                              "Main:4 step [Main:4 Global code]"}));
  ASSERT_NE(vars.Root(), nullptr);
  // After the run the frame behind the captured variables is gone, so reading them raises.
  EXPECT_THROW(vars.Root()->Count(), EQOBScriptControl);
}

// In JScript a line with code is valid, while a comment, a lone closing brace and lines outside
// the text, including -1, are refused.
TEST_F(AXDebuggerTest, JsLinesAreValidExactlyWhereCodeStarts) {
  TQOBScriptControl& lib = AddControl(u"Lib", kJsLib, slJScript);
  struct TCase {
    int32_t Line;
    bool Valid;
    const char* What;
  } cases[] = {{0, false, "a comment"},    {2, true, "a declaration with a value"},
               {3, true, "a statement"},   {6, false, "a closing brace"},
               {7, false, "past the end"}, {-1, false, "before the start"}};
  std::vector<TQOBBreakpoint*> bps;
  for (const TCase& c : cases) bps.push_back(BreakAt(lib, c.Line));
  lib.Open(false);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(bps[i]->State(), cases[i].Valid ? bsValid : bsInvalid)
        << cases[i].What << " at " << cases[i].Line;
}

TEST_F(AXDebuggerTest, StepIntoGoesFromVbsIntoJsWithOneStackAndStepOutComesBack) {
  auto [main, lib] = MainAndLib();
  BreakAt(*main, 1);
  resumes = {rkStepInto, rkStepOver, rkStepOver, rkStepOver, rkStepOver, rkContinue};
  Run(*main, *lib);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "Main:1 breakpoint [Main:1 Global code]",
                        "Lib:2 step [Lib:2 Calc, Main:1 Global code]",
                        "Lib:3 step [Lib:3 Calc, Main:1 Global code]",
                        "Lib:4 step [Lib:4 Calc, Main:1 Global code]",
                        "Lib:5 step [Lib:5 Calc, Main:1 Global code]",
                        "Main:2 step [Main:2 Global code]",
                    }));
  EXPECT_EQ(VarToInt32(main->ReadVar(u"R")), 13);
}

TEST_F(AXDebuggerTest, JsBreakpointConditionsAndLogActionsSeeTheWholeStack) {
  auto [main, lib] = MainAndLib();
  TQOBBreakpoint* never = BreakAt(*lib, 3);
  never->SetCondition(u"n > 10");
  TQOBBreakpoint* broken = BreakAt(*lib, 2);
  broken->SetCondition(u"n +* 2");
  TQOBBreakpoint* logger = BreakAt(*lib, 5);
  logger->SetCondition(u"r == 12");
  logger->Action().SetBreak(false);
  logger->Action().SetEvalExpression(u"r + 1");
  logger->Action().SetLogStackFrames(kLogAllStackFrames);
  Run(*main, *lib);
  EXPECT_TRUE(breaks.empty());
  EXPECT_EQ(log, (std::vector<std::string>{
                     "calc 4",
                     "Breakpoint at Lib, line: 5",
                     "Breakpoint expression r + 1: 13",
                     "Breakpoint Call Stack: log all stack frames",
                     "    Lib: Calc (JScript)",
                     "    Main: Global code (VBScript)",
                 }));
}

TEST_F(AXDebuggerTest, JsObjectsExpandDuringTheBreakAndFailCleanlyAfterIt) {
  auto [main, lib] = MainAndLib();
  BreakAt(*lib, 4);
  TQOBVariables vars;
  std::vector<std::string> members;
  inspect = [&] {
    debugger.StackFrames(0)->GetVariables(vars);
    TQOBVariable* root = vars.Root();
    const int32_t count = root->Count();
    // The last reference to o's object goes: the listed o still reads it.
    debugger.StackFrames(0)->Eval(u"o = null");
    for (int32_t i = 0; i < count; ++i) {
      TQOBVariable* var = root->Items(i);
      members.push_back(U8(var->Name().view()) + "=" + U8(var->Value().view()));
      if (var->Name().view() == u"o")
        for (int32_t k = 0; k < var->Count(); ++k)
          members.push_back("o." + U8(var->Items(k)->Name().view()) + "=" +
                            U8(var->Items(k)->Value().view()));
    }
  };
  Run(*main, *lib);
  EXPECT_EQ(members, (std::vector<std::string>{"n=4", "o=[object Object]", "o.a=4",
                                               "o.b=[object Array]", "r=12"}));
  TQOBVariable* o = nullptr;
  for (int32_t i = 0; i < vars.Root()->Count(); ++i)
    if (vars.Root()->Items(i)->Name().view() == u"o") o = vars.Root()->Items(i);
  ASSERT_NE(o, nullptr);
  // o.b had only its name and value read during the break, so asking for its count afterwards
  // raises.
  TQOBVariable* b = o->Items(1);
  EXPECT_THROW(b->Count(), EQOBScriptControl);
}

// The VBScript caller of a JavaScript function is inspected in its own
// engine while the thread is stopped in JavaScript.
TEST_F(AXDebuggerTest, AVbsCallerFrameIsInspectedWhileStoppedInJs) {
  TQOBScriptControl& lib = AddControl(u"Lib", kJsLib, slJScript);
  TQOBScriptControl& main = AddControl(u"Main", kVbsTwice, slVBScript);
  BreakAt(lib, 3);
  std::vector<std::string> seen;
  inspect = [&] {
    std::shared_ptr<TQOBStackFrame> js = debugger.StackFrames(0);
    std::shared_ptr<TQOBStackFrame> vbs = debugger.StackFrames(1);
    seen.push_back(U8(js->ShortDescription().view()) + " / " + U8(js->LongDescription().view()));
    seen.push_back(U8(vbs->ShortDescription().view()) + " / " + U8(vbs->LongDescription().view()));
    TQOBVariables vars;
    // The VBScript frame lists K=2, T=4 and Twice=Empty, because Twice has not been assigned yet.
    vbs->GetVariables(vars);
    for (int32_t i = 0; i < vars.Root()->Count(); ++i)
      seen.push_back(U8(vars.Root()->Items(i)->Name().view()) + "=" +
                     U8(vars.Root()->Items(i)->Value().view()));
    seen.push_back("T + K = " + U8(vbs->Eval(u"T + K").view()));
    seen.push_back("n in JS = " + U8(js->Eval(u"n").view()));
    // A failing evaluation raises, in either engine.
    EXPECT_THROW(vbs->Eval(u"1 +* 2"), Exception);
    EXPECT_THROW(js->Eval(u"n +* 2"), Exception);
  };
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "Lib:3 breakpoint [Lib:3 Calc, Main:3 Twice, Main:5 Global code]"}));
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Calc / Calc (JScript)", "Twice / Twice (VBScript)", "K=2",
                                      "T=4", "Twice=Empty", "T + K = 6", "n in JS = 4"}));
  EXPECT_EQ(VarToInt32(main.ReadVar(u"R")), 12);
}

// The JavaScript caller of a VBScript function waits in a call out while
// the thread is stopped in VBScript: its frames are inspected in place.
TEST_F(AXDebuggerTest, AJsCallerFrameIsInspectedWhileStoppedInVbs) {
  TQOBScriptControl& lib = AddControl(u"Lib", kVbLibSource, slVBScript);
  TQOBScriptControl& main = AddControl(u"Main", kJsOuter, slJScript);
  BreakAt(lib, 1);
  std::vector<std::string> seen;
  TQOBVariables vars;
  inspect = [&] {
    std::shared_ptr<TQOBStackFrame> js = debugger.StackFrames(1);
    seen.push_back(U8(js->LongDescription().view()));
    js->GetVariables(vars);
    const int32_t count = vars.Root()->Count();
    // The last reference to o's object goes: the listed o still reads it.
    js->Eval(u"o = null");
    for (int32_t i = 0; i < count; ++i) {
      TQOBVariable* var = vars.Root()->Items(i);
      seen.push_back(U8(var->Name().view()) + "=" + U8(var->Value().view()));
      for (int32_t k = 0; var->Name().view() == u"o" && k < var->Count(); ++k)
        seen.push_back("o." + U8(var->Items(k)->Name().view()) + "=" +
                       U8(var->Items(k)->Value().view()));
    }
    seen.push_back("t + k = " + U8(js->Eval(u"t + k").view()));
    // An evaluation runs in the frame: it sees and changes its variables.
    seen.push_back("t = 5 -> " + U8(js->Eval(u"t = 5").view()));
    EXPECT_THROW(js->Eval(u"t +* 2"), Exception);
    // The global code's frame is inspected too.
    seen.push_back("typeof Outer = " + U8(debugger.StackFrames(2)->Eval(u"typeof Outer").view()));
  };
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "Lib:1 breakpoint [Lib:1 Twice, Main:3 Outer, Main:5 Global code]"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"Outer (JScript)", "k=2", "o=[object Object]", "o.a=2",
                                            "o.b=[object Array]", "t=4", "t + k = 6", "t = 5 -> 5",
                                            "typeof Outer = function"}));
  EXPECT_EQ(VarToInt32(main.ReadVar(u"r")), 8);
  // After the break, members not read during it fail cleanly.
  ASSERT_GT(vars.Root()->Count(), 1);
  // Index 1 is o, listed after k; its member b (item 1) had no count read during the break, so
  // reading one now raises.
  TQOBVariable* o = vars.Root()->Items(1);
  ASSERT_EQ(o->Name().view(), u"o");
  EXPECT_THROW(o->Items(1)->Count(), EQOBScriptControl);
}

// Text evaluated at run time shows as dynamic code, with its own lines.
TEST_F(AXDebuggerTest, AFrameOfEvaluatedTextIsDynamicCodeInEitherEngine) {
  struct TCase {
    TQOBScriptLanguage Language;
    std::u16string_view Source, Expression;
    int32_t BreakLine, Result;
    std::vector<std::string> Frames;
  } cases[] = {
      {slJScript, kJsLib, u"1 +\n Calc(2)", 3, 7, {"Lib:3", "Lib:1 dynamic"}},
      {slVBScript,
       u"Function Sq(X)\n  Sq = X * X\nEnd Function\n",
       u"Sq(3) + 1",
       1,
       10,
       {"Lib:1", "Lib:0 dynamic"}},
  };
  for (const TCase& c : cases) {
    TQOBScriptControl& lib = AddControl(u"Lib", c.Source, c.Language);
    BreakAt(lib, c.BreakLine);
    std::vector<std::string> seen;
    inspect = [&] {
      // Each frame is written as control name, line, and " dynamic" for evaluated text.
      for (int32_t i = 0; i < debugger.StackFrameCount(); ++i) {
        std::shared_ptr<TQOBStackFrame> frame = debugger.StackFrames(i);
        seen.push_back(U8(frame->ScriptControl()->DebugName().view()) + ":" +
                       std::to_string(frame->Line()) + (frame->InDynamicCode() ? " dynamic" : ""));
      }
    };
    lib.Open(false);
    EXPECT_EQ(VarToInt32(lib.Eval(WideString(c.Expression))), c.Result) << U8(c.Expression);
    EXPECT_EQ(seen, c.Frames) << U8(c.Expression);
    // Each case closes its control before the next one runs.
    lib.Close(false, false);
  }
}

// The heap's breakpoint table is fixed in the build: lines past it are invalid.
TEST_F(AXDebuggerTest, JsBreakpointsPastTheHeapsTableAreInvalid) {
  // Statements on lines 1..kLines of a function that never runs.
  constexpr int32_t kLines = 600, kHeld = 256;
  std::u16string source = u"function never() {\n";
  for (int32_t i = 0; i < kLines; ++i) source += u"  x = 1;\n";
  source += u"}\n";
  TQOBScriptControl& main = AddControl(u"Main", source, slJScript);
  std::vector<TQOBBreakpoint*> bps;
  for (int32_t line = 1; line <= kLines; ++line) {
    bps.push_back(BreakAt(main, line));
    bps.back()->SetEnabled(line % 2 == 0);  // a disabled one takes no entry
  }
  main.Open(false);
  int32_t valid = 0;
  for (TQOBBreakpoint* bp : bps) valid += bp->State() == bsValid;
  // Every disabled line is valid; of the enabled ones, as many as the table holds.
  EXPECT_EQ(valid, kLines / 2 + kHeld);
  EXPECT_EQ(bps.back()->State(), bsInvalid);
}

// An endless evaluation in a break, in the paused heap or in one that
// waits in a call out, ends when the script is aborted.
TEST_F(AXDebuggerTest, AnEndlessJsEvaluationInABreakEndsWhenTheScriptIsAborted) {
  for (const bool inCall : {false, true}) {
    SCOPED_TRACE(inCall ? "stopped in VBScript" : "stopped in JavaScript");
    breaks.clear();
    TQOBScriptControl& lib = AddControl(u"Lib", kVbLibSource, slVBScript);
    TQOBScriptControl& main = AddControl(u"Main", kJsOuter, slJScript);
    if (inCall)
      BreakAt(lib, 1);
    else
      BreakAt(main, 3);
    // The break thread answers how the evaluation ended: the script's own
    // end does not wait for it.
    std::promise<std::string> evaluated;
    // An aborter thread aborts Main after 100 ms while the endless evaluation runs; the outcome
    // goes through a promise because Main.Open raises and the test reads it afterwards.
    inspect = [&] {
      std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        main.Abort();
      });
      try {
        debugger.StackFrames(inCall ? 1 : 0)->Eval(u"while (true) {}");
        evaluated.set_value("ended");
      } catch (const Exception& e) {
        evaluated.set_value(U8(e.Message().view()));
      }
      // Joined before inspect returns, so the aborter never outlives the references it captured.
      aborter.join();
    };
    lib.Open(false);
    main.AddObject(u"Lib", lib.Script(), false);
    // Open raises because Main was aborted during the break.
    EXPECT_THROW(main.Open(false), Exception);
    std::future<std::string> outcome = evaluated.get_future();
    // Waits at most 20 seconds, so an evaluation that never ends fails the test instead of hanging
    // it.
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(outcome.get(), "RangeError: execution timeout");
    EXPECT_EQ(breaks.size(), 1u);
  }
}

TEST_F(AXDebuggerTest, AbortDuringAJsBreakEndsTheScriptWithAnAbort) {
  auto [main, lib] = MainAndLib();
  BreakAt(*lib, 3);
  resumes = {rkAbort};
  EXPECT_THROW(Run(*main, *lib), Exception);
  EXPECT_EQ(breaks.size(), 1u);
}

}  // namespace
}  // namespace qob::testing
