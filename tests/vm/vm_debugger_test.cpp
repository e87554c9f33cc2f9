// The machine-level debugger: breakpoints placed on lines, stepping over,
// into and out of procedures and through handlers, the call stack, frame
// variables and evaluation in a stopped frame.
#include "vm/vm_debugger.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ole/variant_convert.h"
#include "pascal/pas_language.h"
#include "support/script_host.h"
#include "support/source_text.h"
#include "vm/virt_machine.h"

namespace qob {

using enum TQOBVMBreakKind;
using enum TQOBVMResumeKind;
namespace {

using testing::U8;

// Line numbers (0-based) are those of the comments on the right.
constexpr std::u16string_view kScript =
    u"var G, M;\n"                  // 0
    u"\n"                           // 1
    u"function Twice(N);\n"         // 2
    u"var T;\n"                     // 3
    u"begin\n"                      // 4
    u"  T := N * 2;\n"              // 5
    u"  Result := T;\n"             // 6
    u"end;\n"                       // 7
    u"\n"                           // 8
    u"procedure Risky;\n"           // 9
    u"begin\n"                      // 10
    u"  try\n"                      // 11
    u"    G := 1 div 0;\n"          // 12
    u"  except\n"                   // 13
    u"    G := -1;\n"               // 14
    u"  end;\n"                     // 15
    u"end;\n"                       // 16
    u"\n"                           // 17
    u"begin\n"                      // 18
    u"  G := 1;\n"                  // 19
    u"  G := Twice(G);\n"           // 20
    u"  G := G + 1;\n"              // 21
    u"  Risky;\n"                   // 22
    u"  M := array[0..1, 1..2];\n"  // 23
    u"  M[1, 2] := 'it''s';\n"      // 24
    u"  G := 10;\n"                 // 25
    u"end;\n";                      // 26

// One stop as the debugger saw it: kind, line and the frames innermost
// first as "description:line".
struct TStop {
  // The reason the debugger gave for this stop.
  TQOBVMBreakKind Kind;
  // The line of the stop, counted from 0 as in kScript.
  int32_t Line;
  // The frames at the stop, innermost first, each as "description:line".
  std::vector<std::string> Frames;
};

std::string Describe(const TStop& AStop) {
  // The index is the enum's underlying value, so this table must stay in the order of
  // TQOBVMBreakKind's enumerators.
  static const char* const kKinds[] = {"breakpoint", "step", "caused"};
  std::string text = std::string(kKinds[static_cast<int>(AStop.Kind)]) + " at " +
                     std::to_string(AStop.Line) + " [";
  for (const std::string& frame : AStop.Frames) text += frame + " ";
  return text + "]";
}

class VMDebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every stop is recorded first. Then inspect runs while the thread is still stopped, so the
    // frames it reads are live.
    debugger.OnBreak = [this](TQOBVMDebugger*, TQOBVMBreakKind AKind, TQOBVirtMachine*,
                              int32_t ALine, TQOBPasStackFrames& AStack,
                              TQOBVMResumeKind& AResume) {
      TStop stop{AKind, ALine, {}};
      for (int32_t i = 0; i < AStack.Count(); ++i)
        stop.Frames.push_back(U8(AStack.Items(i).Description().view()) + ":" +
                              std::to_string(AStack.Items(i).Line()));
      stops.push_back(stop);
      if (inspect) inspect(AStack);
      // Queued resumes are used one per stop, in order. With the queue empty, AResume is left as
      // the debugger passed it.
      if (!resumes.empty()) {
        AResume = resumes.front();
        resumes.pop_front();
      }
    };
  }

  // Compiles the script, sets breakpoints on ALines and opens it under the debugger.
  void Run(std::initializer_list<int32_t> ALines, std::u16string_view ASource = kScript) {
    // Breakpoints are set between Initialize and Open, because Open runs the global code at once.
    host.VM->Initialize(WideString(ASource));
    // An ASSERT failure here returns only from Run; the calling test carries on.
    for (int32_t line : ALines) ASSERT_TRUE(host.VM->SetBreakpoint(line)) << "line " << line;
    host.VM->Open(&debugger);
  }

  std::vector<std::string> Trace() const {
    std::vector<std::string> trace;
    for (const TStop& stop : stops) trace.push_back(Describe(stop));
    return trace;
  }

  TQOBVMDebugger debugger;  // outlives the machine, which detaches on close
  testing::TScriptHost host{new TQOBPasLanguage()};
  std::vector<TStop> stops;
  // Filled by each test before Run and consumed by OnBreak.
  std::deque<TQOBVMResumeKind> resumes;
  // Empty unless a test needs to read frames at the moment of a stop.
  std::function<void(TQOBPasStackFrames&)> inspect;
};

