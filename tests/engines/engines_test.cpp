// Both engines behind the script control: the same cases in JavaScript and
// in the VB-like language, and scripts of one engine calling the other.
#include <gtest/gtest.h>

#include <vector>

#include "engines/test_host_object.h"
#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "rtl/format.h"
#include "support/script_host.h"
#include "support/source_text.h"
#include "vm/vm_limits.h"

namespace qob {
namespace {

using testing::U8;

// One language's sources for the shared engine tests; PrintTo and the instance names use Name.
struct EngineCase {
  const char* Name;
  TQOBScriptLanguage Language;
  const char16_t* Source;       // defines Twice(X), Counter and reads the value Limit
  const char16_t* SyntaxError;  // fails to compile on its second line (0-based line 1)
  const char16_t* AssignLimit;  // a statement that sets Limit to 7
};

// clang-format off
const EngineCase kEngines[] = {
    {"JScript", slJScript,
     u"var Counter = 3;\n"
     u"function Twice(x) { return x * 2; }\n"
     u"function Boom() { throw new Error('boom'); }\n"
     u"function Sum() {\n"
     u"  var s = 0;\n"
     u"  for (var i = 0; i < arguments.length; i++) s += arguments[i];\n"
     u"  return s;\n"
     u"}\n"
     u"function ReadLimit() { return Limit; }\n"
     u"function ReadAnswer() { return Answer; }\n",
     u"var a = 1;\nvar b = (;\n", u"Limit = 7"},
    {"VBScript", slVBScript,
     u"Dim Counter\n"
     u"Counter = 3\n"
     u"Function Twice(x)\n  Twice = x * 2\nEnd Function\n"
     u"Function Boom()\n  Boom = 1 / 0\nEnd Function\n"
     u"Function ReadLimit()\n  ReadLimit = Limit\nEnd Function\n"
     u"Function ReadAnswer()\n  ReadAnswer = Answer\nEnd Function\n",
     u"Dim a\na = (\n", u"Limit = 7"},
};
// clang-format on

void PrintTo(const EngineCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class EngineTest : public ::testing::TestWithParam<EngineCase> {
 protected:
  // Builds a control for the parameter's language and opens it; the caller owns the returned
  // control.
  std::unique_ptr<TQOBScriptControl> Open(const char16_t* ASource) {
    auto control = testing::ScriptControl(GetParam().Language, ASource);
    control->Open(false);
    return control;
  }
};

TEST_P(EngineTest, RunsProceduresReadsAndWritesVariables) {
  auto control = Open(GetParam().Source);
  const Variant args[] = {Variant(21)};
  // Twice(21) is 42. Counter starts at 3, and after 8 is written, Twice(Counter) evaluates to 16,
  // which shows the write reached the script.
  EXPECT_EQ(VarToInt32(control->RunProc(u"Twice", args)), 42);
  EXPECT_EQ(VarToInt32(control->ReadVar(u"Counter")), 3);
  control->WriteVar(u"Counter", Variant(8));
  EXPECT_EQ(VarToInt32(control->ReadVar(u"Counter")), 8);
  EXPECT_EQ(VarToInt32(control->Eval(u"Twice(Counter)")), 16);
}

TEST_P(EngineTest, ReadingAnUnknownNameRaisesTheFailedLookup) {
  auto control = Open(GetParam().Source);
  try {
    control->ReadVar(u"NoSuchName");
    ADD_FAILURE() << "read an unknown name";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), DISP_E_UNKNOWNNAME);
  }
}

// 65 arguments are refused before the call with E_INVALIDARG and "Too many parameters.", whatever
// the procedure accepts. 64 are passed on.
TEST_P(EngineTest, PassesSixtyFourArgumentsAndRefusesSixtyFive) {
  auto control = Open(GetParam().Source);
  std::vector<Variant> args(65, Variant(1));
  try {
    control->RunProc(u"Twice", args);
    ADD_FAILURE() << "65 arguments passed";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(U8(e.Message().view()), "Too many parameters.");
    EXPECT_EQ(e.ErrorCode(), E_INVALIDARG);
  }
  args.resize(64);
  if (GetParam().Language == slJScript) {
    // Sum adds all 64 ones through arguments, giving 64.
    EXPECT_EQ(VarToInt32(control->RunProc(u"Sum", args)), 64);
  } else {
    // The procedure takes one: the 64 reach it and it refuses them itself.
    EXPECT_THROW(control->RunProc(u"Twice", args), EOleSysError);
  }
}

TEST_P(EngineTest, SyntaxErrorsCarryThePlaceOnlyWithSourceInfo) {
  for (bool sourceInfo : {true, false}) {
    auto control = testing::ScriptControl(GetParam().Language, GetParam().SyntaxError);
    control->SetExceptionSourceInfo(sourceInfo);
    try {
      control->Prepare();
      ADD_FAILURE() << "a syntax error compiled";
    } catch (const EOleSysError& e) {
      const std::string message = U8(e.Message().view());
      EXPECT_EQ(message.find("[line: 1, pos: ") != std::string::npos, sourceInfo) << message;
      if (sourceInfo) {
        ASSERT_NE(e.SourceInfo(), nullptr);
        EXPECT_EQ(e.SourceInfo()->Line, 1);
        EXPECT_EQ(e.SourceInfo()->Source, control.get());
      }
    }
    // A failed Prepare, with or without source info, leaves the control inactive.
    EXPECT_EQ(control->State(), ssInactive);
  }
}

TEST_P(EngineTest, RuntimeErrorsReachTheCallerWithTheirLine) {
  auto control = Open(GetParam().Source);
  try {
    control->RunProc(u"Boom");
    ADD_FAILURE() << "Boom returned";
  } catch (const EOleSysError& e) {
    ASSERT_NE(e.SourceInfo(), nullptr) << U8(e.Message().view());
    EXPECT_EQ(e.SourceInfo()->Line, GetParam().Language == slJScript ? 2 : 6);
  }
  // The error is not left behind for the next call.
  const Variant args[] = {Variant(1)};
  EXPECT_EQ(VarToInt32(control->RunProc(u"Twice", args)), 2);
}

TEST_P(EngineTest, NamedValuesWorkBothWaysIncludingOneAddedAfterPrepare) {
  auto control = testing::ScriptControl(GetParam().Language, GetParam().Source);
  control->Prepare();
  // Limit is added between Prepare and Open. ReadLimit then sees 5, and the script's own
  // assignment of 7 can be read back with TryReadValue.
  control->AddOrSetValue(u"Limit", Variant(5));
  control->Open(false);
  EXPECT_EQ(VarToInt32(control->RunProc(u"ReadLimit")), 5);
  control->ExecuteStatement(GetParam().AssignLimit);
  Variant value;
  ASSERT_TRUE(control->TryReadValue(u"Limit", value));
  EXPECT_EQ(VarToInt32(value), 7);
}

TEST_P(EngineTest, ValuesAddedAfterOpenAreFoundByCodeLoadedBefore) {
  auto control = Open(GetParam().Source);
  // Here Limit is added only after Open, yet the already loaded ReadLimit still resolves it.
  control->AddOrSetValue(u"Limit", Variant(5));
  EXPECT_EQ(VarToInt32(control->RunProc(u"ReadLimit")), 5);
  control->ExecuteStatement(GetParam().AssignLimit);
  Variant value;
  ASSERT_TRUE(control->TryReadValue(u"Limit", value));
  EXPECT_EQ(VarToInt32(value), 7);
  // The script's own globals keep their own values.
  const Variant args[] = {Variant(2)};
  EXPECT_EQ(VarToInt32(control->RunProc(u"Twice", args)), 4);
  EXPECT_EQ(VarToInt32(control->ReadVar(u"Counter")), 3);
}

TEST_P(EngineTest, MembersOfAGlobalMembersObjectAreBareNames) {
  ComPtr<testing::TTestHostObject> host(new testing::TTestHostObject());
  auto control = testing::ScriptControl(GetParam().Language, GetParam().Source);
  // The last argument makes Host's members global, so ReadAnswer reads Answer as a bare name and
  // the test host object answers 42.
  control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), true);
  control->Open(false);
  EXPECT_EQ(VarToInt32(control->RunProc(u"ReadAnswer")), 42);
}

