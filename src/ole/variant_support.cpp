/*
 * Supplies the steps that Variant conversion shares: loading a value through references and
 * by-reference pointers, reducing an object to a scalar through its default property, raising the
 * cast, overflow and Null errors with type names, and reading each type as integer, double,
 * currency or Decimal with ties-to-even rounding. LoadValue and ScalarValue return either the
 * original value or a holder the caller supplies, so that holder must outlive the returned
 * reference and stay unchanged while it is used.
 */
#include "ole/variant_support.h"

#include <cmath>
#include <string>

#include "ole/decimal.h"
#include "ole/excep_info.h"
#include "ole/safearray.h"
#include "ole/variant_convert.h"
#include "rtl/exceptions.h"
#include "rtl/numconv.h"

namespace qob::variant_detail {

namespace {

// An object's default value may be another object; a cycle must not hang.
constexpr int kMaxDefaultValueDepth = 8;

// Reads the pointee of a by-reference Variant into a new Variant that owns its own copy: strings
// and interfaces gain a reference and arrays are deep-copied. A null pointer, or a base type not
// listed, is a bad var type.
Variant LoadByRef(const Variant& v) {
  if (!v.VPointer) throw EVariantBadVarTypeError();
  const TVarType base = static_cast<TVarType>(v.VType & ~varByRef);
  const void* p = v.VPointer;
  if (base & varArray) {
    // For a by-reference array the pointee is the array pointer itself; a null array loads as
    // Empty.
    const TSafeArray* array = *static_cast<TSafeArray* const*>(p);
    return array ? Variant::FromArray(SafeArrayCopy(*array)) : Variant();
  }
  switch (base) {
    case varSmallint:
      return Variant::FromSmallint(*static_cast<const int16_t*>(p));
    case varInteger:
      return Variant(*static_cast<const int32_t*>(p));
    case varSingle:
      return Variant::FromSingle(*static_cast<const float*>(p));
    case varDouble:
      return Variant(*static_cast<const double*>(p));
    case varCurrency:
      return Variant::FromCurrency(*static_cast<const int64_t*>(p));
    case varDate:
      return Variant::FromDate(*static_cast<const double*>(p));
    case varOleStr: {
      WideString::Rep* rep = *static_cast<WideString::Rep* const*>(p);
      WideString::AddRef(rep);
      return Variant(WideString::Adopt(rep));
    }
    case varDispatch:
      return Variant(*static_cast<IDispatch* const*>(p));
    case varError:
      return Variant::FromError(*static_cast<const HRESULT*>(p));
    case varBoolean:
      // Any nonzero 16-bit value reads as True.
      return Variant(*static_cast<const int16_t*>(p) != 0);
    case varUnknown:
      return Variant::FromUnknown(*static_cast<IUnknown* const*>(p));
    case varDecimal:
      return Variant::FromDecimal(*static_cast<const TDecimal*>(p));
    case varShortInt:
      return Variant::FromShortInt(*static_cast<const int8_t*>(p));
    case varByte:
      return Variant::FromByte(*static_cast<const uint8_t*>(p));
    case varWord:
      return Variant::FromWord(*static_cast<const uint16_t*>(p));
    case varLongWord:
      return Variant::FromLongWord(*static_cast<const uint32_t*>(p));
    case varInt64:
      return Variant(*static_cast<const int64_t*>(p));
    default:
      throw EVariantBadVarTypeError();
  }
}

}  // namespace

const Variant& LoadValue(const Variant& value, Variant& holder) {
  // The reference chain is followed first, so only a reference whose target is null is still
  // 0x400C below.
  const Variant& v = value.Deref();
  if ((v.VType & varByRef) == 0) return v;
  if (v.VType == varVariantRef) return VarUnassigned();  // a nil reference
  // The returned reference points into holder, so it stays valid only while holder lives and is
  // not reassigned.
  holder = LoadByRef(v);
  return holder;
}

// Reads the object's DISPID_VALUE property. The failures that mean there is no default value
// return false; a failure reported as an exception becomes an OLE exception built from its
// EXCEPINFO, and any other failure raises a system error carrying the HRESULT.
bool TryDefaultValue(IDispatch* object, Variant& result) {
  if (!object) return false;
  DISPPARAMS params;
  EXCEPINFO excepInfo;
  Variant out;
  const HRESULT hr = object->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &params, &out,
                                    &excepInfo, nullptr);
  if (Succeeded(hr)) {
    result = std::move(out);
    return true;
  }
  if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME || hr == E_NOTIMPL ||
      hr == DISP_E_BADPARAMCOUNT)
    return false;
  if (hr == DISP_E_EXCEPTION) RaiseOleException(excepInfo, hr);
  throw EOleSysError(WideString(), hr);
}

