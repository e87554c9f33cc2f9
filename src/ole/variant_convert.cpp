/*
 * Converts a Variant to a requested type. VarAsType first loads the value through references, then
 * handles array targets element by element, objects through their default value or an interface
 * query, and special cases such as strings to dates or booleans. Every remaining scalar is read
 * into an exact Number (integer, float, currency or Decimal) and then fitted to the target,
 * raising an overflow error when it does not fit and a cast error when no conversion exists. The
 * VarTo... helpers take a fast path for a value already of the target type and otherwise go
 * through VarAsType; VarTypeName supplies the names used in error messages.
 */
#include "ole/variant_convert.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "ole/decimal.h"
#include "ole/safearray.h"
#include "ole/variant_support.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "rtl/numconv.h"

namespace qob {

using namespace variant_detail;

namespace {

// A numeric source value in its exact form, before it is fitted to the target.
struct Number {
  // kind tells which of integer, real or decimal holds the value; for kCurrency, integer holds the
  // scaled amount, the value times kCurrencyScale.
  enum class Kind { kInteger, kFloat, kCurrency, kDecimal } kind = Kind::kInteger;
  int64_t integer = 0;
  double real = 0;
  TDecimal decimal{};
};

Number IntegerNumber(int64_t value) {
  Number n;
  n.integer = value;
  return n;
}

Number FloatNumber(double value) {
  Number n;
  n.kind = Number::Kind::kFloat;
  n.real = value;
  return n;
}

// The seven integer result types; a string bound for one of these is first tried as an exact whole
// number.
bool IsIntegerTarget(TVarType type) {
  switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return true;
    default:
      return false;
  }
}

// A string read as a number for `target`: integers exactly where the text is
// a whole number, currency exactly, Decimal with all its digits; "True" and
// "False" count as -1 and 0.
Number ParseNumber(std::u16string_view text, TVarType target) {
  Number n;
  // The exact reading for the target comes first, so "123" for Int64 stays the integer 123 rather
  // than passing through a double; text that is not a whole number, such as "1.5", falls to the
  // float reading below.
  if (IsIntegerTarget(target) && TryStrToInt64(text, n.integer)) return n;
  if (target == varCurrency && TryStrToCurr(text, n.integer)) {
    n.kind = Number::Kind::kCurrency;
    return n;
  }
  if (target == varDecimal) {
    // Decimal text uses the current decimal separator; an overflow is an error at once, while
    // invalid text still gets the float and boolean readings.
    switch (TryStrToDecimal(text, n.decimal, FormatSettings().DecimalSeparator)) {
      case DecimalParseResult::kOk:
        n.kind = Number::Kind::kDecimal;
        return n;
      case DecimalParseResult::kOverflow:
        RaiseOverflowError(varOleStr, target);
      case DecimalParseResult::kInvalid:
        break;
    }
  }
  // The float reading serves every target not satisfied above; text too large for a double raises
  // an overflow error instead of falling through.
  switch (ReadFloatText(text, n.real)) {
    case FloatTextResult::kOk:
      n.kind = Number::Kind::kFloat;
      return n;
    case FloatTextResult::kTooLarge:
      RaiseOverflowError(varOleStr, target);
    case FloatTextResult::kInvalid:
      break;
  }
  // Last comes "True" or "False" in any case with surrounding whitespace; any other text cannot
  // convert.
  bool flag = false;
  if (TryParseBooleanText(text, flag)) return IntegerNumber(flag ? -1 : 0);
  RaiseCastError(varOleStr, target);
}

Number ReadNumber(const Variant& v, TVarType target) {
  // Empty and Boolean read as integers through IntegerValue: Empty as 0 and True as -1; Date reads
  // as its day count.
  switch (v.VType) {
    case varEmpty:
    case varBoolean:
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return IntegerNumber(IntegerValue(v));
    case varSingle:
    case varDouble:
    case varDate:
      return FloatNumber(DoubleValue(v));
    case varCurrency: {
      Number n = IntegerNumber(v.VCurrency);
      n.kind = Number::Kind::kCurrency;
      return n;
    }
    case varDecimal: {
      Number n;
      n.kind = Number::Kind::kDecimal;
      n.decimal = v.Decimal();
      return n;
    }
    case varOleStr:
      return ParseNumber(v.StringView(), target);
    case varError:
      // An Error's code converts only to integer targets; for any other target it is a cast error.
      if (IsIntegerTarget(target)) return IntegerNumber(v.VError);
      break;
    default:
      break;
  }
  RaiseCastError(v.VType, target);
}

// Reduces the number to a whole int64: floats round to nearest with ties to even, and currency
// does likewise through CurrencyToWhole, so 25000 (2.5) gives 2 and 35000 (3.5) gives 4; a value
// outside the int64 range overflows.
int64_t WholeNumber(const Number& n, TVarType from, TVarType to) {
  int64_t value = 0;
  switch (n.kind) {
    case Number::Kind::kInteger:
      return n.integer;
    case Number::Kind::kFloat:
      if (!TryRoundToInt64(n.real, value)) RaiseOverflowError(from, to);
      return value;
    case Number::Kind::kCurrency:
      return CurrencyToWhole(n.integer);
    case Number::Kind::kDecimal:
      if (!TryDecimalToInt64(n.decimal, value)) RaiseOverflowError(from, to);
      return value;
  }
  return value;
}

// Currency divides the scaled integer back, so 15000 gives 1.5; large int64 and Decimal values
// round to the nearest double.
double RealNumber(const Number& n) {
  switch (n.kind) {
    case Number::Kind::kInteger:
      return static_cast<double>(n.integer);
    case Number::Kind::kFloat:
      return n.real;
    case Number::Kind::kCurrency:
      return static_cast<double>(n.integer) / static_cast<double>(kCurrencyScale);
    case Number::Kind::kDecimal:
      return DecimalToDouble(n.decimal);
  }
  return 0;
}

// Any nonzero value is true, so 0.5 converts to True.
bool IsNonZero(const Number& n) {
  switch (n.kind) {
    case Number::Kind::kInteger:
    case Number::Kind::kCurrency:
      return n.integer != 0;
    case Number::Kind::kFloat:
      return n.real != 0;
    case Number::Kind::kDecimal:
      return !DecimalIsZero(n.decimal);
  }
  return false;
}

template <class T>
T FitInteger(const Number& n, TVarType from, TVarType to) {
  // Rounds first and only then range-checks against T, so 300 to Byte overflows while 255.4 rounds
  // to 255 and fits.
  const int64_t value = WholeNumber(n, from, to);
  if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<int64_t>(std::numeric_limits<T>::max()))
    RaiseOverflowError(from, to);
  return static_cast<T>(value);
}

