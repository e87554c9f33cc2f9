/*
 * Builds typed Variants from raw payloads and carries the out-of-line ownership paths of Variant:
 * copying, releasing, and the process-wide constant values. Each From... factory starts from a
 * zeroed Variant and sets the type word and one union member, so the result owns something only
 * when the payload is a string, an interface or an array. CopySlow and ReleaseData are the two
 * halves that the header's copy, assignment and destructor reach only when NeedsCleanup says the
 * type owns something: arrays are deep-copied and destroyed, while strings and interfaces gain or
 * drop one reference.
 */
#include "ole/variant.h"

#include "ole/safearray.h"

namespace qob {

Variant Variant::FromSmallint(int16_t value) noexcept {
  Variant v;
  v.VType = varSmallint;
  v.VSmallInt = value;
  return v;
}

Variant Variant::FromShortInt(int8_t value) noexcept {
  Variant v;
  v.VType = varShortInt;
  v.VShortInt = value;
  return v;
}

Variant Variant::FromByte(uint8_t value) noexcept {
  Variant v;
  v.VType = varByte;
  v.VByte = value;
  return v;
}

Variant Variant::FromWord(uint16_t value) noexcept {
  Variant v;
  v.VType = varWord;
  v.VWord = value;
  return v;
}

Variant Variant::FromLongWord(uint32_t value) noexcept {
  Variant v;
  v.VType = varLongWord;
  v.VLongWord = value;
  return v;
}

Variant Variant::FromSingle(float value) noexcept {
  Variant v;
  v.VType = varSingle;
  v.VSingle = value;
  return v;
}

Variant Variant::FromCurrency(int64_t scaled) noexcept {
  Variant v;
  v.VType = varCurrency;
  v.VCurrency = scaled;
  return v;
}

Variant Variant::FromDate(double days) noexcept {
  Variant v;
  v.VType = varDate;
  v.VDate = days;
  return v;
}

Variant Variant::FromError(HRESULT code) noexcept {
  Variant v;
  v.VType = varError;
  v.VError = code;
  return v;
}

// The Decimal's sixteen bytes overlay the whole TVarData, type word included, so the type must be
// written after the copy; written first, it would be overwritten by the Decimal's Reserved field.
Variant Variant::FromDecimal(const TDecimal& value) noexcept {
  Variant v;
  std::memcpy(static_cast<TVarData*>(&v), &value, sizeof(TDecimal));
  v.VType = varDecimal;
  return v;
}

Variant Variant::RefTo(Variant* target) noexcept {
  Variant v;
  v.VType = varVariantRef;
  v.VVariantRef = target;
  return v;
}

// A null array yields an Empty Variant rather than an array type with no data. Otherwise the type
// word joins varArray with the element type, so an Integer array is 0x2000 | 3 = 0x2003, and the
// Variant owns the array until ReleaseData destroys it.
Variant Variant::FromArray(TSafeArray* array) noexcept {
  Variant v;
  if (array) {
    v.VType = varArray | array->ElementType;
    v.VArray = array;
  }
  return v;
}

// Unlike FromArray, the caller keeps its own reference: one is added here and is released when
// this Variant clears.
Variant Variant::FromUnknown(IUnknown* object) noexcept {
  Variant v;
  v.VType = varUnknown;
  v.VUnknown = object;
  if (object) object->AddRef();
  return v;
}

void Variant::SetString(const WideString& text) {
  // Clearing first releases the old payload; the copy's representation is then detached, so the
  // Variant holds the reference that the copy had.
  Clear();
  WideString copy(text);
  VType = varOleStr;
  VOleStr = copy.Detach();
}

void Variant::SetDispatch(IDispatch* object) noexcept {
  // Already this very reference (a loop reading the same host object into
  // the same slot): nothing to add or release.
  if (VType == varDispatch && VDispatch == object) return;
  // The reference is added before Clear so that an object already held here under another type,
  // such as the same pointer as an Unknown, is not freed by the release.
  if (object) object->AddRef();
  Clear();
  VType = varDispatch;
  VDispatch = object;
}

WideString Variant::String() const noexcept {
  if (VType != varOleStr) return {};
  // Adds a reference for the returned WideString to adopt, so the Variant keeps its own; any
  // non-string type gives an empty string.
  WideString::AddRef(VOleStr);
  return WideString::Adopt(VOleStr);
}

void Variant::CopySlow(const Variant& other) {
  // Arrays held by value (varArray without varByRef) are deep-copied and the copy is owned here;
  // this Variant starts zeroed, so nothing is overwritten.
  if ((other.VType & (varArray | varByRef)) == varArray) {
    TSafeArray* copy = other.VArray ? SafeArrayCopy(*other.VArray) : nullptr;
    VType = other.VType;
    VArray = copy;
    return;
  }
  // Every other type is copied bit for bit, then the owning types take one extra reference so both
  // Variants can release independently.
  std::memcpy(static_cast<TVarData*>(this), &other, sizeof(TVarData));
  switch (VType) {
    case varOleStr:
      WideString::AddRef(VOleStr);
      break;
    case varDispatch:
      if (VDispatch) VDispatch->AddRef();
      break;
    case varUnknown:
      if (VUnknown) VUnknown->AddRef();
      break;
    default:
      break;
  }
}

void Variant::ReleaseData(TVarData& data) noexcept {
  // Releases what the data owns without zeroing it; callers such as Clear and move assignment zero
  // or discard the data afterwards.
  if ((data.VType & (varArray | varByRef)) == varArray) {
    SafeArrayDestroy(data.VArray);
    return;
  }
  switch (data.VType) {
    case varOleStr:
      WideString::Release(data.VOleStr);
      break;
    case varDispatch:
      if (data.VDispatch) data.VDispatch->Release();
      break;
    case varUnknown:
      if (data.VUnknown) data.VUnknown->Release();
      break;
    default:
      break;
  }
}

// Function-local statics are built once, on first call, and live until process exit; every caller
// gets a reference to the same value.
const Variant& VarNullValue() noexcept {
  static const Variant value = Variant::Null();
  return value;
}

const Variant& VarUnassigned() noexcept {
  static const Variant value;
  return value;
}

const Variant& VarIntZero() noexcept {
  static const Variant value(0);
  return value;
}

const Variant& VarIntOne() noexcept {
  static const Variant value(1);
  return value;
}

const Variant& VarIntMinusOne() noexcept {
  static const Variant value(-1);
  return value;
}

}  // namespace qob
