// The script debugger in synchronous mode (breaks processed on the script
// thread): breakpoints and their states, conditions, pass counts and
// actions, stepping across two scripts, frames and variables, moves and
// module deletion, and the family rule of attached controls.
#include "debugger/script_debugger.h"

#include <gtest/gtest.h>

#include <climits>

#include "debugger/debugger_fixture.h"
#include "debugger/variables.h"
#include "host/host_errors.h"
#include "ole/variant_convert.h"

namespace qob {
namespace {

using namespace testing;

class ScriptDebuggerTest : public testing::DebuggerFixture {
 protected:
  void SetUp() override {
    DebuggerFixture::SetUp();
    debugger.SetIsSynchBreaks(true);
  }
};

TEST_F(ScriptDebuggerTest, BreakpointsAreFoundByModuleAndLineAndNotifyChanges) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  int changes = 0;
  auto counter = [&](TObject*) { ++changes; };
  debugger.SetOnBreakpointsChanged(TNotifyEventSignature::Bind(counter));
  TQOBBreakpoint* bp = BreakAt(main, 3);
  EXPECT_EQ(BreakAt(main, 3), bp) << "the same place gives the same breakpoint";
  EXPECT_EQ(debugger.FindBreakpoint(main.DebugModule(), 3), bp);
  EXPECT_EQ(debugger.BreakpointCount(), 1);
  EXPECT_EQ(bp->State(), bsNonactive) << "no control is prepared";
  // Only a rise in the count is checked. The number of notifications that setting and deleting
  // fire is left open.
  const int before = changes;
  bp->Delete();
  EXPECT_EQ(debugger.FindBreakpoint(main.DebugModule(), 3), nullptr);
  EXPECT_GT(changes, before);
}

// Records which notifier heard of breakpoint changes, in order.
class TChangeNotifier final : public IQOBScriptDebuggerNotifier {
 public:
  // Keeps a reference to AHeard, so the vector must outlive the notifier. Each breakpoint change
  // appends AName, which lets a test read the order in which notifiers were called.
  TChangeNotifier(std::vector<std::string>& AHeard, std::string AName)
      : FHeard(AHeard), FName(std::move(AName)) {}
  // The other notifications do nothing; only breakpoint changes are recorded.
  void Breaked(TQOBScriptDebugger*) override {}
  void Resumed(TQOBScriptDebugger*) override {}
  void DebugNameChanged(TQOBScriptDebugger*, TQOBScriptControl*) override {}
  void LogMessage(TQOBScriptDebugger*, const WideString&, TQOBDebugMsgKind) override {}
  void BreakpointsChanged(TQOBScriptDebugger*) override { FHeard.push_back(FName); }

 private:
  // A reference shared by every notifier built on the same vector, so all of them write into one
  // ordered list.
  std::vector<std::string>& FHeard;
  std::string FName;
};

TEST_F(ScriptDebuggerTest, AServiceProvidersNotifiersHearTheDebuggerAfterItsOwn) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  std::vector<std::string> heard;
  TChangeNotifier own(heard, "own"), shared(heard, "shared");
  debugger.AddNotifier(&own);
  // A provider without an owner. Once the debugger's ServiceProvider property points at it, the
  // debugger is its only member.
  auto provider = std::make_unique<TQOBServiceProvider>(nullptr);
  provider->RegisterNotifier(&shared);
  debugger.SetServiceProvider(provider.get());
  EXPECT_EQ(provider->Members(), std::vector<TComponent*>{&debugger});

  // One BreakAt may notify more than once, so only the first two entries are checked: the
  // debugger's own notifier comes before the provider's.
  BreakAt(main, 3);
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0], "own");
  EXPECT_EQ(heard[1], "shared");

  // Clearing the property leaves the provider; freeing the provider clears it.
  debugger.SetServiceProvider(nullptr);
  EXPECT_TRUE(provider->Members().empty());
  heard.clear();
  BreakAt(main, 4);
  // Comparing with a vector of the same size filled with "own" checks that the provider's notifier
  // was no longer called, without fixing how many notifications there were.
  EXPECT_EQ(heard, std::vector<std::string>(heard.size(), "own"));
  debugger.SetServiceProvider(provider.get());
  // Freeing the provider while the debugger still refers to it must reset the debugger's property
  // to null.
  provider.reset();
  EXPECT_EQ(debugger.ServiceProvider(), nullptr);
  heard.clear();
  BreakAt(main, 5);
  EXPECT_EQ(heard, std::vector<std::string>(heard.size(), "own"));
  // Without this check, an empty list would pass the size-matching comparison above.
  EXPECT_FALSE(heard.empty());
  // own is a local whose address the debugger holds, so it is removed before the test returns.
  debugger.RemoveNotifier(&own);
}

