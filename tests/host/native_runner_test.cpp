#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/host_errors.h"
#include "host/named_values_holder.h"
#include "host/script_control.h"
#include "host/source_info.h"
#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"
#include "vm/vm_runtime_error.h"

namespace qob {
namespace {

using testing::ScriptControl;

// The message of what ACall raises.
template <class F>
std::u16string ErrorOf(F&& ACall) {
  try {
    ACall();
  } catch (const Exception& e) {
    return e.Message().str();
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

TEST(NativeRunnerTest, ScriptsReadAndWriteNamedValuesInPlace) {
  auto control = ScriptControl(slPascal,
                               u"procedure Bump;\n"
                               u"begin\n  Counter := Counter + Step;\nend;\n"
                               u"function Late;\n"
                               u"begin\n  Result := Added * 2;\nend;\n"
                               u"begin\n  Counter := 5;\nend;\n");
  control->AddOrSetValue(u"Counter", Variant(1));
  control->AddOrSetValue(u"Step", Variant(10));
  control->Open(true);
  Variant value;
  ASSERT_TRUE(control->TryReadValue(u"counter", value));
  EXPECT_EQ(VarToInt32(value), 5);

  control->AddOrSetValue(u"Step", Variant(100));  // the script sees the host's change
  control->RunProc(u"Bump");
  ASSERT_TRUE(control->TryReadValue(u"COUNTER", value));
  EXPECT_EQ(VarToInt32(value), 105);

  control->AddOrSetValue(u"Added", Variant(21));  // published after preparation
  EXPECT_EQ(VarToInt32(control->RunProc(u"Late")), 42);
}

TEST(NativeRunnerTest, ObjectsAddedAfterOpenServeLaterCalls) {
  auto callee = ScriptControl(slPascal, u"function Twice(X);\nbegin\n  Result := X * 2;\nend;\n");
  callee->Open(true);
  auto caller =
      ScriptControl(slPascal, u"function Run(X);\nbegin\n  Result := Helper.Twice(X) + 1;\nend;\n");
  caller->Open(true);
  const Variant three[] = {Variant(3)};
  EXPECT_TRUE(ErrorOf([&] {
                caller->RunProc(u"Run", three);
              }).starts_with(u"Undeclared identifier: 'Helper'"));
  caller->AddObject(u"Helper", callee->Script(), false);
  EXPECT_EQ(VarToInt32(caller->RunProc(u"Run", three)), 7);
}

// Each script's code object is published into the other; calls go both ways.
TEST(NativeRunnerTest, TwoScriptsCallEachOtherThroughTheirCodeObjects) {
  auto a =
      ScriptControl(slPascal,
                    u"var Calls = 0;\n"
                    u"function Main(N);\nbegin\n  Result := ScriptB.Calc(N) + 1;\nend;\n"
                    u"function F(X);\nbegin\n  Calls := Calls + 1;\n  Result := X * 10;\nend;\n");
  auto b =
      ScriptControl(slPascal, u"function Calc(N);\nbegin\n  Result := ScriptA.F(N) + N;\nend;\n");
  a->Prepare();
  b->Prepare();
  a->AddObject(u"ScriptB", b->Script(), false);
  b->AddObject(u"ScriptA", a->Script(), false);
  a->Open(true);
  b->Open(true);
  const Variant four[] = {Variant(4)};
  EXPECT_EQ(VarToInt32(a->RunProc(u"Main", four)), 45);
  EXPECT_EQ(VarToInt32(a->ReadVar(u"Calls")), 1);
  // The code object stays the same from preparation on.
  EXPECT_EQ(a->Script().VDispatch, a->CodeObject().get());
}

// With ExceptionSourceInfo the message names the script once, at the place
// where the error happened, however many activations it passes; without it
// the message is the error's own.
TEST(NativeRunnerTest, ErrorMessagesCarryTheSourceSuffixOnce) {
  const char16_t* source =
      u"procedure Inner;\nbegin\n  X := 1 div Zero;\nend;\n"
      u"procedure Outer;\nbegin\n  Inner;\nend;\n";
  std::u16string messages[2];
  for (bool withInfo : {false, true}) {
    auto control = ScriptControl(slPascal, source);
    control->SetExceptionSourceInfo(withInfo);
    control->AddOrSetValue(u"Zero", Variant(0));
    control->Open(true);
    messages[withInfo] = ErrorOf([&] { control->RunProc(u"Outer"); });
  }
  EXPECT_FALSE(HasSourceInfo(messages[0])) << WideString(messages[0]).ToUtf8();
  EXPECT_TRUE(messages[1].starts_with(messages[0] + u"\r\nSource: $"));
  // Line 2 is Inner's division, not Outer's call on line 6.
  EXPECT_NE(messages[1].find(u" [line: 2, pos: "), std::u16string::npos)
      << WideString(messages[1]).ToUtf8();
  EXPECT_EQ(messages[1].find(u"Source:"), messages[1].rfind(u"Source:"));

  // Compile errors alike; the control stays inactive without a runner.
  for (bool withInfo : {false, true}) {
    auto control = ScriptControl(slPascal, u"begin\n  X := ;\nend;\n");
    control->SetExceptionSourceInfo(withInfo);
    const std::u16string message = ErrorOf([&] { control->Open(true); });
    EXPECT_EQ(HasSourceInfo(message), withInfo) << WideString(message).ToUtf8();
    EXPECT_EQ(control->State(), ssInactive);
  }
}

// Beside the suffix the exception records the place and the bare message,
// and whether the place is in the module or in the text run on its own, with
// the script call stack where the error was raised.
TEST(NativeRunnerTest, DescribedErrorsRecordTheirPlace) {
  const char16_t* source =
      u"function Inner;\nbegin\n  Result := 1 div Zero;\nend;\n"
      u"procedure Outer;\nbegin\n  Inner;\nend;\n";
  auto control = ScriptControl(slPascal, source);
  control->AddOrSetValue(u"Zero", Variant(0));
  control->Open(true);
  const struct {
    const char* what;
    std::function<void()> call;
    bool inDynamicCode;
    int32_t line;
    int32_t linePos;
    std::u16string message;
    // The call stack, innermost first: "LINE ROUTINE", dynamic code as "dynamic LINE".
    std::vector<std::string> stack;
  } cases[] = {
      {"a procedure",
       [&] { control->RunProc(u"Outer"); },
       false,
       2,
       22,
       u"Division by zero",
       {"2 Inner", "6 Outer"}},
      {"a function called by an expression",
       [&] { control->Eval(u"1 + Inner"); },
       false,
       2,
       22,
       u"Division by zero",
       {"2 Inner", "dynamic 0"}},
      {"an expression",
       [&] { control->Eval(u"1 +\n 2 div Zero"); },
       true,
       1,
       11,
       u"Division by zero",
       {"dynamic 1"}},
      {"an expression that does not compile",
       [&] { control->Eval(u"1 +"); },
       true,
       0,
       4,
       u"Invalid token: 'end of file'.",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
      const TExceptionSourceInfo* info = e.SourceInfo();
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->Source, control.get());
      EXPECT_EQ(info->InDynamicCode, c.inDynamicCode);
      EXPECT_EQ(info->Line, c.line);
      EXPECT_EQ(info->LinePos, c.linePos);
      EXPECT_EQ(WideString(info->Message).ToUtf8(), WideString(c.message).ToUtf8());
      EXPECT_EQ(e.Message(),
                AddSourceInfo(info->Message, control->SourceLabel(), c.line, c.linePos));
      std::vector<std::string> stack;
      for (const TExceptionStackFrame& frame : info->CallStack) {
        EXPECT_EQ(frame.Source, control.get());
        stack.push_back(frame.InDynamicCode
                            ? "dynamic " + std::to_string(frame.Line)
                            : std::to_string(frame.Line) + " " + frame.Routine.ToUtf8());
      }
      EXPECT_EQ(stack, c.stack);
    }
  }

  // Without source information nothing is recorded; a new message drops the place.
  control->Close(false, true);
  control->SetExceptionSourceInfo(false);
  control->Open(true);
  try {
    control->RunProc(u"Outer");
  } catch (Exception& e) {
    EXPECT_EQ(e.SourceInfo(), nullptr);
    TExceptionSourceInfo place;
    place.Source = control.get();
    place.Line = 2;
    place.LinePos = 22;
    place.Message = e.Message();
    e.SetSourceInfo(place);
    e.SetMessage(u"changed");
    EXPECT_EQ(e.SourceInfo(), nullptr);
  }
}

// A host object that calls Ratio of another script's code object through
// IDispatch::Invoke, handing the caller's exception record on as it is.
class TRelay final : public DispatchObject {
 public:
  explicit TRelay(ComPtr<IDispatch> ATarget) : FTarget(std::move(ATarget)) {}
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID* ids) override {
    ids[0] = 1;  // Call
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excepInfo, uint32_t* argErr) override {
    const char16_t* names[] = {u"Ratio"};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT found = FTarget->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (Failed(found)) return found;
    return FTarget->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, params, result, excepInfo, argErr);
  }