Variant NumberAsType(const Number& n, TVarType from, TVarType to) {
  switch (to) {
    case varSmallint:
      return Variant::FromSmallint(FitInteger<int16_t>(n, from, to));
    case varInteger:
      return Variant(FitInteger<int32_t>(n, from, to));
    case varShortInt:
      return Variant::FromShortInt(FitInteger<int8_t>(n, from, to));
    case varByte:
      return Variant::FromByte(FitInteger<uint8_t>(n, from, to));
    case varWord:
      return Variant::FromWord(FitInteger<uint16_t>(n, from, to));
    case varLongWord:
      return Variant::FromLongWord(FitInteger<uint32_t>(n, from, to));
    case varInt64:
      return Variant(WholeNumber(n, from, to));
    case varSingle: {
      const double d = RealNumber(n);
      // Infinities and NaN pass through to Single; only finite values beyond FLT_MAX overflow.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) RaiseOverflowError(from, to);
      return Variant::FromSingle(static_cast<float>(d));
    }
    case varDouble:
      return Variant(RealNumber(n));
    case varDate: {
      const double d = RealNumber(n);
      // Written as a negated range test so that NaN also fails and overflows.
      if (!(d >= kMinDate && d < kMaxDateExclusive)) RaiseOverflowError(from, to);
      return Variant::FromDate(d);
    }
    case varCurrency: {
      int64_t scaled = 0;
      bool ok = true;
      switch (n.kind) {
        case Number::Kind::kInteger:
          // Integers scale exactly under an overflow check, so 3 becomes 30000; floats are scaled
          // and then rounded.
          ok = !__builtin_mul_overflow(n.integer, kCurrencyScale, &scaled);
          break;
        case Number::Kind::kFloat:
          ok = TryCurrencyFromDouble(n.real, scaled);
          break;
        case Number::Kind::kCurrency:
          scaled = n.integer;
          break;
        case Number::Kind::kDecimal:
          ok = TryDecimalToCurrency(n.decimal, scaled);
          break;
      }
      if (!ok) RaiseOverflowError(from, to);
      return Variant::FromCurrency(scaled);
    }
    case varDecimal: {
      TDecimal d{};
      switch (n.kind) {
        case Number::Kind::kInteger:
          d = DecimalFromInt64(n.integer);
          break;
        case Number::Kind::kFloat:
          // Only the float reading can overflow here; integer and currency values convert without
          // a check.
          if (!TryDecimalFromDouble(n.real, d)) RaiseOverflowError(from, to);
          break;
        case Number::Kind::kCurrency:
          d = DecimalFromCurrency(n.integer);
          break;
        case Number::Kind::kDecimal:
          d = n.decimal;
          break;
      }
      return Variant::FromDecimal(d);
    }
    case varBoolean:
      return Variant(IsNonZero(n));
    default:
      // No numeric conversion exists for any other target type.
      RaiseCastError(from, to);
  }
}