TEST_F(ScriptDebuggerTest, ABreakpointOnALineWithoutCodeIsInvalidOncePrepared) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  TQOBBreakpoint* empty = BreakAt(main, 1);
  TQOBBreakpoint* code = BreakAt(main, 5);
  std::vector<TQOBBreakpoint*> invalid;
  auto recorder = [&](TObject*, TQOBBreakpoint* ABp) { invalid.push_back(ABp); };
  debugger.SetOnInvalidBreakpoint(TQOBInvalidBreakpointEvent::Bind(recorder));
  main.Prepare();
  EXPECT_EQ(empty->State(), bsInvalid);
  EXPECT_EQ(code->State(), bsValid);
  EXPECT_EQ(invalid, std::vector<TQOBBreakpoint*>{empty});
  // Set while prepared: reported at once.
  TQOBBreakpoint* comment = BreakAt(main, 0);
  EXPECT_EQ(comment->State(), bsInvalid);
  EXPECT_EQ(invalid.size(), 2u);
}

TEST_F(ScriptDebuggerTest, ConditionsStopWhenTrueOrWhenTheyCannotBeEvaluated) {
  struct TCase {
    const char16_t* Condition;
    std::vector<std::string> Breaks;
  };
  const TCase cases[] = {
      {u"I = 2", {"Main:5 breakpoint [Main:5 Global code]"}},
      {u"I > 5", {}},
      {u"I", {}},  // a number is not True
      {u"Undeclared = 1",
       {"Main:5 breakpoint [Main:5 Global code]", "Main:5 breakpoint [Main:5 Global code]",
        "Main:5 breakpoint [Main:5 Global code]"}},
  };
  // Each case starts clean: breaks and controls are cleared before the control is added again, and
  // breakpoints are cleared afterwards so none carry over into the next case.
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Condition));
    breaks.clear();
    controls.clear();
    TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
    BreakAt(main, 5)->SetCondition(WideString(c.Condition));
    main.Open(false);
    EXPECT_EQ(breaks, c.Breaks);
    debugger.ClearBreakpoints();
  }
}

TEST_F(ScriptDebuggerTest, APassCountStopsOnEveryNthPassAndLogsEveryPass) {
  TQOBScriptControl& main = AddControl(u"Main", kLongLoopSource);
  TQOBBreakpoint* bp = BreakAt(main, 5);
  bp->SetPassCount(3);
  std::vector<int32_t> counts;
  // inspect runs inside each break, so it sees the counter at 3 both times.
  inspect = [&] { counts.push_back(bp->CurrentPassCount()); };
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{"Main:5 breakpoint [Main:5 Global code]",
                                              "Main:5 breakpoint [Main:5 Global code]"}));
  EXPECT_EQ(counts, (std::vector<int32_t>{3, 3}));
  std::vector<std::string> expected;
  // Each pass is logged even when it does not stop, so the seventh pass logs "1 of 3" with no
  // break after it.
  for (int pass : {1, 2, 3, 1, 2, 3, 1})
    expected.push_back("Breakpoint at Main, line: 5. Pass " + std::to_string(pass) + " of 3");
  EXPECT_EQ(log, expected);
}

TEST_F(ScriptDebuggerTest, AnActionWithoutBreakLogsAndSwitchesGroups) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  TQOBScriptControl& main = AddControl(u"Main", kCallerSource);
  TQOBBreakpoint* logger = BreakAt(lib, 2);
  logger->Action().SetBreak(false);
  logger->Action().SetLogMessage(u"in Twice");
  logger->Action().SetEvalExpression(u"N * 10");
  logger->Action().SetLogStackFrames(kLogAllStackFrames);
  logger->Action().SetEnableGroup(u"later");
  logger->Action().SetDisableGroup(u"first");
  TQOBBreakpoint* first = BreakAt(main, 3);
  first->SetGroup(u"First");  // groups match ignoring case
  TQOBBreakpoint* later = BreakAt(main, 4);
  later->SetGroup(u"later");
  later->SetEnabled(false);
  lib.Open(false);
  // Lib is opened and then published in Main under the name Lib, which is how Main's call reaches
  // Lib's code.
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Breakpoint at Lib, line: 2",
                     "Breakpoint message: in Twice",
                     "Breakpoint expression N * 10: 40",
                     "Breakpoint Call Stack: log all stack frames",
                     "    Lib: Twice",
                     "    Main: Global code",
                     "Breakpoint at Main, line: 4",
                 }));
  EXPECT_FALSE(first->Enabled());
  EXPECT_TRUE(later->Enabled());
  EXPECT_EQ(breaks, std::vector<std::string>{"Main:4 breakpoint [Main:4 Global code]"});
}