TEST_F(VMDebuggerTest, ABreakpointNeedsCodeOnItsLineAndIsFoundInsideProcedures) {
  host.VM->Initialize(WideString(kScript));
  // A breakpoint is refused unless code starts on its line.
  EXPECT_FALSE(host.VM->SetBreakpoint(1)) << "an empty line";
  EXPECT_FALSE(host.VM->SetBreakpoint(3)) << "a declaration";
  EXPECT_FALSE(host.VM->SetBreakpoint(99)) << "past the end";
  EXPECT_TRUE(host.VM->SetBreakpoint(5)) << "inside Twice";
  EXPECT_TRUE(host.VM->SetBreakpoint(21));
  // Only the two accepted breakpoints are kept.
  EXPECT_EQ(host.VM->Breakpoints().Count(), 2);
  host.VM->RemoveBreakpoint(21);
  EXPECT_EQ(host.VM->Breakpoints().Count(), 1);
  host.VM->Open(&debugger);
  EXPECT_EQ(Trace(), std::vector<std::string>{"breakpoint at 5 [Twice:5 Global code:20 ]"});
  EXPECT_EQ(VarToInt32(host.VM->ReadVar(u"G")), 10);
}

TEST_F(VMDebuggerTest, AMachineWithoutDebuggerRunsThroughItsBreakpoints) {
  host.VM->Initialize(WideString(kScript));
  ASSERT_TRUE(host.VM->SetBreakpoint(5));
  host.VM->Open();
  // The breakpoint was set, but with no debugger attached to Open no stop is reported.
  EXPECT_TRUE(stops.empty());
  EXPECT_EQ(VarToInt32(host.VM->ReadVar(u"G")), 10);
}

// A request is for the machines attached when it is made: an idle one stops
// at its next statement, but one that closes untaken takes the request with
// it, so the machines of a later run start undisturbed.
TEST_F(VMDebuggerTest, ABreakRequestStaysWithTheMachinesItWasMadeFor) {
  // With no breakpoints, the global code runs straight to its end inside Open.
  Run({});
  debugger.CauseBreak();
  host.VM->RunProc(u"Risky");
  EXPECT_EQ(Trace(), std::vector<std::string>{"caused at 12 [Risky:12 ]"});

  debugger.CauseBreak();
  host.VM->Close();
  // The request was made and its machine then closed, so nothing is left for a later consumer.
  EXPECT_FALSE(debugger.ConsumeCausingBreak()) << "the request outlived its machine";
}

TEST_F(VMDebuggerTest, StepIntoEntersTheCalleeAndStepsOutToTheCallersNextStatement) {
  resumes = {rkStepInto, rkStepOver, rkStepOver, rkStepOver, rkContinue};
  Run({20});
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "breakpoint at 20 [Global code:20 ]",
                         "step at 5 [Twice:5 Global code:20 ]",
                         "step at 6 [Twice:6 Global code:20 ]",
                         "step at 7 [Twice:7 Global code:20 ]",
                         "step at 21 [Global code:21 ]",
                     }));
}

TEST_F(VMDebuggerTest, StepOverRunsTheCalleeWithoutStopping) {
  resumes = {rkStepOver, rkStepOver, rkContinue};
  Run({20});
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "breakpoint at 20 [Global code:20 ]",
                         "step at 21 [Global code:21 ]",
                         "step at 22 [Global code:22 ]",
                     }));
}

TEST_F(VMDebuggerTest, StepIntoAnEndOfProcedureStopsAtTheCaller) {
  resumes = {rkStepInto, rkContinue};
  Run({7});
  // An end of procedure has no statement after it inside Twice, so the step leaves for the
  // caller's next line.
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "breakpoint at 7 [Twice:7 Global code:20 ]",
                         "step at 21 [Global code:21 ]",
                     }));
}

TEST_F(VMDebuggerTest, AStepThatRaisesStopsAtTheHandlerThatCatchesIt) {
  resumes = {rkStepOver, rkStepOver, rkContinue};
  Run({12});
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "breakpoint at 12 [Risky:12 Global code:22 ]",
                         "step at 14 [Risky:14 Global code:22 ]",
                         "step at 16 [Risky:16 Global code:22 ]",
                     }));
}

TEST_F(VMDebuggerTest, StepsThroughTryFinallyStopInTheFinallyPartAndWhereItReturns) {
  constexpr std::u16string_view script =
      u"var G;\n"       // 0
      u"begin\n"        // 1
      u"  try\n"        // 2
      u"    G := 1;\n"  // 3
      u"  finally\n"    // 4
      u"    G := 2;\n"  // 5
      u"  end;\n"       // 6
      u"  G := 3;\n"    // 7
      u"end;\n";        // 8
  resumes = {rkStepOver, rkStepOver, rkContinue};
  Run({3}, script);
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "breakpoint at 3 [Global code:3 ]",
                         "step at 5 [Global code:5 ]",
                         "step at 7 [Global code:7 ]",
                     }));
}

