// The VB-like language's built-in table, the call-form checks every built-in
// shares, and the dialogs.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/dialogs.h"
#include "vb/vb_builtins_test_support.h"

namespace qob {
namespace {

using namespace testing;
using vb_test::Case;
using vb_test::VbBuiltinsTest;

// The first 47 names in the table are the constants in this order. Each is a bokConstant whose
// bracket-less call yields the Integer paired with it by position. After them come the routines in
// a fixed order.
TEST_F(VbBuiltinsTest, ConstantsComeFirstThenTheRoutinesInTheirFixedOrder) {
  const std::vector<std::string> constants = {"vbEmpty",
                                              "vbNull",
                                              "vbSmallInt",
                                              "LongWord",
                                              "ShortInt",
                                              "Int64",
                                              "UInt64",
                                              "vbInteger",
                                              "vbSingle",
                                              "vbDouble",
                                              "vbCurrency",
                                              "vbDate",
                                              "vbString",
                                              "vbObject",
                                              "vbError",
                                              "vbBoolean",
                                              "vbVariant",
                                              "vbDataObject",
                                              "vbByte",
                                              "vbArray",
                                              "vbUseSystemDayOfWeek",
                                              "vbSunday",
                                              "vbMonday",
                                              "vbTuesday",
                                              "vbWednesday",
                                              "vbThursday",
                                              "vbFriday",
                                              "vbSaturday",
                                              "vbBinaryCompare",
                                              "vbTextCompare",
                                              "vbOKOnly",
                                              "vbOKCancel",
                                              "vbAbortRetryIgnore",
                                              "vbYesNoCancel",
                                              "vbYesNo",
                                              "vbRetryCancel",
                                              "vbCritical",
                                              "vbQuestion",
                                              "vbExclamation",
                                              "vbInformation",
                                              "vbOK",
                                              "vbCancel",
                                              "vbAbort",
                                              "vbRetry",
                                              "vbIgnore",
                                              "vbYes",
                                              "vbNo"};
  const std::vector<int32_t> values = {0,  1,  2,  19,   16, 20, 21, 3,  4, 5, 6, 7, 8, 9, 10, 11,
                                       12, 13, 17, 8192, 0,  1,  2,  3,  4, 5, 6, 7, 0, 1, 0,  1,
                                       2,  3,  4,  5,    16, 32, 48, 64, 1, 2, 3, 4, 5, 6, 7};
  // The two size checks keep the name and value lists paired.
  ASSERT_EQ(constants.size(), 47u);
  ASSERT_EQ(values.size(), constants.size());
  // An assertion rather than an expectation, so the loop never reads past the table.
  ASSERT_GE(FGlobals.Order.size(), constants.size());
  for (size_t i = 0; i < constants.size(); ++i) {
    SCOPED_TRACE(constants[i]);
    EXPECT_EQ(FGlobals.Order[i], constants[i]);
    EXPECT_EQ(Builtin(FGlobals.Order[i]).Kind(), bokConstant);
    EXPECT_TRUE(Same(Call(FGlobals.Order[i], {}, bkNon), Int(values[i])));
  }
  // Everything after the 47 constants is compared as a whole, so a routine added, dropped or moved
  // shows in one diff.
  const std::vector<std::string> routines(FGlobals.Order.begin() + 47, FGlobals.Order.end());
  const std::vector<std::string> expected = {
      "Abs",        "Atn",       "Cos",       "Sin",         "Tan",          "Sqr",
      "Exp",        "CBool",     "CByte",     "CCur",        "CDate",        "CDbl",
      "CInt",       "CLng",      "CSng",      "CStr",        "Chr",          "Int",
      "Fix",        "Log",       "Round",     "Sgn",         "Oct",          "Hex",
      "VarType",    "TypeName",  "IsArray",   "IsDate",      "IsEmpty",      "IsNull",
      "IsNumeric",  "IsObject",  "Array",     "LBound",      "UBound",       "Now",
      "Date",       "Time",      "Year",      "Month",       "Day",          "Hour",
      "Minute",     "Second",    "Weekday",   "WeekdayName", "MonthName",    "DateSerial",
      "TimeSerial", "DateValue", "TimeValue", "DateAdd",     "Timer",        "RGB",
      "Join",       "Filter",    "Rnd",       "Randomize",   "CreateObject", "GetObject",
      "Asc",        "UCase",     "LCase",     "Len",         "LTrim",        "RTrim",
      "Trim",       "Space",     "String",    "StrReverse",  "StrComp",      "Left",
      "Mid",        "Right",     "Split",     "Replace",     "InStr",        "InStrRev",
      "InputBox",   "MsgBox",    "GetRef"};
  EXPECT_EQ(routines, expected);
}

// The call form decides before anything runs: the other language's brackets
// never call, procedures give no value, constants take no brackets.
TEST_F(VbBuiltinsTest, CallFormAndArgumentCountAreCheckedFirst) {
  // Each case gives a built-in, its argument count, its brackets, and whether the caller uses the
  // result.
  struct FormCase {
    std::string Name;
    int ArgCount;
    TQOBBracketType Brackets;
    bool ResultUsed;
    std::string Outcome;  // "runs" or the error message
  };
  const std::string mismatch = "Invalid type cast or type mismatch";
  const std::string count = "Invalid argument count";
  // In these cases bkRound and bkBlock raise a mismatch, as does using the result of Randomize. A
  // bracket-less constant ignores its argument, but with bkVbRound the same constant raises.
  // MsgBox refuses 0 and 4 arguments, and InputBox refuses 0 and 4.
  const FormCase cases[] = {
      {"vbString", 0, bkNon, true, "runs"},
      {"vbString", 1, bkNon, true, "runs"},  // a bracket-less constant takes anything
      {"vbString", 1, bkVbRound, true, mismatch},
      {"vbString", 0, bkRound, true, mismatch},
      {"MsgBox", 1, bkRound, false, mismatch},
      {"MsgBox", 1, bkBlock, true, mismatch},
      {"MsgBox", 1, bkNon, false, "runs"},
      {"MsgBox", 1, bkVbRound, true, "runs"},
      {"MsgBox", 0, bkVbRound, true, count},
      {"MsgBox", 4, bkNon, false, count},
      {"Randomize", 0, bkNon, false, "runs"},
      {"Randomize", 0, bkVbRound, false, "runs"},
      {"Randomize", 1, bkNon, false, count},
      {"Randomize", 0, bkNon, true, mismatch},
      {"Randomize", 0, bkRound, false, mismatch},
      {"Len", 1, bkNon, true, "runs"},
      {"Len", 1, bkNon, false, "runs"},  // a function's result may go unused
      {"Len", 2, bkVbRound, true, count},
      {"Len", 0, bkNon, true, count},
      {"Len", 1, bkRound, true, mismatch},
      {"Now", 0, bkNon, true, "runs"},
      {"Now", 0, bkVbRound, true, "runs"},
      {"InputBox", 0, bkVbRound, true, count},
      {"InputBox", 4, bkVbRound, true, count},
  };
  ::testing::internal::CaptureStdout();
  // Runs inside a stdout capture, so output from MsgBox cases that run stays out of the test log.
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.Name + " with " + std::to_string(c.ArgCount) + " arguments, brackets " +
                 std::to_string(c.Brackets) + (c.ResultUsed ? ", result used" : ""));
    // Every argument is Int(1); only the form and count differ between cases.
    std::vector<Variant> args(static_cast<size_t>(c.ArgCount), Int(1));
    const std::string outcome = Outcome(c.Name, args, c.Brackets, c.ResultUsed);
    // Errors are compared by message alone. The text after the first ": " drops "error" and the
    // exception class, so one expected string serves whatever class raises it.
    EXPECT_EQ(outcome.starts_with("error") ? outcome.substr(outcome.find(": ") + 2) : "runs",
              c.Outcome);
  }
  ::testing::internal::GetCapturedStdout();
}

