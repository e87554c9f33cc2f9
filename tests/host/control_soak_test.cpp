// Soak: several threads call into one script control while another aborts it, closes and
// reopens it and changes its published values. Every call must end in its result or in one
// of the errors a racing host may meet; nothing may crash, hang or leak. Runs for
// QOB_SOAK_SECONDS per language (default 2).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "support/host_object.h"
#include "support/script_host.h"

namespace qob {
namespace {

using testing::ScriptControl;
using testing::THostObject;

std::chrono::milliseconds SoakTime() {
  const char* text = std::getenv("QOB_SOAK_SECONDS");
  const double seconds = text ? std::atof(text) : 2.0;
  return std::chrono::milliseconds(static_cast<int64_t>((seconds > 0 ? seconds : 2.0) * 1000));
}

// What a call may raise while the control is aborted or closed under it, and the error of
// the procedure that always fails.
const std::set<std::string> kExpectedErrors = {
    "Invalid script control state",            // the gate is shut, or the control inactive
    "Script execution has been aborted.",      // aborted or closed while inside
    "Virtual machine should be active.",       // the module was aborted before the call began
    "Virtual machine should be initialized.",  // the same, met by Eval's compiling
    "Division by zero",                        // Fail's own error
};

struct SoakCase {
  const char* Name;
  TQOBScriptLanguage Language;
  std::u16string_view Source;
};

void PrintTo(const SoakCase& ACase, std::ostream* AOut) {
  *AOut << ACase.Name;
}

const SoakCase kCases[] = {
    {"Pascal", slPascal,
     u"function Add(A; B);\nbegin\n  Result := A + B;\nend;\n"
     u"function Greet(N);\nbegin\n  Result := Prefix + '!' + IntToStr(N);\nend;\n"
     u"function Sum(N);\nvar I, S;\nbegin\n  S := 0;\n  for I := 1 to N do S := S + I;\n"
     u"  Result := S;\nend;\n"
     u"function Fail(N);\nbegin\n  Result := N div 0;\nend;\n"
     u"function Echo(N);\nbegin\n  Result := Host.Echo(N);\nend;\n"},
    {"Vb", slNativeVb,
     u"Function Add(A, B)\n  Add = A + B\nEnd Function\n"
     u"Function Greet(N)\n  Greet = Prefix & \"!\" & N\nEnd Function\n"
     u"Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + I\n  Next\n"
     u"  Sum = S\nEnd Function\n"
     u"Function Fail(N)\n  Fail = N \\ 0\nEnd Function\n"
     u"Function Echo(N)\n  Echo = Host.Echo(N)\nEnd Function\n"},
};

// The prefixes the host publishes in turn; a greeting must start with one of them.
const std::vector<std::u16string> kPrefixes = {u"hello", u"good day", u"hi"};

// One call of the rotation, checked against what it must answer; an unexpected error or
// result is a failure, an expected error is counted.
class Caller {
 public:
  Caller(TQOBScriptControl& AControl, unsigned ASeed) : FControl(AControl), FRandom(ASeed) {}

  void Call() {
    const int n = static_cast<int>(FRandom() % 1000);
    const int kind = static_cast<int>(FRandom() % 6);
    try {
      Check(kind, n);
      ++Results;
    } catch (const Exception& e) {
      const std::string message = e.Message().ToUtf8();
      if (!kExpectedErrors.count(message))
        ADD_FAILURE() << "call " << kind << " raised " << message;
      else if (message == "Division by zero" && kind != 3)
        ADD_FAILURE() << "call " << kind << " failed as Fail does";
      ++Errors[message];
    }
  }

  int Results = 0;
  std::map<std::string, int> Errors;