// Built once on first use and shared by every Boolean-to-text conversion, so the text is always
// "True" or "False" whatever the locale.
const WideString& TrueText() {
  static const WideString text(u"True");
  return text;
}

const WideString& FalseText() {
  static const WideString text(u"False");
  return text;
}

// Text of a loaded scalar; Null reads as empty text here (VarToStr).
WideString ScalarToText(const Variant& v) {
  switch (v.VType) {
    case varEmpty:
    case varNull:
      return {};
    case varOleStr:
      return v.String();
    case varBoolean:
      return v.VBoolean != 0 ? TrueText() : FalseText();
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varInt64:
      return IntToStr(IntegerValue(v));
    // LongWord goes through the unsigned formatter; arrays, objects and any other type reach the
    // cast error below.
    case varLongWord:
      return UIntToStr(v.VLongWord);
    case varSingle:
      return SingleToStr(v.VSingle);
    case varDouble:
      return FloatToStr(v.VDouble);
    case varCurrency:
      return CurrToStr(v.VCurrency);
    case varDate:
      return DateTimeToStr(v.VDate);
    case varDecimal:
      return WideString(DecimalToString(v.Decimal(), FormatSettings().DecimalSeparator));
    default:
      RaiseCastError(v.VType, varOleStr);
  }
}

// Builds a new array with the source's bounds, converting each element to the target's element
// type; a Variant element type keeps the elements as they are. Copying Charge charges the new
// array to the current budget again, which can raise out of memory, and any failing element raises
// while unique_ptr still holds the partial copy.
Variant ArrayAsType(const Variant& v, TVarType type) {
  if (!v.IsArray() || !v.VArray) RaiseCastError(v.VType, type);
  const TVarType element = type & varTypeMask;
  auto copy = std::make_unique<TSafeArray>();
  copy->ElementType = element;
  copy->Bounds = v.VArray->Bounds;
  copy->Charge = v.VArray->Charge;
  copy->Elements.reserve(v.VArray->Elements.size());
  for (const Variant& item : v.VArray->Elements)
    copy->Elements.push_back(element == varVariant ? item : VarAsType(item, element));
  return Variant::FromArray(copy.release());
}