 private:
  ComPtr<IDispatch> FTarget;
};

// "CONTROL:LINE ROUTINE" for each frame an error recorded, innermost first.
std::vector<std::string> RecordedStack(const Exception& E,
                                       const std::vector<const TQOBScriptControl*>& AControls) {
  std::vector<std::string> stack;
  if (!E.SourceInfo()) return stack;
  for (const TExceptionStackFrame& frame : E.SourceInfo()->CallStack) {
    const auto found = std::find(AControls.begin(), AControls.end(), frame.Source);
    stack.push_back(std::to_string(found - AControls.begin()) + ":" + std::to_string(frame.Line) +
                    " " + frame.Routine.ToUtf8());
  }
  return stack;
}

// An error that leaves a script through its code object's IDispatch side
// (a caller that is not another script's machine) keeps where it was raised
// and the call stack through every script, for the script that called the
// host object and for a host that calls the code object itself.
TEST(NativeRunnerTest, AnErrorThroughACodeObjectsInvokeKeepsItsPlaceAndCallStack) {
  auto callee = ScriptControl(slNativeVb,
                              u"Function Ratio(A, B)\n"  // 0
                              u"  Ratio = A \\ B\n"      // 1
                              u"End Function\n");        // 2
  callee->Open(true);
  auto caller = ScriptControl(slPascal,
                              u"procedure Outer(A; B);\n"  // 0
                              u"begin\n"                   // 1
                              u"  Relay.Call(A, B);\n"     // 2
                              u"end;\n");                  // 3
  caller->AddObject(u"Relay", Variant(ComPtr<IDispatch>(new TRelay(callee->CodeObject())).get()),
                    false);
  caller->Open(true);
  const std::vector<const TQOBScriptControl*> controls{callee.get(), caller.get()};

  // A type error the script raises is its own too, not the caller's mismatch.
  const struct {
    Variant a;
    const char* message;
  } cases[] = {{Variant(1), "Division by zero"},
               {Variant(u"x"), "Could not convert variant of type (String) into type (Double)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      const Variant args[] = {c.a, Variant(0)};
      caller->RunProc(u"Outer", args);
      ADD_FAILURE() << "nothing raised";
    } catch (const Exception& e) {
      ASSERT_NE(e.SourceInfo(), nullptr) << e.Message().ToUtf8();
      EXPECT_EQ(e.SourceInfo()->Source, callee.get());
      EXPECT_EQ(e.SourceInfo()->Line, 1);
      EXPECT_EQ(e.SourceInfo()->Message.ToUtf8(), c.message);
      EXPECT_EQ(RecordedStack(e, controls), (std::vector<std::string>{"0:1 Ratio", "1:2 Outer"}));
    }
  }

  try {
    const Variant args[] = {Variant(1), Variant(0)};
    DispatchInvoke(callee->CodeObject().get(), u"Ratio", DISPATCH_METHOD, args);
    ADD_FAILURE() << "nothing raised";
  } catch (const EOleException& e) {
    ASSERT_NE(e.SourceInfo(), nullptr) << e.Message().ToUtf8();
    EXPECT_EQ(e.SourceInfo()->Line, 1);
    EXPECT_EQ(RecordedStack(e, controls), std::vector<std::string>{"0:1 Ratio"});
  }
}

TEST(NativeRunnerTest, ExpressionsAndStatementsRunInTheScriptsScope) {
  auto control = ScriptControl(slPascal,
                               u"var Count = 1;\n"
                               u"function Twice(X);\nbegin\n  Result := X * 2;\nend;\n");
  control->AddOrSetValue(u"Base", Variant(100));
  control->Prepare();
  std::unique_ptr<TObject> expression = control->PrepareExpr(u"Twice(Count) + Base");
  control->Open(true);
  EXPECT_EQ(VarToInt32(control->Eval(expression.get())), 102);
  control->ExecuteStatement(u"Count := Count + 4");
  EXPECT_EQ(VarToInt32(control->Eval(expression.get())), 110);

  std::unique_ptr<TObject> statement = control->PrepareStmt(u"Base := Base + Count");
  control->ExecuteStatement(statement.get());
  control->ExecuteStatement(statement.get());
  Variant base;
  ASSERT_TRUE(control->TryReadValue(u"Base", base));
  EXPECT_EQ(VarToInt32(base), 110);
  EXPECT_EQ(VarToInt32(control->ReadVar(u"Count")), 5);

  // Errors in the text point into the text itself.
  const std::u16string message = ErrorOf([&] { control->Eval(u"1 +"); });
  EXPECT_NE(message.find(u"[line: 0, pos: "), std::u16string::npos) << WideString(message).ToUtf8();
  control->Close(false, true);
  EXPECT_THROW(control->Eval(expression.get()), EQOBScriptControl);
}

TEST(NativeRunnerTest, RuntimeErrorInGlobalCodeFollowsCloseOnRuntimeError) {
  for (bool closeOnError : {true, false}) {
    auto control = ScriptControl(slPascal, u"begin\n  Missing;\nend;\n");
    control->SetExceptionSourceInfo(false);
    EXPECT_EQ(ErrorOf([&] { control->Open(closeOnError); }), u"Undeclared identifier: 'Missing'");
    EXPECT_EQ(control->State(), closeOnError ? ssInactive : ssActive);
  }
}

// One script hands its named values holder to another and then closes: the
// other must get an error when it uses the holder, not freed memory.
TEST(NativeRunnerTest, AHolderKeptByAnotherScriptOutlivesItsControlSafely) {
  auto keeper = ScriptControl(slPascal,
                              u"var Kept;\n"
                              u"function ReadIt;\nbegin\n  Result := Kept.Counter;\nend;\n");
  keeper->Open(true);
  auto owner = ScriptControl(
      slPascal, u"procedure Leak;\nbegin\n  Keeper.Kept := QOBVALHLDR_AC3E_247A909A71EC;\nend;\n");
  owner->AddOrSetValue(u"Counter", Variant(u"secret"));
  owner->AddObject(u"Keeper", keeper->Script(), false);
  owner->Open(true);
  owner->RunProc(u"Leak");
  EXPECT_EQ(VarToStr(keeper->RunProc(u"ReadIt")).view(), u"secret");

  owner.reset();
  const std::u16string message = ErrorOf([&] { keeper->RunProc(u"ReadIt"); });
  EXPECT_NE(message.find(HResultText(DISP_E_MEMBERNOTFOUND).view()), std::u16string::npos)
      << WideString(message).ToUtf8();
}

}  // namespace
}  // namespace qob