 private:
  void Check(int AKind, int AN) {
    const Variant n(AN);
    switch (AKind) {
      case 0: {
        const Variant args[] = {n, Variant(1)};
        EXPECT_EQ(VarToInt32(FControl.RunProc(u"Add", args)), AN + 1);
        return;
      }
      case 1: {
        const Variant args[] = {n};
        const std::u16string greeting = VarToStr(FControl.RunProc(u"Greet", args)).str();
        const std::u16string tail = u"!" + WideString::FromUtf8(std::to_string(AN)).str();
        bool known = false;
        for (const std::u16string& prefix : kPrefixes) known |= greeting == prefix + tail;
        EXPECT_TRUE(known) << WideString(greeting).ToUtf8();
        return;
      }
      case 2: {
        const Variant args[] = {Variant(AN * 50)};
        const int64_t sum = int64_t{AN} * 50 * (int64_t{AN} * 50 + 1) / 2;
        EXPECT_EQ(VarToInt64(FControl.RunProc(u"Sum", args)), sum);
        return;
      }
      case 3: {
        const Variant args[] = {n};
        FControl.RunProc(u"Fail", args);
        ADD_FAILURE() << "Fail returned";
        return;
      }
      case 4: {
        const Variant args[] = {n};
        EXPECT_EQ(VarToInt32(FControl.RunProc(u"Echo", args)), AN);
        return;
      }
      default:
        EXPECT_EQ(
            VarToInt32(FControl.Eval(u"Add(" + WideString::FromUtf8(std::to_string(AN)) + u", 2)")),
            AN + 2);
        return;
    }
  }

  TQOBScriptControl& FControl;
  std::mt19937 FRandom;
};

class ControlSoakTest : public ::testing::TestWithParam<SoakCase> {};

TEST_P(ControlSoakTest, CallsRacingAbortCloseReopenAndValueChangesEndCleanly) {
  const SoakCase& c = GetParam();
  auto control = ScriptControl(c.Language, c.Source);
  control->SetExceptionSourceInfo(false);
  control->SetMaxMemory(16 << 20);
  auto host = THostObject::New();
  host->Member(u"Echo", [](uint16_t, DISPPARAMS* AParams, Variant* AResult) {
    if (AResult) *AResult = AParams->rgvarg[0].Deref();
    return S_OK;
  });
  control->AddObject(u"Host", Variant(static_cast<IDispatch*>(host.get())), false);
  control->AddOrSetValue(u"Prefix", Variant(WideString(kPrefixes[0])));
  control->Open(true);

  const auto until = std::chrono::steady_clock::now() + SoakTime();
  std::atomic<bool> stop{false};
  constexpr int kCallers = 3;
  std::vector<Caller> callers;
  for (int i = 0; i < kCallers; ++i) callers.emplace_back(*control, 1000u + i);
  std::vector<std::thread> threads;
  for (Caller& caller : callers)
    threads.emplace_back([&caller, &stop] {
      while (!stop) caller.Call();
    });

  // The host's side: one thread changes the control's life and values.
  std::mt19937 random(7);
  std::map<std::string, int> actions;
  while (std::chrono::steady_clock::now() < until) {
    switch (random() % 4) {
      case 0:
        control->Abort();
        ++actions["abort"];
        break;
      case 1:
        control->Close(false, false);
        control->Open(true);
        ++actions["reopen"];
        break;
      case 2:
        control->AddOrSetValue(u"Prefix", Variant(WideString(kPrefixes[random() % 3])));
        ++actions["value"];
        break;
      default: {
        Variant prefix;
        EXPECT_TRUE(control->TryReadValue(u"Prefix", prefix));
        ++actions["read"];
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  control->Close(false, true);

  int results = 0;
  std::map<std::string, int> errors;
  for (const Caller& caller : callers) {
    EXPECT_GT(caller.Results, 0) << "a caller never got through";
    results += caller.Results;
    for (const auto& [message, count] : caller.Errors) errors[message] += count;
  }
  EXPECT_GT(actions["reopen"], 0);
  EXPECT_GT(errors["Division by zero"], 0);
  std::string summary = std::to_string(results) + " results";
  for (const auto& [message, count] : errors)
    summary += "; " + std::to_string(count) + " " + message;
  for (const auto& [action, count] : actions)
    summary += "; " + std::to_string(count) + " " + action;
  std::cout << c.Name << ": " << summary << '\n';
}

INSTANTIATE_TEST_SUITE_P(Languages, ControlSoakTest, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace qob
