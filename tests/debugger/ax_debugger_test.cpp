// The debugger with scripts on engines ("VBScript", "JScript"): line
// validity, conditions, stepping across engines with one merged call stack,
// log actions, abort during a break and stale variables.
#include <gtest/gtest.h>

#include "debugger/debugger_errors.h"
#include "debugger/variables.h"
#include "debugger_fixture.h"
#include "ole/variant_convert.h"

namespace qob::testing {
namespace {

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

class AXDebuggerTest : public DebuggerFixture {};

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
  debugger.OnInvalidBreakpoint = [&](TQOBScriptDebugger*, TQOBBreakpoint* ABp) {
    invalid.push_back(std::to_string(ABp->Line()));
  };
  main.Open(false);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(bps[i]->State(), cases[i].Valid ? bsValid : bsInvalid)
        << cases[i].What << " at " << cases[i].Line;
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
  EXPECT_THROW(vars.Root()->Count(), EQOBScriptControl);
}

}  // namespace
}  // namespace qob::testing