TEST_F(VMDebuggerTest, AbortRaisesAtTheStoppedStatementWhereAHandlerMayCatchIt) {
  resumes = {rkAbort};
  Run({12});
  // The abort raised inside Risky's try is caught by its except part. The global code then goes on
  // to G := 10.
  EXPECT_EQ(VarToInt32(host.VM->ReadVar(u"G")), 10) << "the except part ran, then the rest";

  testing::TScriptHost other{new TQOBPasLanguage()};
  other.VM->Initialize(WideString(kScript));
  ASSERT_TRUE(other.VM->SetBreakpoint(21));
  resumes = {rkAbort};
  try {
    other.VM->Open(&debugger);
    FAIL() << "the abort should leave the global code";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message().view()), "Script execution has been aborted.");
  }
}

TEST_F(VMDebuggerTest, IgnoreKeepsSteppingAsItWas) {
  // The step from 20 is still pending when the ignored stop at 5 passes.
  resumes = {rkStepOver, rkIgnore, rkContinue};
  Run({20, 5});
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "breakpoint at 20 [Global code:20 ]",
                         "breakpoint at 5 [Twice:5 Global code:20 ]",
                         "step at 21 [Global code:21 ]",
                     }));
}

// The variables of a frame as "name: type = value" lines, children indented.
void Flatten(const TQOBPasDebugVar& AVar, int ADepth, std::vector<std::string>& ALines) {
  // The indentation is two spaces per level of depth.
  ALines.push_back(std::string(2 * ADepth, ' ') + U8(AVar.Name.view()) + ": " +
                   U8(AVar.Type_.view()) + " = " + U8(AVar.Value.view()));
  if (!AVar.Children) return;
  // The callback never sets its bool, so every child is visited.
  AVar.Children->Enum(
      [&](const TQOBPasDebugVar& AChild, bool&) { Flatten(AChild, ADepth + 1, ALines); });
}

TEST_F(VMDebuggerTest, FramesShowTheirVariablesAndEvaluateInTheirOwnScope) {
  std::vector<std::string> locals, globals, evaluated;
  inspect = [&](TQOBPasStackFrames& AStack) {
    TQOBPasDebugVar vars;
    AStack.Items(0).GetVariables(vars);
    Flatten(vars, 0, locals);
    AStack.Items(1).GetVariables(vars);
    Flatten(vars, 0, globals);
    // T + N gives 2 + 1 = 3. The bare G resolves to the global from within Twice's frame. "1 +"
    // must fail, and only its "Error " prefix is checked.
    for (const char16_t* expr : {u"T + N", u"Zzz", u"G", u"1 +"}) {
      TQOBPasDebugVar result;
      AStack.Items(0).Eval(WideString(expr), result);
      evaluated.push_back(U8(result.Type_.view()) + " " + U8(result.Value.view()));
    }
    Variant value;
    // This overload returns a plain Variant and reports success as a bool.
    EXPECT_TRUE(AStack.Items(1).Eval(WideString(u"G * 3"), value));
    EXPECT_EQ(VarToInt32(value), 3);
    EXPECT_FALSE(AStack.Items(1).Eval(WideString(u"T"), value)) << "T is Twice's, not global";
  };
  Run({6});
  EXPECT_EQ(locals,
            (std::vector<std::string>{"Locals: object = {...}", "  N: Integer = 1",
                                      "  T: Integer = 2", "  Result: Unassigned = Unassigned"}));
  EXPECT_EQ(globals, (std::vector<std::string>{"Globals: object = {...}", "  G: Integer = 1",
                                               "  M: Unassigned = Unassigned"}));
  EXPECT_EQ(evaluated, (std::vector<std::string>{"Integer 3", "Error Undeclared identifier: 'Zzz'",
                                                 "Integer 1", evaluated[3]}));
  EXPECT_EQ(evaluated[3].rfind("Error ", 0), 0u) << evaluated[3];
}

TEST_F(VMDebuggerTest, ArraysShowOneLevelPerDimension) {
  std::vector<std::string> lines;
  inspect = [&](TQOBPasStackFrames& AStack) {
    TQOBPasDebugVar m;
    AStack.Items(0).Eval(WideString(u"M"), m);
    Flatten(m, 0, lines);
  };
  Run({25});
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "M: array of Variant = {...}",
                       "  [0]: array = {...}",
                       "    [1]: Variant = Unassigned",
                       "    [2]: Variant = Unassigned",
                       "  [1]: array = {...}",
                       "    [1]: Variant = Unassigned",
                       "    [2]: Variant = 'it''s'",
                   }));
}

}  // namespace
}  // namespace qob