Variant InterfaceAsType(const Variant& v, TVarType type) {
  // Empty reaches here from VarAsType with a zeroed payload, so it takes the null-object path and
  // gives a null object of the target type.
  IUnknown* object = v.VType == varDispatch ? v.VDispatch : v.VUnknown;
  if (!object)
    return type == varDispatch ? Variant(static_cast<IDispatch*>(nullptr))
                               : Variant::FromUnknown(nullptr);
  // A non-null object is asked for the target interface; a failed query is a cast error, and the
  // returned Variant adds its own reference through FromUnknown or the IDispatch constructor.
  if (type == varUnknown) {
    ComPtr<IUnknown> unknown;
    if (Failed(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put()))))
      RaiseCastError(v.VType, type);
    return Variant::FromUnknown(unknown.get());
  }
  ComPtr<IDispatch> dispatch;
  if (Failed(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put()))) ||
      !dispatch)
    RaiseCastError(v.VType, type);
  return Variant(dispatch.get());
}

// Types 0 to 20 except the unused 15 and Variant itself, so Decimal (14) counts as a scalar.
bool IsScalarType(TVarType type) {
  return type <= varInt64 && type != 15 && type != varVariant;
}

}  // namespace

Variant VarAsType(const Variant& value, TVarType type) {
  Variant holder;
  const Variant& v = LoadValue(value, holder);
  // A value already of the target type, or any value when Variant is asked for, comes back loaded
  // but otherwise unchanged.
  if (v.VType == type || type == varVariant) return v;
  // Array targets are checked before the scalar test, since 0x2000 | element lies above varInt64.
  if (type & varArray) return ArrayAsType(v, type);
  if (!IsScalarType(type)) throw EVariantBadVarTypeError();
  // An array never becomes a scalar; by-reference and other non-scalar targets were refused just
  // above.
  if (v.IsArray()) RaiseCastError(v.VType, type);
  switch (v.VType) {
    case varNull:
      // Null converts to nothing else, not even to a string.
      RaiseNullError();
    case varDispatch:
    case varUnknown: {
      // Object to object goes through an interface query; object to scalar converts the default
      // value, followed through up to the depth limit. An Unknown has no default value here, so it
      // is a cast error.
      if (type == varDispatch || type == varUnknown) return InterfaceAsType(v, type);
      Variant scalarHolder;
      const Variant* scalar = v.VType == varDispatch ? ScalarValue(v, scalarHolder) : nullptr;
      if (!scalar) RaiseCastError(v.VType, type);
      return VarAsType(*scalar, type);
    }
    default:
      break;
  }
  switch (type) {
    case varOleStr:
      // Every loaded scalar has text; Null never reaches here.
      return Variant(ScalarToText(v));
    case varDate:
      // Strings become dates through date-time parsing rather than through numbers.
      if (v.VType == varOleStr) {
        TDateTime date = 0;
        if (!TryStrToDateTime(v.StringView(), date)) RaiseCastError(v.VType, type);
        // The same range as for numbers: years 100 to 9999.
        if (!(date >= kMinDate && date < kMaxDateExclusive)) RaiseOverflowError(v.VType, type);
        return Variant::FromDate(date);
      }
      break;
    case varBoolean:
      if (v.VType == varOleStr) {
        bool flag = false;
        // Boolean text converts directly; other strings fall to the numeric path, so "2" gives
        // True and "0" gives False.
        if (TryParseBooleanText(v.StringView(), flag)) return Variant(flag);
      }
      break;
    case varDispatch:
    case varUnknown:
      // Only Empty gives a null object; every other scalar is a cast error.
      if (v.VType == varEmpty) return InterfaceAsType(v, type);
      RaiseCastError(v.VType, type);
    case varError:
      // Integer kinds except Empty become an Error code when they fit 32 bits, so Byte 5 gives
      // code 5 and Boolean True gives -1.
      if (IsIntegerKind(KindOf(v.VType)) && v.VType != varEmpty)
        return Variant::FromError(
            FitInteger<int32_t>(IntegerNumber(IntegerValue(v)), v.VType, type));
      RaiseCastError(v.VType, type);
    // No value converts to Empty or Null except one already of that type, which returned early.
    case varEmpty:
    case varNull:
      RaiseCastError(v.VType, type);
    default:
      break;
  }
  // What remains is a numeric target, Date from a non-string, or Boolean from a non-boolean
  // source.
  return NumberAsType(ReadNumber(v, type), v.VType, type);
}