TEST_P(EngineTest, CodeObjectAnswersAnErrorAfterClose) {
  auto control = Open(GetParam().Source);
  // The code object is kept past Close. Afterwards both GetIDsOfNames and Invoke return
  // E_UNEXPECTED instead of reaching the closed script.
  ComPtr<IDispatch> code = control->CodeObject();
  control->Close(false, false);
  const char16_t* names[] = {u"Twice"};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(code->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_UNEXPECTED);
  DISPPARAMS none;
  Variant result;
  EXPECT_EQ(code->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            E_UNEXPECTED);
}

// The control's limits hold in every engine, with the machine's messages.
struct LimitCase {
  const char* Name;
  TQOBScriptLanguage Language;
  const char16_t* Source;  // Run exceeds the limit
  // Applied with SetMaxCallDepth; the recursion cases use 500 and the memory cases use the
  // default.
  int32_t MaxCallDepth;
  // Applied with SetMaxMemory; the memory cases pass 4 << 20, which is 4194304.
  int64_t MaxMemory;
  // The expected start of the error message; it is compared as a prefix.
  const char* Message;
};

// clang-format off
const LimitCase kLimits[] = {
    {"JScriptRecursion", slJScript,
     u"function Down(n) { return n + Down(n + 1); }\nfunction Run() { return Down(0); }\n",
     500, 0, "Stack overflow"},
    {"VBScriptRecursion", slVBScript,
     u"Function Down(n)\n  Down = n + Down(n + 1)\nEnd Function\n"
     u"Function Run()\n  Run = Down(0)\nEnd Function\n",
     500, 0, "Stack overflow"},
    {"JScriptMemory", slJScript,
     u"function Run() { var s = 'x'; for (;;) s += s; }\n",
     kDefaultMaxCallDepth, 4 << 20, "Out of memory"},
    {"JScriptHugeBuffer", slJScript,
     u"function Run() { return new Uint8Array(100000000).length; }\n",
     kDefaultMaxCallDepth, 4 << 20, "Out of memory"},
    {"VBScriptMemory", slVBScript,
     u"Function Run()\n  Dim s\n  s = \"x\"\n  Do\n    s = s & s\n  Loop\nEnd Function\n",
     kDefaultMaxCallDepth, 4 << 20, "Out of memory"},
};
// clang-format on

