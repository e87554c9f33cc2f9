/*
 * Builds and re-dimensions script arrays from bound pairs evaluated at run time. BoundsOf turns
 * lower/upper pairs into SafeArray bounds. QOBArrayCreate makes a fresh array from them.
 * QOBArrayRedim either replaces the array, resizes its last dimension in place, or copies the
 * common elements into a new array.
 */
#include "vm/vm_arrays.h"

#include <algorithm>
#include <array>
#include <vector>

#include "ole/safearray.h"
#include "ole/variant_convert.h"
#include "rtl/exceptions.h"
#include "vm/value_ops.h"
#include "vm/vm_invoke.h"
#include "vm/vm_runtime_error.h"

namespace qob {

namespace {

using TBounds = std::array<TSafeArrayBound, kQOBMaxArrayDims>;

// ABounds holds two values per dimension, lower then upper. The count is worked out with the
// language's own operators, so values of any variant type convert as in scripts; lower 1 and upper
// 10 give {1, 10}, and lower 0 and upper -1 give a count of 0.
std::span<const TSafeArrayBound> BoundsOf(const TQOBArray& AArray, const Variant* ABounds,
                                          TBounds& AResult) {
  if (AArray.FDimCount < 0) throw EVariantArrayCreateError();
  if (AArray.FDimCount > kQOBMaxArrayDims) EQOBVMRuntime::RaiseError(retInvalidParamCount);
  for (int32_t d = 0; d < AArray.FDimCount; ++d) {
    const Variant& lower = ABounds[2 * d].Deref();
    const Variant& upper = ABounds[2 * d + 1].Deref();
    Variant count;
    QOBBinaryOp(upper, lower, count, opSubtract);
    QOBBinaryOp(count, VarIntOne(), count, opAdd);
    AResult[static_cast<size_t>(d)] = {VarToInt32(lower), VarToInt32(count)};
  }
  return {AResult.data(), static_cast<size_t>(AArray.FDimCount)};
}

// Copies the elements whose indexes exist in both arrays.
void CopyOverlap(const TSafeArray& AFrom, TSafeArray& ATo) {
  const size_t dims = AFrom.Bounds.size();
  std::array<int32_t, kQOBMaxArrayDims> low{};
  std::array<int32_t, kQOBMaxArrayDims> high{};
  for (size_t d = 0; d < dims; ++d) {
    // Worked out in 64 bits so that LowBound + ElementCount - 1 cannot overflow int32.
    const int64_t fromHigh = int64_t{AFrom.Bounds[d].LowBound} + AFrom.Bounds[d].ElementCount - 1;
    const int64_t toHigh = int64_t{ATo.Bounds[d].LowBound} + ATo.Bounds[d].ElementCount - 1;
    low[d] = std::max(AFrom.Bounds[d].LowBound, ATo.Bounds[d].LowBound);
    const int64_t h = std::min(fromHigh, toHigh);
    // When any dimension has no common index, nothing is copied.
    if (h < low[d]) return;  // no common index in this dimension
    high[d] = static_cast<int32_t>(h);
  }
  // An odometer walk with the first dimension fastest: low {0,0} and high {1,1} visit (0,0),
  // (1,0), (0,1), (1,1).
  std::array<int32_t, kQOBMaxArrayDims> index = low;
  const std::span<const int32_t> at(index.data(), dims);
  for (;;) {
    SafeArrayElement(ATo, at) = SafeArrayElement(const_cast<TSafeArray&>(AFrom), at);
    size_t d = 0;
    while (d < dims && index[d] == high[d]) index[d] = low[d], ++d;
    if (d == dims) return;
    ++index[d];
  }
}

// Whether ReDim Preserve may keep the array and resize only its last dimension: the same
// element type and every bound the same but the last count. Growing in place is amortised,
// where a copy on every step would make a loop that grows an array quadratic.
bool ResizesInPlace(const TSafeArray& AOld, std::span<const TSafeArrayBound> ANew,
                    TVarType AElemType) {
  // An empty bound list never resizes in place.
  if (AOld.ElementType != AElemType || AOld.Bounds.size() != ANew.size() || ANew.empty())
    return false;
  for (size_t d = 0; d < ANew.size(); ++d)
    if (AOld.Bounds[d].LowBound != ANew[d].LowBound ||
        (d + 1 < ANew.size() && AOld.Bounds[d].ElementCount != ANew[d].ElementCount))
      return false;
  return true;
}

}  // namespace

Variant QOBArrayCreate(const TQOBArray& AArray, const Variant* ABounds) {
  TBounds bounds;
  return VarArrayCreate(BoundsOf(AArray, ABounds, bounds), AArray.FElemVarType);
}

void QOBArrayRedim(Variant& AX, const TQOBArrayRedim& ARedim, const Variant* ABounds) {
  TBounds bounds;
  std::span<const TSafeArrayBound> newBounds = BoundsOf(ARedim, ABounds, bounds);
  // Without Preserve, or on an Empty variable, a new array simply replaces the old value.
  if (!ARedim.FPreserve || AX.IsEmpty()) {
    AX = VarArrayCreate(newBounds, ARedim.FElemVarType);
    return;
  }
  TSafeArray* old = QOBArrayOf(AX);
  // Preserve on a value that is not an array is a type-cast error.
  if (!old) throw EVariantTypeCastError();
  if (static_cast<int32_t>(old->Bounds.size()) != ARedim.FDimCount)
    EQOBVMRuntime::RaiseError(retInvalidParamCount);
  if (ResizesInPlace(*old, newBounds, ARedim.FElemVarType)) {
    // Only the last bound changes, so only it is passed.
    SafeArrayRedim(*old, newBounds.back());
    return;
  }
  Variant fresh = VarArrayCreate(newBounds, ARedim.FElemVarType);
  CopyOverlap(*old, *QOBArrayOf(fresh));
  // AX is replaced only after the copy succeeds, so a failure leaves the old array intact.
  AX = std::move(fresh);
}

}  // namespace qob