TEST_F(ScriptDebuggerTest, StepIntoFollowsACallIntoAnotherScriptAndBack) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  TQOBScriptControl& main = AddControl(u"Main", kCallerSource);
  BreakAt(main, 2);
  // One resume kind is used per break. Step into from Main:2 enters Twice at Lib:2, two step overs
  // finish Twice and return to Main:3, and then the run continues.
  resumes = {rkStepInto, rkStepOver, rkStepOver, rkContinue};
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "Main:2 breakpoint [Main:2 Global code]",
                        "Lib:2 step [Lib:2 Twice, Main:2 Global code]",
                        "Lib:3 step [Lib:3 Twice, Main:2 Global code]",
                        "Main:3 step [Main:3 Global code]",
                    }));
  // R still ends as 9, so stepping does not change what the call returns.
  EXPECT_EQ(VarToInt32(main.ReadVar(u"R")), 9);
}

TEST_F(ScriptDebuggerTest, StepIntoFollowsAPascalCallIntoAVbFunctionAndBack) {
  TQOBScriptControl& lib = AddControl(u"Lib", kVbLibSource, slNativeVb);
  TQOBScriptControl& main = AddControl(u"Main", kCallerSource);
  BreakAt(main, 2);
  resumes = {rkStepInto, rkStepInto, rkStepInto, rkContinue};
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "Main:2 breakpoint [Main:2 Global code]",
                        "Lib:1 step [Lib:1 Twice, Main:2 Global code]",
                        "Lib:2 step [Lib:2 Twice, Main:2 Global code]",
                        "Main:3 step [Main:3 Global code]",
                    }));
  EXPECT_EQ(VarToInt32(main.ReadVar(u"R")), 9);
}

// Each step stops at the next statement that runs: the Catch clause after
// the failing one, then the Finally clause, then what follows the Try.
TEST_F(ScriptDebuggerTest, StepsThroughAVbTryStopInItsCatchAndFinallyClauses) {
  TQOBScriptControl& main = AddControl(u"Main",
                                       u"Dim R\n"         // 0
                                       u"Try\n"           // 1
                                       u"  R = 1 \\ 0\n"  // 2
                                       u"  R = 5\n"       // 3
                                       u"Catch\n"         // 4
                                       u"  R = 2\n"       // 5
                                       u"Finally\n"       // 6
                                       u"  R = R + 10\n"  // 7
                                       u"End Try\n"       // 8
                                       u"R = R + 100\n",  // 9
                                       slNativeVb);
  BreakAt(main, 2);
  resumes = {rkStepOver, rkStepOver, rkStepOver, rkContinue};
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{
                        "Main:2 breakpoint [Main:2 Global code]",
                        "Main:5 step [Main:5 Global code]",
                        "Main:7 step [Main:7 Global code]",
                        "Main:9 step [Main:9 Global code]",
                    }));
  EXPECT_EQ(VarToInt32(main.ReadVar(u"R")), 112);
}

TEST_F(ScriptDebuggerTest, StepOverDoesNotStopInsideTheCallee) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  TQOBScriptControl& main = AddControl(u"Main", kCallerSource);
  BreakAt(main, 2);
  // Stepping over the call on Main:2 runs all of Twice, which has no breakpoint, and the next stop
  // is Main:3.
  resumes = {rkStepOver, rkContinue};
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{"Main:2 breakpoint [Main:2 Global code]",
                                              "Main:3 step [Main:3 Global code]"}));
}

