// ByRef arguments of the VB-like language written as members: a property is
// written back, a member that has nothing to assign (a method's result, a
// read-only value, another script's procedure) takes nothing back, and a
// setter's own error still reaches the script.
#include <gtest/gtest.h>

#include <string>

#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"
#include "support/source_text.h"
#include "vb/vb_language.h"

namespace qob {
namespace {

using testing::TScriptHost;
using testing::U8;

// Value (a property), Twice(x) (a method), Fixed (read-only) and Strict (a
// property whose setter refuses everything).
class THostObject final : public DispatchObject {
 public:
  HRESULT GetIDsOfNames(REFIID, const char16_t** ANames, uint32_t, LCID, DISPID* AIds) override {
    const std::u16string_view name(ANames[0]);
    for (DISPID id = 0; id < 4; ++id)
      if (name == kNames[id]) {
        AIds[0] = id + 1;
        return S_OK;
      }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID AId, REFIID, LCID, uint16_t AFlags, DISPPARAMS* AParams, Variant* AResult,
                 EXCEPINFO* AInfo, uint32_t*) override {
    const bool put = (AFlags & DISPATCH_PROPERTYPUT) != 0;
    switch (AId) {
      case 1:
        if (put)
          Value = AParams->rgvarg[0].Deref();
        else if (AResult)
          *AResult = Value;
        return S_OK;
      case 2:
        if (put) return DISP_E_MEMBERNOTFOUND;
        if (AResult) *AResult = Variant(2 * AParams->rgvarg[0].Deref().VInteger);
        return S_OK;
      case 3:
        if (put) return DISP_E_MEMBERNOTFOUND;
        if (AResult) *AResult = Variant(int32_t{7});
        return S_OK;
      case 4:
        if (!put) {
          if (AResult) *AResult = Variant(int32_t{0});
          return S_OK;
        }
        *AInfo = EXCEPINFO();
        AInfo->bstrDescription = WideString(u"Strict refuses");
        AInfo->scode = E_FAIL;
        return DISP_E_EXCEPTION;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  Variant Value = Variant(int32_t{1});

 private:
  static constexpr std::u16string_view kNames[] = {u"Value", u"Twice", u"Fixed", u"Strict"};
};

class VbWriteBackTest : public ::testing::Test {
 protected:
  // Runs ASource with the object published as Host; answers the script's
  // global R, or the message of the error that ended it.
  std::string Run(std::u16string_view ASource) {
    TScriptHost script(new TQOBVbLanguage());
    const std::u16string prelude = u"Dim R\r\nSub SetTo(X, V)\r\n  X = V\r\nEnd Sub\r\n";
    try {
      script.Start(WideString(prelude + std::u16string(ASource)),
                   [&] { script.VM->AddExternObject(FHost.get(), WideString(u"Host"), false); });
      return U8(VarToStr(script.VM->Eval(WideString(u"R"))));
    } catch (const Exception& e) {
      return "error: " + U8(e.Message());
    }
  }

  ComPtr<THostObject> FHost{new THostObject()};
};

TEST_F(VbWriteBackTest, APropertyIsWrittenBack) {
  EXPECT_EQ(Run(u"SetTo Host.Value, 5: R = Host.Value"), "5");
}

TEST_F(VbWriteBackTest, AMethodResultOrReadOnlyValueTakesNothingBack) {
  EXPECT_EQ(Run(u"SetTo Host.Twice(4), 5: R = Host.Twice(4) & \" \" & Host.Value"), "8 1");
  EXPECT_EQ(Run(u"SetTo Host.Fixed, 5: R = Host.Fixed"), "7");
  EXPECT_EQ(Run(u"SetTo Host.Missing(1), 5: R = 1"), "error: Undeclared identifier: 'Missing'");
}

TEST_F(VbWriteBackTest, ASettersOwnErrorReachesTheScript) {
  EXPECT_EQ(Run(u"SetTo Host.Strict, 5: R = 1"), "error: Strict refuses");
  // Unchanged arguments are not written back at all.
  EXPECT_EQ(Run(u"SetTo Host.Strict, 0: R = 1"), "1");
}

}  // namespace
}  // namespace qob
