// Array built-ins: making an array, its bounds, and joining and filtering
// the elements of a one-dimensional array as texts.
#include <cstdint>
#include <span>
#include <vector>

#include "ole/safearray.h"
#include "ole/variant_convert.h"
#include "vb/vb_builtins.h"
#include "vm/vm_invoke.h"

namespace qob::vb_builtins {

namespace {

const TSafeArray& ArrayArg(const Variant* AArgs, int32_t AIndex) {
  const TSafeArray* array = QOBArrayOf(Arg(AArgs, AIndex));
  if (!array) RaiseValueError();
  return *array;
}

// The texts of the elements of a one-dimensional array, in order.
std::vector<WideString> ElementTexts(const Variant* AArgs) {
  const TSafeArray& array = ArrayArg(AArgs, 0);
  if (SafeArrayDimCount(array) != 1) RaiseValueError();
  std::vector<WideString> texts;
  texts.reserve(array.Elements.size());
  for (const Variant& element : array.Elements) texts.push_back(VarToStr(element));
  return texts;
}

// The dimension a bounds query names: the second argument, or 1.
int32_t DimensionArg(const TQOBCall& ACall, const Variant* AArgs) {
  CheckArgCount(ACall, 1, 2);
  return ACall.FArgCount == 2 ? VarToInt32(Arg(AArgs, 1)) : 1;
}

}  // namespace

// Copies of the arguments (references read through), from index 0.
void TArray::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  AResult = VarArrayOf(std::span<const Variant>(AArgs, static_cast<size_t>(ACall.FArgCount)));
}

// A dimension the array lacks raises the runtime's bad-index error.
void TLBound::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  const int32_t dim = DimensionArg(ACall, AArgs);
  AResult = Variant(SafeArrayLowBound(ArrayArg(AArgs, 0), dim));
}

void TUBound::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  const int32_t dim = DimensionArg(ACall, AArgs);
  AResult = Variant(SafeArrayHighBound(ArrayArg(AArgs, 0), dim));
}

void TJoin::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 2);
  const WideString delimiter = ACall.FArgCount == 2 ? VarToStr(Arg(AArgs, 1)) : WideString(u" ");
  const std::vector<WideString> texts = ElementTexts(AArgs);
  int64_t length = 0;
  for (const WideString& text : texts)
    length += static_cast<int64_t>(text.size() + delimiter.size());
  CheckTextLength(length);
  std::u16string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined += delimiter.view();
    joined += texts[i].view();
  }
  AResult = Variant(WideString(joined));
}

// Filter(Array, Match [, Include [, Compare]]): whole elements are compared
// with Match, not searched for it.
void TFilter::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 2, 4);
  const std::vector<WideString> texts = ElementTexts(AArgs);
  const WideString match = VarToStr(Arg(AArgs, 1));
  const bool include = ACall.FArgCount >= 3 ? VarToBool(Arg(AArgs, 2)) : true;
  const bool ignoreCase = ACall.FArgCount == 4 && VarToInt32(Arg(AArgs, 3)) == 1;
  std::vector<Variant> kept;
  for (const WideString& text : texts)
    if ((CompareStrings(text.view(), match.view(), ignoreCase) == 0) == include)
      kept.emplace_back(text);
  AResult = VarArrayOf(kept);
}

}  // namespace qob::vb_builtins