TEST_F(ScriptDebuggerTest, FramesGiveVariablesAndEvaluationsAndGoStaleAfterTheBreak) {
  TQOBScriptControl& lib = AddControl(u"Lib", kLibSource);
  TQOBScriptControl& main = AddControl(u"Main", kCallerSource);
  BreakAt(lib, 2);
  // Holds frame 0 past the end of the break, so that the calls below can be tried on a stale
  // frame.
  std::shared_ptr<TQOBStackFrame> kept;
  TQOBVariables vars;
  int changes = 0;
  vars.OnChange = [&](TQOBVariables*) { ++changes; };
  std::vector<std::string> seen;
  inspect = [&] {
    // Frame 0 is the innermost frame, Twice in Lib; frame 1 is Main's global code.
    kept = debugger.StackFrames(0);
    kept->GetVariables(vars);
    TQOBVariable* root = vars.Root();
    seen.push_back(U8(root->Name().view()) + " " + std::to_string(root->Count()));
    for (int32_t i = 0; i < root->Count(); ++i) {
      TQOBVariable* v = root->Items(i);
      seen.push_back(U8(v->Name().view()) + ": " + U8(v->Type_().view()) + " = " +
                     U8(v->Value().view()));
    }
    // IndexOfId maps an item's Id back to its position among the root's items.
    EXPECT_EQ(root->IndexOfId(root->Items(0)->Id()), 0);
    EXPECT_EQ(root->Items(0)->Count(), 0) << "a number has no children";
    // Evaluating into vars replaces its root with the result: N + 1 is 5, typed Integer.
    kept->Eval(u"N + 1", vars);
    seen.push_back(U8(vars.Root()->Type_().view()) + " " + U8(vars.Root()->Value().view()));
    // R in Main is still Unassigned here, because the call that sets it has not returned yet.
    seen.push_back(U8(debugger.StackFrames(1)->Eval(u"R").view()));
    TQOBVariables error;
    // A failed evaluation comes back as a root typed Error with the message as its value, not as
    // an exception.
    kept->Eval(u"Nope", error);
    seen.push_back(U8(error.Root()->Type_().view()) + " " + U8(error.Root()->Value().view()));
  };
  lib.Open(false);
  main.AddObject(u"Lib", lib.Script(), false);
  main.Open(false);
  EXPECT_EQ(seen, (std::vector<std::string>{"Locals 2", "N: Integer = 4",
                                            "Result: Unassigned = Unassigned", "Integer 5",
                                            "Unassigned", "Error Undeclared identifier: 'Nope'"}));
  // The error evaluation went into a separate TQOBVariables object, so it does not count towards
  // changes.
  EXPECT_EQ(changes, 2) << "one change per GetVariables or Eval";
  ASSERT_TRUE(kept);
  // Open has returned, so the break is over. Each use of the kept frame, asking for frames and
  // resuming must each throw the not-in-break error.
  for (const auto& use : std::vector<std::function<void()>>{
           [&] { kept->LongDescription(); }, [&] { kept->Eval(u"N"); },
           [&] { kept->GetVariables(vars); }, [&] { debugger.StackFrames(0); },
           [&] { debugger.ResumeFromBreak(rkContinue); }}) {
    try {
      use();
      ADD_FAILURE() << "a stale frame answered";
    } catch (const EQOBScriptControl& e) {
      EXPECT_EQ(U8(e.Message().view()), "Script debugger is not in Break.");
    }
  }
  EXPECT_EQ(debugger.StackFrameCount(), 0);
}

TEST_F(ScriptDebuggerTest, AHandlerThatDoesNotResumeEndsTheBreakCleanly) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  BreakAt(main, 5);
  int breaksSeen = 0;
  int resumed = 0;
  auto onBreak = [&](TObject*, TQOBScriptControl*, int32_t) { ++breaksSeen; };
  auto onResume = [&](TObject*) { ++resumed; };
  debugger.SetOnBreak(TQOBBreakEvent::Bind(onBreak));
  debugger.SetOnResume(TNotifyEventSignature::Bind(onResume));
  main.Open(false);
  EXPECT_EQ(breaksSeen, 3);
  EXPECT_EQ(resumed, 3);
  EXPECT_EQ(debugger.BreakKind(), bkNone);
  EXPECT_EQ(debugger.StackFrameCount(), 0);
}