// Follows default values while the loaded value is an object, so a chain of objects ends at a
// scalar or at nullptr. It returns nullptr when an object has no default value, or after
// kMaxDefaultValueDepth steps, as for an object whose default is itself.
const Variant* ScalarValue(const Variant& value, Variant& holder) {
  const Variant* v = &LoadValue(value, holder);
  for (int depth = 0; v->VType == varDispatch; ++depth) {
    Variant next;
    if (depth == kMaxDefaultValueDepth || !TryDefaultValue(v->VDispatch, next)) return nullptr;
    Variant loadedHolder;
    // The result is loaded into its own Variant before moving into holder, so holder's previous
    // object, whose default this is, is released only after the result is held separately.
    Variant loaded(LoadValue(next, loadedHolder));
    holder = std::move(loaded);
    v = &holder;
  }
  return v;
}

// Builds the message from both type names, so String to Dispatch reads "Could not convert variant
// of type (String) into type (Dispatch)".
void RaiseCastError(TVarType from, TVarType to) {
  std::u16string text = u"Could not convert variant of type (";
  text += VarTypeName(from);
  text += u") into type (";
  text += VarTypeName(to);
  text += u")";
  throw EVariantTypeCastError(ErrorText(text));
}

void RaiseOverflowError(TVarType from, TVarType to) {
  std::u16string text = u"Arithmetic overflow converting variant of type (";
  text += VarTypeName(from);
  text += u") into type (";
  text += VarTypeName(to);
  text += u")";
  throw EVariantOverflowError(ErrorText(text));
}

// Null converted to any other type raises a plain variant error with no type names.
void RaiseNullError() {
  throw EVariantError();
}

bool TryRoundToInt64(double value, int64_t& result) noexcept {
  // NaN and infinities fail the range test; the upper bound is exclusive because 2^63 does not fit
  // in int64, while -2^63 does.
  const double r = std::nearbyint(value);  // the default mode rounds ties to even
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
  result = static_cast<int64_t>(r);
  return true;
}

bool TryCurrencyFromDouble(double value, int64_t& scaled) noexcept {
  // Scales by 10000 and then rounds, so 1.23456 becomes 12345.6 and then 12346.
  return TryRoundToInt64(value * static_cast<double>(kCurrencyScale), scaled);
}

// Rounds a scaled currency to a whole number with ties to even, using integer steps only: -25000
// (-2.5) gives q = -2 and r = -5000, and since q is even it stays -2, while -35000 gives -4.
int64_t CurrencyToWhole(int64_t scaled) noexcept {
  int64_t q = scaled / kCurrencyScale;
  const int64_t r = scaled % kCurrencyScale;  // carries the sign of `scaled`
  const int64_t half = kCurrencyScale / 2;
  if (r > half || (r == half && (q & 1) != 0)) ++q;
  if (r < -half || (r == -half && (q & 1) != 0)) --q;
  return q;
}

bool TryParseBooleanText(std::u16string_view text, bool& value) noexcept {
  // Trims code units up to U+0020 at both ends, then compares with ASCII-only case folding, so "
  // TRUE " reads true; any other word, empty included, returns false and leaves value unchanged.
  size_t begin = 0, end = text.size();
  while (begin < end && text[begin] <= u' ') ++begin;
  while (end > begin && text[end - 1] <= u' ') --end;
  const std::u16string_view word = text.substr(begin, end - begin);
  auto same = [word](std::u16string_view lower) {
    if (word.size() != lower.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      char16_t c = word[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != lower[i]) return false;
    }
    return true;
  };
  if (same(u"true")) {
    value = true;
    return true;
  }
  if (same(u"false")) {
    value = false;
    return true;
  }
  return false;
}

