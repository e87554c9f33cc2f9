// The fixture of the VB-like built-in tests: every built-in created as the
// language hands them over, called the way the interpreter calls them, and
// outcomes written as text ("Integer 3", "error EVariantError: ...") so that
// a table of cases shows what each case got.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/name_table.h"
#include "rtl/exceptions.h"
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
    QOBVbEnumBuiltins(
        [](void* AData, std::unique_ptr<TQOBGlobalObject> AObject) {
          auto& self = *static_cast<VbBuiltinsTest*>(AData);
          self.FOrder.push_back(testing::U8(AObject->StrName().view()));
          self.FObjects[AObject->FName] = std::move(AObject);
        },
        this);
  }

  TVbIntrinsic& Builtin(const std::string& AName) {
    const auto found = FObjects.find(QOBNameId(WideString::FromUtf8(AName).view()));
    if (found == FObjects.end()) throw std::runtime_error("no built-in named " + AName);
    return dynamic_cast<TVbIntrinsic&>(*found->second);
  }

  // Calls a built-in as a VB call with parentheses whose result is used,
  // unless told otherwise.
  Variant Call(const std::string& AName, std::vector<Variant> AArgs,
               TQOBBracketType ABrackets = bkVbRound, bool AResultUsed = true,
               TQOBVMBase* AVM = nullptr) {
    TQOBCall call;
    call.FBracketType = ABrackets;
    call.FArgCount = static_cast<int32_t>(AArgs.size());
    call.FResMask = AResultUsed ? ~0u : 0u;
    Variant result;
    Builtin(AName).Execute(AVM, &call, AArgs.data(), result);
    return result;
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

  std::map<TQOBNameId, std::unique_ptr<TQOBGlobalObject>> FObjects;
  std::vector<std::string> FOrder;
};

// Errors as Outcome writes them.
inline const std::string kValueError = "error EVariantError: Invalid NULL variant operation";
inline const std::string kParamCountError = "error EQOBVMRuntime: Invalid argument count";

}  // namespace qob::vb_test
