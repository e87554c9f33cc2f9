// What is particular to the "JScript" engine: host objects seen from
// JavaScript, print and alert, names across letter case, and JavaScript
// objects handed to the host.
#include <gtest/gtest.h>

#include <vector>

#include "engines/test_host_object.h"
#include "host/script_control.h"
#include "rtl/dialogs.h"
#include "support/script_host.h"
#include "support/source_text.h"

namespace qob {
namespace {

using testing::U8;

// Records the messages scripts show.
class RecordingUI final : public IUserInterface {
 public:
  RecordingUI() { SetUserInterface(this); }
  ~RecordingUI() override { SetUserInterface(nullptr); }
  void ShowMessage(const WideString& text) override { Messages.push_back(text.ToUtf8()); }
  int MsgBox(const WideString& text, int, const WideString&) override {
    Messages.push_back(text.ToUtf8());
    return 1;
  }
  bool InputQuery(const WideString&, const WideString&, WideString&) override { return false; }
  void Beep() override {}
  std::vector<std::string> Messages;
};

class JScriptTest : public ::testing::Test {
 protected:
  // A script with the host object published as Host (and its members as globals when asked).
  std::unique_ptr<TQOBScriptControl> Open(std::u16string_view ASource, bool APubMembers = false) {
    auto control = testing::ScriptControl(slJScript, ASource);
    control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), APubMembers);
    control->Open(false);
    return control;
  }

  ComPtr<testing::TTestHostObject> host{new testing::TTestHostObject()};
};

TEST_F(JScriptTest, HostObjectsReadWriteAndCallThroughTheirDispatch) {
  auto control = Open(u"Host.Value = 'set by script';\n");
  EXPECT_EQ(U8(VarToStr(host->Value).view()), "set by script");
  EXPECT_EQ(VarToInt32(control->Eval(u"Host.Answer + 1")), 43);
  EXPECT_EQ(VarToInt32(control->Eval(u"Host.Add(40, 2)")), 42);
  // A method read without a call is a function that calls it later.
  EXPECT_EQ(VarToInt32(control->Eval(u"(function (f) { return f(1, 2); })(Host.Add)")), 3);
}

TEST_F(JScriptTest, GlobalMembersAreGlobalNames) {
  auto control = Open(u"function Read() { return Answer; }\nValue = 5;\n", true);
  EXPECT_EQ(VarToInt32(control->RunProc(u"Read")), 42);
  EXPECT_EQ(VarToInt32(host->Value), 5);
  // Names no item has stay undefined, as in any script.
  EXPECT_EQ(U8(VarToStr(control->Eval(u"typeof Nothing")).view()), "undefined");
}

TEST_F(JScriptTest, ObjectsAddedAfterOpenAreFoundByCodeLoadedBefore) {
  auto control = Open(
      u"function Kind() { return typeof Late; }\n"
      u"function Read() { return Late.Answer + Answer; }\n");
  EXPECT_EQ(U8(VarToStr(control->RunProc(u"Kind")).view()), "undefined");
  control->AddObject(u"Late", Variant(static_cast<IDispatch*>(host.get())), true);
  EXPECT_NE(U8(VarToStr(control->RunProc(u"Kind")).view()), "undefined");
  // The object by its name and its members as bare names.
  EXPECT_EQ(VarToInt32(control->RunProc(u"Read")), 84);
}

TEST_F(JScriptTest, HostFailuresBecomeScriptErrorsWithTheirLine) {
  struct Case {
    const char16_t* Source;
    const char* Message;
  };
  const Case cases[] = {
      {u"var a = 1;\nHost.Fail();\n", "host says no"},
      {u"var a = 1;\nHost.Add(1);\n", "Invalid number of parameters."},
      {u"var a = 1;\nHost.Add({}, 2);\n", "Type mismatch."},
      {u"var a = 1;\nHost.Missing = 3;\n", "Unknown name."},
  };
  for (const Case& c : cases) {
    auto control = testing::ScriptControl(slJScript, c.Source);
    control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), false);
    try {
      control->Open(false);
      ADD_FAILURE() << U8(c.Source);
    } catch (const EOleSysError& e) {
      const std::string message = U8(e.Message().view());
      EXPECT_EQ(message.rfind(c.Message, 0), 0u) << message;
      ASSERT_NE(e.SourceInfo(), nullptr) << message;
      EXPECT_EQ(e.SourceInfo()->Line, 1) << message;
    }
  }
  // A script that handles the error goes on.
  auto control =
      Open(u"var caught = '';\ntry { Host.Fail(); } catch (e) { caught = e.message; }\n");
  EXPECT_EQ(U8(VarToStr(control->ReadVar(u"caught")).view()), "host says no");
}