int32_t VarToInt32(const Variant& value) {
  // The fast path skips loading and conversion when the value, after references, is already an
  // Integer.
  const Variant& v = value.Deref();
  if (v.VType == varInteger) return v.VInteger;
  return VarAsType(v, varInteger).VInteger;
}

int64_t VarToInt64(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.VType == varInt64) return v.VInt64;
  return VarAsType(v, varInt64).VInt64;
}

double VarToDouble(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.VType == varDouble) return v.VDouble;
  // The common host argument: every 32-bit integer is exact as a double.
  if (v.VType == varInteger) return v.VInteger;
  return VarAsType(v, varDouble).VDouble;
}

bool VarToBool(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.VType == varBoolean) return v.VBoolean != 0;
  return VarAsType(v, varBoolean).VBoolean != 0;
}

int64_t VarToCurrency(const Variant& value) {
  // No fast path: VarAsType returns a Currency value unchanged anyway.
  return VarAsType(value, varCurrency).VCurrency;
}

double VarToDate(const Variant& value) {
  return VarAsType(value, varDate).VDate;
}

// Unlike VarAsType, Null gives empty text here instead of an error.
WideString VarToStr(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.VType == varOleStr) return v.String();
  Variant holder;
  const Variant* scalar = ScalarValue(v, holder);
  // An object with no default value, or one whose default values nest too deep, cannot become
  // text.
  if (!scalar) RaiseCastError(varDispatch, varOleStr);
  if (scalar->IsArray()) RaiseCastError(scalar->VType, varOleStr);
  return ScalarToText(*scalar);
}

// Names are indexed by type number, with a blank for the unused 15. The by-reference bit is
// ignored, so 0x4003 reads "Integer" and 0x6003 "Array Integer"; any other flag bits or numbers
// above 20 read "Unknown type".
std::u16string_view VarTypeName(TVarType type) {
  static constexpr std::u16string_view kNames[] = {
      u"Empty",   u"Null",   u"Smallint", u"Integer", u"Single",  u"Double",   u"Currency",
      u"Date",    u"String", u"Dispatch", u"Error",   u"Boolean", u"Variant",  u"Unknown",
      u"Decimal", u"",       u"ShortInt", u"Byte",    u"Word",    u"LongWord", u"Int64"};
  static constexpr std::u16string_view kArrayNames[] = {
      u"Array Empty",    u"Array Null",     u"Array Smallint", u"Array Integer",
      u"Array Single",   u"Array Double",   u"Array Currency", u"Array Date",
      u"Array String",   u"Array Dispatch", u"Array Error",    u"Array Boolean",
      u"Array Variant",  u"Array Unknown",  u"Array Decimal",  u"",
      u"Array ShortInt", u"Array Byte",     u"Array Word",     u"Array LongWord",
      u"Array Int64"};
  constexpr size_t kCount = sizeof(kNames) / sizeof(kNames[0]);
  if (type == varVariantRef) return u"Variant";
  const TVarType base = type & varTypeMask;
  if (base < kCount && !kNames[base].empty()) {
    if ((type & ~varByRef) == base) return kNames[base];
    if ((type & ~varByRef) == (varArray | base)) return kArrayNames[base];
  }
  return u"Unknown type";
}

}  // namespace qob