// Groups types by value range: ShortInt shares Smallint's kind, Word widens to Integer and
// LongWord to Int64, each group wide enough for all its members' values.
VarKind KindOf(TVarType type) noexcept {
  switch (type) {
    case varEmpty:
      return VarKind::kEmpty;
    case varNull:
      return VarKind::kNull;
    case varBoolean:
      return VarKind::kBoolean;
    case varByte:
      return VarKind::kByte;
    case varSmallint:
    case varShortInt:
      return VarKind::kSmallint;
    case varInteger:
    case varWord:
      return VarKind::kInteger;
    case varInt64:
    case varLongWord:
      return VarKind::kInt64;
    case varSingle:
      return VarKind::kSingle;
    case varDouble:
      return VarKind::kDouble;
    case varCurrency:
      return VarKind::kCurrency;
    case varDate:
      return VarKind::kDate;
    case varDecimal:
      return VarKind::kDecimal;
    case varOleStr:
      return VarKind::kString;
    default:
      return VarKind::kOther;
  }
}

// Empty and Boolean count as integers, reading 0 and -1.
bool IsIntegerKind(VarKind kind) noexcept {
  return kind == VarKind::kEmpty || kind == VarKind::kBoolean || kind == VarKind::kByte ||
         kind == VarKind::kSmallint || kind == VarKind::kInteger || kind == VarKind::kInt64;
}

// Widens every integer type to int64; Boolean True is -1, and any non-integer type, Empty
// included, reads 0.
int64_t IntegerValue(const Variant& v) noexcept {
  switch (v.VType) {
    case varBoolean:
      return v.VBoolean != 0 ? -1 : 0;
    case varByte:
      return v.VByte;
    case varSmallint:
      return v.VSmallInt;
    case varShortInt:
      return v.VShortInt;
    case varInteger:
      return v.VInteger;
    case varWord:
      return v.VWord;
    case varLongWord:
      return v.VLongWord;
    case varInt64:
      return v.VInt64;
    default:
      return 0;
  }
}

// Types not listed fall back to their integer value, so Empty gives 0.0 and Boolean True gives
// -1.0.
double DoubleValue(const Variant& v) noexcept {
  switch (v.VType) {
    case varSingle:
      return v.VSingle;
    case varDouble:
      return v.VDouble;
    case varDate:
      return v.VDate;
    case varCurrency:
      return static_cast<double>(v.VCurrency) / static_cast<double>(kCurrencyScale);
    case varDecimal:
      return DecimalToDouble(v.Decimal());
    default:
      return static_cast<double>(IntegerValue(v));
  }
}

int64_t CurrencyValue(const Variant& v) {
  if (v.VType == varCurrency) return v.VCurrency;
  int64_t scaled = 0;
  if (v.VType == varDecimal) {
    if (!TryDecimalToCurrency(v.Decimal(), scaled)) RaiseOverflowError(v.VType, varCurrency);
    return scaled;
  }
  // Integer kinds scale exactly under an overflow check, so Byte 7 gives 70000; floats and dates
  // are scaled and then rounded.
  if (IsIntegerKind(KindOf(v.VType))) {
    if (__builtin_mul_overflow(IntegerValue(v), kCurrencyScale, &scaled))
      RaiseOverflowError(v.VType, varCurrency);
    return scaled;
  }
  if (!TryCurrencyFromDouble(DoubleValue(v), scaled)) RaiseOverflowError(v.VType, varCurrency);
  return scaled;
}

TDecimal DecimalValue(const Variant& v) {
  switch (v.VType) {
    case varDecimal:
      return v.Decimal();
    case varCurrency:
      return DecimalFromCurrency(v.VCurrency);
    case varSingle:
    case varDouble:
    case varDate: {
      TDecimal d;
      if (!TryDecimalFromDouble(DoubleValue(v), d)) RaiseOverflowError(v.VType, varDecimal);
      return d;
    }
    default:
      // Every type not listed reads through IntegerValue, so the integer kinds convert exactly.
      return DecimalFromInt64(IntegerValue(v));
  }
}

// Reads text as a double the way ParseNumber does for a Double target: float text first, then
// "True" and "False" as -1 and 0.
double StringToDouble(std::u16string_view text) {
  double value = 0;
  switch (ReadFloatText(text, value)) {
    case FloatTextResult::kOk:
      return value;
    case FloatTextResult::kTooLarge:
      RaiseOverflowError(varOleStr, varDouble);
    case FloatTextResult::kInvalid:
      break;
  }
  bool flag = false;
  if (TryParseBooleanText(text, flag)) return flag ? -1.0 : 0.0;
  RaiseCastError(varOleStr, varDouble);
}

}  // namespace qob::variant_detail