void PrintTo(const LimitCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class EngineLimitTest : public ::testing::TestWithParam<LimitCase> {};

// The limit is hit twice on one control. This shows the first failure leaves the control usable
// and the limit still enforced.
TEST_P(EngineLimitTest, ExceedingALimitRaisesTheMachinesErrorAndTheScriptGoesOn) {
  auto control = testing::ScriptControl(GetParam().Language, GetParam().Source);
  control->SetMaxCallDepth(GetParam().MaxCallDepth);
  control->SetMaxMemory(GetParam().MaxMemory);
  control->Open(false);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      control->RunProc(u"Run");
      ADD_FAILURE() << "the limit was not enforced";
    } catch (const EOleSysError& e) {
      const std::string message = U8(e.Message().view());
      EXPECT_EQ(message.rfind(GetParam().Message, 0), 0u) << message;
    }
  }
}

// Each instance is named by its Name field.
INSTANTIATE_TEST_SUITE_P(Engines, EngineLimitTest, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EngineLimits, JavaScriptNestsUpToTheControlsCallDepth) {
  auto control = testing::ScriptControl(
      slJScript, u"function Depth(n) { return n == 0 ? 0 : 1 + Depth(n - 1); }\n");
  // Depth(n) nests n calls. Under a limit of 20000, 15000 fits and 25000 throws.
  control->SetMaxCallDepth(20000);
  control->Open(false);
  // Deeper than Duktape's own default limit of 10000 calls.
  EXPECT_EQ(VarToInt32(control->Eval(u"Depth(15000)")), 15000);
  EXPECT_THROW(control->Eval(u"Depth(25000)"), EOleSysError);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineTest, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(EngineNames, AMissingEngineIsNamedInTheError) {
  // None of these languages has an engine available. Prepare fails with REGDB_E_CLASSNOTREG and a
  // message that names the engine through EngineNameOf.
  for (TQOBScriptLanguage language : {slPerl, slRexx, slTCL, slPython, slLua}) {
    auto control = testing::ScriptControl(language, u"x");
    try {
      control->Prepare();
      ADD_FAILURE() << "an engine that does not exist prepared";
    } catch (const EOleSysError& e) {
      EXPECT_EQ(e.Message(), Format(u"Can't create script engine '%s'", {EngineNameOf(language)}));
      EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    }
  }
}

// ScriptA calls ScriptB through the code object published in it, as the demo does.
struct CrossCase {
  const char* Name;
  TQOBScriptLanguage LanguageA, LanguageB;
  // Both entry points are named procedures that A's tests run with RunProc.
  const char16_t* SourceA;  // Main calls ScriptB.Calc(20); Fail calls ScriptB.Bad()
  const char16_t* SourceB;  // Calc(x) = x + 1; Bad raises on 0-based line BLine
  const char* BMessage;
  // For JScript this is the throw line, 1; for VBScript it is the 1 / 0 line, 4.
  int BLine;
};

const CrossCase kCross[] = {
    {"VBScriptCallsJScript", slVBScript, slJScript,
     u"Function Main()\n  Main = ScriptB.Calc(20)\nEnd Function\nFunction Fail()\n  Fail = "
     u"ScriptB.Bad()\nEnd Function\n",
     u"function Calc(x) { return x + 1; }\nfunction Bad() { throw new Error('bad in B'); }\n",
     "Error: bad in B", 1},
    {"JScriptCallsVBScript", slJScript, slVBScript,
     u"function Main() { return ScriptB.Calc(20); }\nfunction Fail() { return ScriptB.Bad(); }\n",
     u"Function Calc(x)\n  Calc = x + 1\nEnd Function\nFunction Bad()\n  Bad = 1 / 0\nEnd "
     u"Function\n",
     "Floating point division by zero", 4},
    {"PascalCallsJScript", slPascal, slJScript,
     u"function Main;\nbegin\n  Result := ScriptB.Calc(20);\nend;\nfunction Fail;\nbegin\n  "
     u"Result := ScriptB.Bad();\nend;\n",
     u"function Calc(x) { return x + 1; }\nfunction Bad() { throw new Error('bad in B'); }\n",
     "Error: bad in B", 1},
};

void PrintTo(const CrossCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

class CrossEngineTest : public ::testing::TestWithParam<CrossCase> {};

TEST_P(CrossEngineTest, CallsAndErrorsCrossThePublishedCodeObject) {
  auto a = testing::ScriptControl(GetParam().LanguageA, GetParam().SourceA);
  auto b = testing::ScriptControl(GetParam().LanguageB, GetParam().SourceB);
  a->Prepare();
  b->Prepare();
  // Each script publishes the other's script object before either is opened; B is opened first,
  // then A.
  a->AddObject(u"ScriptB", b->Script(), false);
  b->AddObject(u"ScriptA", a->Script(), false);
  b->Open(false);
  a->Open(false);
  // Main returns Calc(20), which is 20 + 1 = 21.
  EXPECT_EQ(VarToInt32(a->RunProc(u"Main")), 21);
  try {
    a->RunProc(u"Fail");
    ADD_FAILURE() << "the error in ScriptB was lost";
  } catch (const Exception& e) {
    const std::string message = U8(e.Message().view());
    EXPECT_EQ(message.rfind(GetParam().BMessage, 0), 0u) << message;
    // The place is ScriptB's, in the message and, through an engine, for the host.
    const std::string place = "[line: " + std::to_string(GetParam().BLine) + ", pos: ";
    // The place given in the message is B's line, even though A made the call.
    EXPECT_NE(message.find(place), std::string::npos) << message;
    // SourceInfo is checked only when A runs on an ActiveX engine, and then it must name B, the
    // control where the error arose.
    if (LangKindOf(GetParam().LanguageA) == slkActiveX) {
      ASSERT_NE(e.SourceInfo(), nullptr) << message;
      EXPECT_EQ(e.SourceInfo()->Source, b.get()) << message;
    }
  }
  // Both controls are closed in the test, while each still publishes the other.
  a->Close(false, false);
  b->Close(false, false);
}

INSTANTIATE_TEST_SUITE_P(Engines, CrossEngineTest, ::testing::ValuesIn(kCross),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace qob