TEST_F(JScriptTest, AHostObjectIsOneJavaScriptObjectWhileTheHeapHoldsIt) {
  auto control = Open(
      u"var kept = null;\nfunction Keep(o) { kept = o; }\n"
      u"function IsKept(o) { return o === kept; }\nfunction Drop() { kept = null; }\n"
      u"function Same(a, b) { return a === b; }\n");
  EXPECT_TRUE(VarToBool(control->Eval(u"Host === Host")));
  bool destroyed = false;
  {
    ComPtr<testing::TTestHostObject> other(new testing::TTestHostObject());
    other->Destroyed = &destroyed;
    const Variant object[] = {Variant(static_cast<IDispatch*>(other.get()))};
    const Variant twice[] = {object[0], object[0]};
    EXPECT_TRUE(VarToBool(control->RunProc(u"Same", twice)));
    control->RunProc(u"Keep", object);
    EXPECT_TRUE(VarToBool(control->RunProc(u"IsKept", object)));
    const Variant host[] = {Variant(static_cast<IDispatch*>(this->host.get()))};
    EXPECT_FALSE(VarToBool(control->RunProc(u"IsKept", host)));
  }
  EXPECT_FALSE(destroyed);
  // Once the script lets go of its wrapper, the host object goes at once.
  control->RunProc(u"Drop");
  EXPECT_TRUE(destroyed);
  // Wrappers that only the collector frees (held in cycles) are made anew
  // once they are finalized, and stay one object meanwhile.
  EXPECT_EQ(VarToInt32(control->Eval(u"(function () { var same = 0;\n"
                                     u"  for (var i = 0; i < 300; i++) {\n"
                                     u"    var o = { h: Host }; o.self = o;\n"
                                     u"    if (o.h === Host) same++;\n"
                                     u"    o = null;\n"
                                     u"    if (i % 50 == 0) Duktape.gc();\n"
                                     u"  }\n"
                                     u"  return same; })()")),
            300);
}

TEST_F(JScriptTest, SyntaxErrorsHaveTheirColumnAndRunTimeErrorsColumnZero) {
  struct Case {
    const char16_t* Source;
    int32_t Line;     // 0-based
    int32_t LinePos;  // 1-based, in UTF-16 code units
  };
  const Case cases[] = {
      {u"var a = 1;\nvar b = (;\n", 1, 10},
      {u"var a = 1;\r\n  b = );\r\n", 1, 7},
      // Characters beyond ASCII count as their UTF-16 code units.
      {u"var s = '\u00e4\u20ac\U0001D11E'; var b = (;\n", 0, 26},
      // Duktape maps run-time errors to lines only.
      {u"var a = 1;\n  null.x;\n", 1, 1},
  };
  for (const Case& c : cases) {
    auto control = testing::ScriptControl(slJScript, c.Source);
    try {
      control->Open(false);
      ADD_FAILURE() << U8(c.Source);
    } catch (const EOleSysError& e) {
      const std::string message = U8(e.Message().view());
      ASSERT_NE(e.SourceInfo(), nullptr) << message;
      EXPECT_EQ(e.SourceInfo()->Line, c.Line) << message;
      EXPECT_EQ(e.SourceInfo()->LinePos, c.LinePos) << message;
    }
  }
}

TEST_F(JScriptTest, PrintAndAlertGoThroughTheUserInterfaceHook) {
  RecordingUI ui;
  Open(u"print('a', 1, true);\nprint();\nalert('box');\n");
  EXPECT_EQ(ui.Messages, (std::vector<std::string>{"a 1 true", "", "box"}));
}

TEST_F(JScriptTest, NamesFromCaseInsensitiveCallersMatchExactlyFirst) {
  auto control = Open(
      u"function Calc(x) { return 1; }\nfunction calc(x) { return 2; }\n"
      u"function Twice(x) { return x * 2; }\n");
  const Variant args[] = {Variant(4)};
  EXPECT_EQ(VarToInt32(control->RunProc(u"calc", args)), 2);
  EXPECT_EQ(VarToInt32(control->RunProc(u"TWICE", args)), 8);
  // Two spellings that differ in case alone: the caller's must be exact.
  EXPECT_THROW(control->RunProc(u"CALC", args), EOleSysError);
}

TEST_F(JScriptTest, JavaScriptObjectsReachTheHostAsDispatchObjects) {
  auto control = Open(
      u"function Make() { return { n: 2, twice: function (x) { return x * this.n; } }; }\n"
      u"function Use(o) { return o.twice(5); }\n");
  Variant made = control->RunProc(u"Make");
  ASSERT_EQ(made.VType, varDispatch);
  const Variant three[] = {Variant(3)};
  EXPECT_EQ(VarToInt32(DispatchInvoke(made.VDispatch, u"twice", DISPATCH_METHOD, three)), 6);
  // Back in the script it is the same object again.
  const Variant args[] = {made};
  EXPECT_EQ(VarToInt32(control->RunProc(u"Use", args)), 10);
}

TEST_F(JScriptTest, ObjectsHandedOutAnswerAnErrorOnceTheEngineIsClosed) {
  auto control = Open(u"function Make() { return { n: 2 }; }\n");
  Variant made = control->RunProc(u"Make");
  control->Close(false, false);
  EXPECT_THROW(DispatchGetProperty(made.VDispatch, u"n"), EOleSysError);
}

TEST_F(JScriptTest, ScriptsPublishedInEachOtherLetGoOfEverythingOnClose) {
  bool destroyed = false;
  host->Destroyed = &destroyed;
  const char16_t* source = u"var kept = [];\nfunction Keep(o) { kept.push(o); }\n";
  auto a = testing::ScriptControl(slJScript, source);
  auto b = testing::ScriptControl(slJScript, source);
  a->Prepare();
  b->Prepare();
  a->AddObject(u"Other", b->Script(), false);
  b->AddObject(u"Other", a->Script(), false);
  a->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), false);
  a->Open(false);
  b->Open(false);
  // Each heap holds the other's code object and the host object.
  a->ExecuteStatement(u"Keep(Other); Keep(Host); Other.Keep(Host)");
  b->ExecuteStatement(u"Keep(Other)");
  EXPECT_TRUE(VarToBool(a->Eval(u"Other === Other && kept[0] === Other")));
  a->Close(true, true);
  b->Close(true, true);
  host.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace qob
