// What a host gets from scripts that try to exhaust memory or refuse to stop: the library's
// own errors, placed, and a control that stays usable.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "host/script_control.h"
#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "support/script_host.h"

namespace qob {
namespace {

using testing::ScriptControl;

// A host object every call of which fails the way an exhausted C++ runtime fails.
class ExhaustedHost final : public DispatchObject {
 public:
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID* ids) override {
    *ids = 1;
    return S_OK;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, Variant*, EXCEPINFO*,
                 uint32_t*) override {
    throw std::bad_alloc();
  }
};

// The class, bare message and place (line from 1) of what ACall raises; a std::bad_alloc
// escaping is a failure.
template <class F>
std::string ErrorOf(F&& ACall) {
  try {
    ACall();
  } catch (const Exception& e) {
    const TExceptionSourceInfo* info = e.SourceInfo();
    if (!info) return Utf16ToUtf8(e.ClassName()) + ": " + e.Message().ToUtf8();
    return Utf16ToUtf8(e.ClassName()) + ": " + info->Message.ToUtf8() + " at " +
           std::to_string(info->Line + 1) + ":" + std::to_string(info->LinePos);
  }
  ADD_FAILURE() << "nothing raised";
  return {};
}

// A host call that ran out of memory once let std::bad_alloc escape from Open, past a host
// that catches the library's exceptions.
TEST(HostileScriptTest, OutOfMemoryInAHostCallReachesTheScriptAndTheHostAsTheLibrarysError) {
  auto control =
      ScriptControl(slPascal,
                    u"var Handled;\n"
                    u"procedure Unhandled;\nbegin\n  Host.Grow;\nend;\n"
                    u"begin\n"
                    u"  try\n    Host.Grow;\n  except\n    Handled := 'handled';\n  end;\n"
                    u"  Host.Grow;\n"
                    u"end;\n");
  control->AddObject(u"Host", Variant(static_cast<IDispatch*>(new ExhaustedHost())), false);
  EXPECT_EQ(ErrorOf([&] { control->Open(false); }), "EOutOfMemory: Out of memory at 12:11");
  EXPECT_EQ(VarToStr(control->ReadVar(u"Handled")).ToUtf8(), "handled");
  EXPECT_EQ(ErrorOf([&] { control->RunProc(u"Unhandled"); }), "EOutOfMemory: Out of memory at 4:11");
}

}  // namespace
}  // namespace qob
