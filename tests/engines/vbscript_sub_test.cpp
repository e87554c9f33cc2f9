// A Sub of a "VBScript" script called through the script's dispatch, by the
// host or by a JavaScript script: it runs and answers Empty, as a script
// engine does for a procedure without result.
#include <gtest/gtest.h>

#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"

namespace qob {
namespace {

constexpr std::u16string_view kSubs =
    u"Dim Count\n"
    u"Count = 0\n"
    u"Sub Bump\n  Count = Count + 1\nEnd Sub\n"
    u"Sub Add(N)\n  Count = Count + N\nEnd Sub\n"
    u"Function Twice(N)\n  Twice = N * 2\nEnd Function\n";

TEST(VBScriptSubTest, HostCallsOfSubsRunThemAndAnswerEmpty) {
  auto control = testing::ScriptControl(slVBScript, kSubs);
  control->Open(false);
  EXPECT_EQ(control->RunProc(u"Bump").VType, varEmpty);
  const Variant five[] = {Variant(5)};
  EXPECT_EQ(control->RunProc(u"Add", five).VType, varEmpty);
  EXPECT_EQ(VarToInt32(control->ReadVar(u"Count")), 6);
  EXPECT_EQ(VarToInt32(control->RunProc(u"Twice", five)), 10);
}

TEST(VBScriptSubTest, JavaScriptCallsASubAsAFunctionWithoutResult) {
  auto vbs = testing::ScriptControl(slVBScript, kSubs);
  auto js = testing::ScriptControl(
      slJScript, u"function Main() { var r = Lib.Bump(); Lib.Add(2); return typeof r; }\n");
  vbs->Prepare();
  js->Prepare();
  js->AddObject(u"Lib", vbs->Script(), false);
  vbs->Open(false);
  js->Open(false);
  EXPECT_EQ(VarToStr(js->RunProc(u"Main")).view(), u"undefined");
  EXPECT_EQ(VarToInt32(vbs->ReadVar(u"Count")), 3);
}

}  // namespace
}  // namespace qob
