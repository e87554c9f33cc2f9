// The fixture of the VB-like built-in tests: every built-in created as the
// language hands them over, called the way the interpreter calls them, and
// outcomes written as text ("Integer 3", "error EVariantError: ...") so that
// a table of cases shows what each case got.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/name_table.h"
#include "rtl/exceptions.h"
#include "support/builtin_calls.h"
#include "support/invariant_settings.h"
#include "support/source_text.h"
#include "support/variant_values.h"
#include "vb/vb_builtins.h"

namespace qob::vb_test {

// A call of a built-in with its arguments and the outcome expected as text.
struct Case {
  std::string Name;
  std::vector<Variant> Args;
  std::string Expected;
};

class VbBuiltinsTest : public testing::InvariantSettingsTest {
 protected:
  void SetUp() override {
    InvariantSettingsTest::SetUp();
    QOBVbEnumBuiltins(&testing::TCollectedGlobals::Add, &FGlobals);
  }

  TVbIntrinsic& Builtin(const std::string& AName) {
    return dynamic_cast<TVbIntrinsic&>(FGlobals.Find(WideString::FromUtf8(AName).view()));
  }

  // Calls a built-in as a VB call with parentheses whose result is used,
  // unless told otherwise.
  Variant Call(const std::string& AName, std::vector<Variant> AArgs,
               TQOBBracketType ABrackets = bkVbRound, bool AResultUsed = true,
               TQOBVMBase* AVM = nullptr) {
    return testing::CallIntrinsic(Builtin(AName), AArgs, ABrackets, AResultUsed, AVM);
  }

  // The result described as "Type value", or "error Class: message".
  std::string Outcome(const std::string& AName, std::vector<Variant> AArgs,
                      TQOBBracketType ABrackets = bkVbRound, bool AResultUsed = true) {
    try {
      return testing::Describe(Call(AName, std::move(AArgs), ABrackets, AResultUsed));
    } catch (const Exception& e) {
      return "error " + testing::U8(e.ClassName()) + ": " + testing::U8(e.Message().view());
    }
  }

  void CheckCases(const std::vector<Case>& ACases) {
    for (size_t i = 0; i < ACases.size(); ++i) {
      const Case& c = ACases[i];
      std::string args;
      for (const Variant& arg : c.Args) args += (args.empty() ? "" : ", ") + testing::Describe(arg);
      EXPECT_EQ(Outcome(c.Name, c.Args), c.Expected)
          << "case " << i << ": " << c.Name << "(" << args << ")";
    }
  }

  testing::TCollectedGlobals FGlobals;
};

// Errors as Outcome writes them.
inline const std::string kValueError = "error EVariantError: Invalid NULL variant operation";
inline const std::string kParamCountError = "error EQOBVMRuntime: Invalid argument count";

}  // namespace qob::vb_test