// Answers message boxes with a chosen button and input boxes with a chosen
// line or a cancel, and records what the dialogs were asked to show.
class ScriptedUserInterface : public IUserInterface {
 public:
  void ShowMessage(const WideString&) override {}
  // Records text, flags and caption joined by bars, then returns the scripted button.
  int MsgBox(const WideString& text, int flags, const WideString& caption) override {
    Shown.push_back(U8(text.view()) + "|" + std::to_string(flags) + "|" + U8(caption.view()));
    return Answer;
  }
  bool InputQuery(const WideString& caption, const WideString& prompt, WideString& value) override {
    // Records the default value passed in before overwriting it, so a test can see which default
    // the box received.
    Shown.push_back(U8(prompt.view()) + "|" + U8(caption.view()) + "|" + U8(value.view()));
    // On cancel the value is left untouched, and false tells the caller nothing was entered.
    if (Cancel) return false;
    value = Entry;
    return true;
  }
  void Beep() override {}

  // Button MsgBox reports as pressed; tests set it per case.
  int Answer = 1;
  bool Cancel = false;
  WideString Entry;
  // One entry per dialog, in call order; tests clear it or read its first or last entry.
  std::vector<std::string> Shown;
};

class VbDialogsTest : public VbBuiltinsTest {
 protected:
  void SetUp() override {
    VbBuiltinsTest::SetUp();
    // Installed after the base setup and removed in TearDown before the base teardown, so the
    // runtime is not left pointing at FUi once the fixture is gone.
    SetUserInterface(&FUi);
  }
  void TearDown() override {
    SetUserInterface(nullptr);
    VbBuiltinsTest::TearDown();
  }
  ScriptedUserInterface FUi;
};

