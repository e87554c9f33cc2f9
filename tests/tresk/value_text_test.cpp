// The text tresk prints for a result, for values a script run from the
// command line cannot easily make: objects with and without type
// information, references, errors and arrays of several dimensions.
#include "value_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ole/dispatch_object.h"
#include "ole/safearray.h"

namespace qob {
namespace {

// An object that names its type only when given a name.
class TWidget final : public DispatchObject {
 public:
  explicit TWidget(std::u16string_view ATypeName) : FTypeName(ATypeName) {}
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, Variant*, EXCEPINFO*,
                 uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

 protected:
  ComPtr<ITypeInfo> TypeInfo() override {
    if (FTypeName.empty()) return nullptr;
    return CreateMemberTypeInfo(WideString(FTypeName), {});
  }

 private:
  std::u16string FTypeName;
};

Variant Object(std::u16string_view ATypeName) {
  const ComPtr<IDispatch> widget(new TWidget(ATypeName));
  return Variant(widget.get());
}

// A 2 x 3 x 2 array whose elements are 100 i + 10 j + k.
Variant Cube() {
  const TSafeArrayBound bounds[] = {{1, 2}, {0, 3}, {0, 2}};
  Variant cube = VarArrayCreate(bounds);
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t k = 0; k < 2; ++k) {
        const int32_t at[] = {i, j, k};
        SafeArrayPutElement(*cube.VArray, at, Variant(100 * i + 10 * j + k));
      }
  return cube;
}

TEST(ValueTextTest, EveryValueHasAText) {
  Variant referenced(WideString(u"behind a reference"));
  const Variant objects[] = {Object(u"TWidget"), Object(u""), Variant(u"it's")};
  const TSafeArrayBound none[] = {{0, 0}};
  const struct {
    const char* what;
    Variant value;
    std::optional<std::string> text;
  } cases[] = {
      {"Empty", Variant(), std::nullopt},
      {"Null", VarNullValue(), "Null"},
      {"nil", Variant(static_cast<IDispatch*>(nullptr)), "nil"},
      {"an object naming its type", Object(u"TWidget"), "TWidget"},
      {"an object naming none", Object(u""), "Object"},
      {"an object as IUnknown", Variant::FromUnknown(Object(u"TWidget").VDispatch), "TWidget"},
      {"a reference", Variant::RefTo(&referenced), "behind a reference"},
      {"an error value", Variant::FromError(448), "Error 448"},
      {"text", Variant(u"it's"), "it's"},
      {"an empty array", VarArrayCreate(none), "[]"},
      {"objects and text in an array", VarArrayOf(objects), "[TWidget, Object, 'it''s']"},
      {"three dimensions", Cube(),
       "[[[100, 101], [110, 111], [120, 121]], [[200, 201], [210, 211], [220, 221]]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tresk::ValueText(c.value), c.text);
  }
}

}  // namespace
}  // namespace qob
