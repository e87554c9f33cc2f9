/*
 * Converts script values to host unsigned integers and stores results back into by-reference
 * arguments of the caller.
 */
#include "wrappers/value_conversions.h"

#include <cstring>

#include "rtl/exceptions.h"

namespace qob {

namespace {

// Payload sizes of the by-reference targets that take a converted value.
size_t ScalarSize(TVarType AType) noexcept {
  switch (AType) {
    case varSmallint:
    case varBoolean:
    case varWord:
      return 2;
    case varInteger:
    case varSingle:
    case varError:
    case varLongWord:
      return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
      return 8;
    case varShortInt:
    case varByte:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

uint64_t QOBVarToUInt64(const Variant& V) {
  const Variant& value = V.Deref();
  const TVarType type = value.Type();
  if (type == varDouble || type == varSingle) {
    const double number = type == varDouble ? value.VDouble : double{value.VSingle};
    // Only floating values in [2^63, 2^64) bypass VarToInt64; e.g. 1e19 becomes
    // 10000000000000000000 directly, while other values keep the bits of their Int64.
    if (number >= 9223372036854775808.0 && number < 18446744073709551616.0)
      return static_cast<uint64_t>(number);
  }
  return static_cast<uint64_t>(VarToInt64(value));
}

void QOBWriteBack(const Variant& AArg, const Variant& AValue) {
  if (AArg.VType == varVariantRef) {
    // A Variant reference receives the dereferenced value unconverted; a nil reference receives
    // nothing.
    if (AArg.VVariantRef) *AArg.VVariantRef = AValue.Deref();
    return;
  }
  if ((AArg.VType & varByRef) == 0 || !AArg.VPointer) return;
  const TVarType target = AArg.VType & varTypeMask;
  const size_t size = ScalarSize(target);
  // Target types without a payload size here, and arrays, are a type mismatch.
  if (size == 0 || (AArg.VType & varArray)) throw EVariantTypeCastError();
  const Variant converted = VarAsType(AValue, target);
  // Copies the first size bytes of the converted Variant's value field, where every listed type
  // keeps its value.
  std::memcpy(AArg.VPointer, &converted.VInteger, size);
}

}  // namespace qob