TEST_F(ScriptDebuggerTest, AbortFromTheHandlerEndsTheScript) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  BreakAt(main, 5);
  // The first break answers with rkAbort, so Open throws and no second break is recorded.
  resumes = {rkAbort};
  try {
    main.Open(false);
    FAIL() << "the script should end";
  } catch (const Exception& e) {
    // rfind at position 0 checks only that the message starts with the abort text; more text may
    // follow it.
    EXPECT_EQ(U8(e.Message().view()).rfind("Script execution has been aborted.", 0), 0u);
  }
  EXPECT_EQ(breaks.size(), 1u);
}

TEST_F(ScriptDebuggerTest, MovingAdjacentBreakpointsKeepsBothAndDuplicatesAreRefused) {
  TQOBScriptControl& main = AddControl(u"Main", kStraightSource);
  TQOBBreakpoint* a = BreakAt(main, 2);
  TQOBBreakpoint* b = BreakAt(main, 3);
  main.Prepare();
  int changes = 0;
  auto counter = [&](TObject*) { ++changes; };
  debugger.SetOnBreakpointsChanged(TNotifyEventSignature::Bind(counter));
  TQOBBreakpoint* both[] = {a, b};
  const int32_t down[] = {3, 4};
  debugger.MoveBreakpoints(both, down);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(a->Line(), 3);
  EXPECT_EQ(b->Line(), 4);
  TQOBBreakpoint* one[] = {a};
  const int32_t onto[] = {4};
  try {
    debugger.MoveBreakpoints(one, onto);
    ADD_FAILURE() << "two breakpoints on one line";
  } catch (const EQOBScriptControl& e) {
    EXPECT_EQ(U8(e.Message().view()), "Duplicate breakpoint lines found.");
  }
  EXPECT_EQ(a->Line(), 3);
  EXPECT_THROW(debugger.MoveBreakpoints(both, std::span<const int32_t>(onto, 1)), EQOBScriptControl)
      << "fewer new lines than breakpoints";
  // The run stops at the moved lines, 3 and 4, not at the original 2 and 3.
  main.Open(false);
  EXPECT_EQ(breaks, (std::vector<std::string>{"Main:3 breakpoint [Main:3 Global code]",
                                              "Main:4 breakpoint [Main:4 Global code]"}));
}

TEST_F(ScriptDebuggerTest, DeletingAModuleFreesItsBreakpointsAndTheirPatches) {
  TQOBScriptControl& main = AddControl(u"Main", kStraightSource);
  BreakAt(main, 2);
  BreakAt(main, 3);
  main.Prepare();
  // After Prepare, the native machine holds one entry for each of the two breakpoints.
  TQOBVirtMachine* vm = main.NativeMachine();
  ASSERT_EQ(vm->Breakpoints().Count(), 2);
  // Deleting the module detaches it from the control and clears its debug name. It also frees both
  // breakpoints and their entries in the machine, so Open then runs without stopping.
  main.DebugModule()->Delete();
  EXPECT_EQ(main.DebugModule(), nullptr);
  EXPECT_EQ(main.DebugName().view(), u"");
  EXPECT_EQ(debugger.BreakpointCount(), 0);
  EXPECT_EQ(vm->Breakpoints().Count(), 0);
  main.Open(false);
  EXPECT_TRUE(breaks.empty());
}

TEST_F(ScriptDebuggerTest, ControlsOfBothFamiliesCannotShareADebugger) {
  TQOBScriptControl& main = AddControl(u"Main", kStraightSource);
  auto engine = testing::ScriptControl(slJScript, u"");
  try {
    // The debugger already serves Main, a Pascal control, so a JScript control is refused and is
    // left without a debugger.
    engine->SetDebugger(&debugger);
    ADD_FAILURE() << "a JScript control joined a Pascal debugger";
  } catch (const EQOBScriptControl& e) {
    EXPECT_EQ(U8(e.Message().view()),
              "Cannot connect ActiveX and Pascal scripts to single debugger.");
  }
  EXPECT_EQ(engine->Debugger(), nullptr);
  auto second = testing::ScriptControl(slPascal, u"");
  second->SetDebugger(&debugger);
  // Switching an attached Pascal control to VBScript would mix the two families on one debugger,
  // so the switch throws and the language stays Pascal.
  EXPECT_THROW(second->SetLanguage(slVBScript), EQOBScriptControl);
  EXPECT_EQ(second->Language(), slPascal);
  // Detaching second leaves Main attached.
  second->SetDebugger(nullptr);
  EXPECT_EQ(main.Debugger(), &debugger);
}

}  // namespace
}  // namespace qob
