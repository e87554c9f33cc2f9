/*
 * Turns a Variant that a script produced into printable text. LoadValue resolves the value into a
 * local holder, arrays recurse through RowText one dimension at a time, and each element goes
 * through Text with AInArray set, so strings are quoted and Empty is shown. ValueText answers
 * nothing only for Empty.
 */
#include "value_text.h"

#include <cstddef>

#include "ole/safearray.h"
#include "ole/typeinfo.h"
#include "ole/variant_convert.h"
#include "ole/variant_support.h"
#include "rtl/numconv.h"

namespace tresk {

namespace {

using qob::Variant;

// The type name an object gives in its type information, if any.
std::string ObjectText(qob::IUnknown* AObject) {
  // The name comes from IDispatch, then type info 0, then its documentation; if any step fails or
  // the name is empty, the result is Object.
  if (!AObject) return "nil";
  qob::ComPtr<qob::IDispatch> dispatch;
  qob::ComPtr<qob::ITypeInfo> info;
  qob::WideString name;
  if (qob::Succeeded(
          AObject->QueryInterface(qob::IID_IDispatch, reinterpret_cast<void**>(dispatch.put()))) &&
      dispatch && qob::Succeeded(dispatch->GetTypeInfo(0, 0, info.put())) && info &&
      qob::Succeeded(info->GetDocumentation(qob::MEMBERID_NIL, &name, nullptr, nullptr, nullptr)) &&
      !name.empty())
    return name.ToUtf8();
  return "Object";
}

std::string Quoted(std::u16string_view AText) {
  std::string text = "'";
  for (char c : qob::WideString(AText).ToUtf8()) {
    // Each quote is doubled, so It's prints as 'It''s'.
    if (c == '\'') text += '\'';
    text += c;
  }
  return text + "'";
}

std::string Text(const Variant& AValue, bool AInArray);

// One dimension of an array and the ones inside it, from the element at
// AFirst; elements of dimension D lie AStride apart.
std::string RowText(const qob::TSafeArray& AArray, size_t ADim, size_t AFirst, size_t AStride) {
  const auto count = static_cast<size_t>(AArray.Bounds[ADim].ElementCount);
  // For a 2x3 array, row i of dimension 0 starts at i, and its elements lie innerStride 2 apart,
  // at i, i+2 and i+4. The result is [[e0, e2, e4], [e1, e3, e5]].
  const size_t innerStride = AStride * count;
  std::string text = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ", ";
    const size_t at = AFirst + i * AStride;
    text += ADim + 1 < AArray.Bounds.size() ? RowText(AArray, ADim + 1, at, innerStride)
                                            : Text(AArray.Elements[at], true);
  }
  return text + "]";
}

std::string Text(const Variant& AValue, bool AInArray) {
  Variant holder;
  const Variant& value = qob::variant_detail::LoadValue(AValue, holder);
  if (value.IsArray()) {
    // A nil array, or one without dimensions, prints as [].
    if (!value.VArray || value.VArray->Bounds.empty()) return "[]";
    // The first dimension varies fastest in storage but forms the outer rows.
    return RowText(*value.VArray, 0, 0, 1);
  }
  switch (value.Type()) {
    case qob::varEmpty:
      return AInArray ? "Empty" : "";
    case qob::varNull:
      return "Null";
    case qob::varDispatch:
      return ObjectText(value.VDispatch);
    case qob::varUnknown:
      return ObjectText(value.VUnknown);
    case qob::varError:
      return "Error " + qob::IntToStr(value.VError).ToUtf8();
    case qob::varOleStr:
      return AInArray ? Quoted(value.StringView()) : value.String().ToUtf8();
    default:
      return qob::VarToStr(value).ToUtf8();
  }
}

}  // namespace

std::optional<std::string> ValueText(const Variant& AValue) {
  Variant holder;
  // The loaded value is tested, so a value that resolves to Empty also gives nothing.
  if (qob::variant_detail::LoadValue(AValue, holder).IsEmpty()) return std::nullopt;
  return Text(AValue, false);
}

}  // namespace tresk