// Buttons and 7 picks the set (6 and 7 fall back to OK), (Buttons >> 4) and 7
// the icon: information 64, error 16, question 32, warning 48.
TEST_F(VbDialogsTest, MsgBoxAsksForTheButtonSetAndIconAndAnswersThePressedButton) {
  // Arguments of the call, the button the scripted interface presses, the line it should record,
  // and the expected outcome.
  struct DialogCase {
    std::vector<Variant> Args;
    int Answer;
    std::string Shown;
    std::string Result;
  };
  // No flags shows as 64: OK with information. 0x50 is 80, whose (80 >> 4) & 7 = 5 also counts as
  // information. Flags 1 give 65, OK and Cancel with information, and the number 12 shows as the
  // text "12". Answers 0 and 10 both give 0. Text flags raise before any dialog, leaving Shown
  // empty.
  const DialogCase cases[] = {
      {{Str(u"hi")}, 1, "hi|64|", "Integer 1"},
      {{Str(u"sure?"), Int(36), Str(u"Title")}, 7, "sure?|36|Title", "Integer 7"},
      {{Str(u"x"), Int(4 + 32)}, 6, "x|36|", "Integer 6"},
      {{Str(u"x"), Int(2 + 16)}, 3, "x|18|", "Integer 3"},
      {{Str(u"x"), Int(5 + 48)}, 4, "x|53|", "Integer 4"},
      {{Str(u"x"), Int(6)}, 1, "x|64|", "Integer 1"},
      {{Str(u"x"), Int(7 + 64)}, 1, "x|64|", "Integer 1"},
      {{Str(u"x"), Int(0x50)}, 1, "x|64|", "Integer 1"},  // icon kind 5: information
      {{Int(12), Int(1)}, 2, "12|65|", "Integer 2"},
      {{Str(u"x")}, 0, "x|64|", "Integer 0"},   // closed without a button
      {{Str(u"x")}, 10, "x|64|", "Integer 0"},  // a button VB has no answer for
      {{Str(u"x"), Str(u"zz")},
       1,
       "",
       "error EVariantTypeCastError: Could not convert variant of type (String) into type "
       "(Integer)"},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.Shown);
    // Cleared per case, so the front entry belongs to this case and an error case can be seen to
    // show nothing.
    FUi.Shown.clear();
    FUi.Answer = c.Answer;
    EXPECT_EQ(Outcome("MsgBox", c.Args), c.Result);
    EXPECT_EQ(FUi.Shown.empty() ? "" : FUi.Shown.front(), c.Shown);
  }
}

// The second call passes no title or default, so both show empty. A cancel gives Empty, not an
// empty String, which tells it apart from confirming an empty entry.
TEST_F(VbDialogsTest, InputBoxGivesTheEntryOrTheEmptyValueOnCancel) {
  FUi.Entry = u"typed";
  EXPECT_EQ(Outcome("InputBox", {Str(u"Name?"), Str(u"Title"), Str(u"guess")}), "String \"typed\"");
  EXPECT_EQ(FUi.Shown.back(), "Name?|Title|guess");
  FUi.Entry = u"";
  EXPECT_EQ(Outcome("InputBox", {Str(u"Name?")}), "String \"\"");
  EXPECT_EQ(FUi.Shown.back(), "Name?||");
  FUi.Cancel = true;
  EXPECT_EQ(Outcome("InputBox", {Str(u"Name?"), Str(u"T"), Str(u"guess")}), "Empty");
}

// The console hook answers with the first button of the set and reads stdin;
// at the end of the input the box counts as cancelled.
TEST_F(VbBuiltinsTest, TheConsoleDialogsAnswerTheFirstButtonAndCancelAtEndOfInput) {
  // Without the fixture's interface, the dialogs go to the console hook.
  SetUserInterface(nullptr);
  std::istringstream input("line\n");
  // stdin holds one line, so the first InputBox reads it and the second meets the end of input.
  std::streambuf* oldIn = std::cin.rdbuf(input.rdbuf());
  ::testing::internal::CaptureStdout();
  // Flags 4 is the Yes/No set and 5 Retry/Cancel, so their first buttons answer 6 and 4.
  const std::string yesNo = Outcome("MsgBox", {Str(u"q"), Int(4)});
  const std::string retry = Outcome("MsgBox", {Str(u"q"), Int(5)});
  const std::string first = Outcome("InputBox", {Str(u"p")});
  const std::string second = Outcome("InputBox", {Str(u"p"), Str(u""), Str(u"d")});
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // cin gets its own buffer back before input is destroyed at the end of the test. clear() resets
  // the end-of-file state the second InputBox left on it.
  std::cin.rdbuf(oldIn);
  std::cin.clear();
  EXPECT_EQ(yesNo, "Integer 6");
  EXPECT_EQ(retry, "Integer 4");
  EXPECT_EQ(first, "String \"line\"");
  EXPECT_EQ(second, "Empty");
  // Each box prints its text or prompt on its own line; the second InputBox's default "d" does not
  // appear.
  EXPECT_EQ(printed, "q\nq\np\np\n");
}

}  // namespace
}  // namespace qob
