// Variants of every type built in one call, described as "Type value", and
// compared by type and value with a readable failure message.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "ole/decimal.h"
#include "ole/variant.h"
#include "ole/variant_convert.h"

namespace qob::testing {

// Each helper builds one variant type. Int, I64, Dbl and Bool pick it through the Variant
// constructor overload that matches the argument's C++ type; the others name their type through a
// factory.
inline Variant Int(int32_t v) {
  return Variant(v);
}
inline Variant I64(int64_t v) {
  return Variant(v);
}
inline Variant Dbl(double v) {
  return Variant(v);
}
inline Variant Sgl(float v) {
  return Variant::FromSingle(v);
}
inline Variant Bool(bool v) {
  return Variant(v);
}
inline Variant Small(int16_t v) {
  return Variant::FromSmallint(v);
}
inline Variant Short(int8_t v) {
  return Variant::FromShortInt(v);
}
inline Variant Byte(uint8_t v) {
  return Variant::FromByte(v);
}
inline Variant Word(uint16_t v) {
  return Variant::FromWord(v);
}
inline Variant LongWord(uint32_t v) {
  return Variant::FromLongWord(v);
}
// A Currency of scaled / 10000.
inline Variant Cur(int64_t scaled) {
  // Cur(15000) holds 1.5, and Describe shows it as "15000/10000".
  return Variant::FromCurrency(scaled);
}
inline Variant Date(double days) {
  return Variant::FromDate(days);
}
inline Variant Str(std::u16string_view v) {
  return Variant(WideString(v));
}
inline Variant Null() {
  return Variant::Null();
}
// A text that does not parse fails the current test and names the text, but a variant is still
// built from d and returned.
inline Variant Dec(std::u16string_view text) {
  TDecimal d{};
  EXPECT_EQ(TryStrToDecimal(text, d), DecimalParseResult::kOk) << Utf16ToUtf8(text);
  return Variant::FromDecimal(d);
}

// A floating value in as many digits as tell it apart from its neighbours.
inline std::string ExactText(double v) {
  std::ostringstream text;
  // max_digits10 digits make the text read back as the same double. So 0.1 + 0.2 prints as
  // 0.30000000000000004, not 0.3, and values one bit apart never print alike.
  text.precision(std::numeric_limits<double>::max_digits10);
  text << v;
  return text.str();
}

// "Type value": the type's name, then the value with numbers in full.
inline std::string Describe(const Variant& v) {
  std::string text(Utf16ToUtf8(VarTypeName(v.VType)));
  // Arrays and interface types have no single value to show, so only their type name is printed.
  if (v.IsArray() || v.VType == varDispatch || v.VType == varUnknown) return text;
  switch (v.VType) {
    case varEmpty:
    case varNull:
      return text;
    case varOleStr:
      return text + " \"" + Utf16ToUtf8(v.StringView()) + "\"";
    case varDecimal:
      return text + " " + Utf16ToUtf8(DecimalToString(v.Decimal()));
    case varBoolean:
      return text + (v.VBoolean ? " True" : " False");
    case varSingle:
      // The float is widened to double before printing, so Sgl(0.1f) shows 0.10000000149011612.
      return text + " " + ExactText(v.VSingle);
    case varDouble:
    case varDate:
      return text + " " + ExactText(v.VDouble);
    case varCurrency:
      return text + " " + std::to_string(v.VCurrency) + "/10000";
    case varByRef | varVariant:
      // A by-reference variant is described by what it points to, so a failure message shows the
      // value and not an address.
      return "reference to " + Describe(v.Deref());
    default:
      // Any other type prints as a whole number through VarToInt64.
      return text + " " + std::to_string(VarToInt64(v));
  }
}

// Same type and same value: strings by their text, Decimals by value,
// floating values exactly (NaN matches NaN), the rest by their payload.
inline ::testing::AssertionResult Same(const Variant& actual, const Variant& expected) {
  // The types must match first, so Int(1) against I64(1) fails even though the values agree.
  bool equal = actual.VType == expected.VType;
  if (equal) {
    switch (actual.VType) {
      case varEmpty:
      case varNull:
        break;
      case varOleStr:
        equal = actual.StringView() == expected.StringView();
        break;
      case varDecimal:
        equal = DecimalCompare(actual.Decimal(), expected.Decimal()) == 0;
        break;
      case varSingle:
        // NaN never equals itself under ==, so two NaNs are matched through isnan. Under == alone,
        // +0.0 and -0.0 count as equal.
        equal = actual.VSingle == expected.VSingle ||
                (std::isnan(actual.VSingle) && std::isnan(expected.VSingle));
        break;
      case varDouble:
      case varDate:
        equal = actual.VDouble == expected.VDouble ||
                (std::isnan(actual.VDouble) && std::isnan(expected.VDouble));
        break;
      case varSmallint:
      case varBoolean:
        // Boolean is compared through the 16-bit VSmallInt field, like Smallint.
        equal = actual.VSmallInt == expected.VSmallInt;
        break;
      case varShortInt:
      case varByte:
        equal = actual.VByte == expected.VByte;
        break;
      case varWord:
        equal = actual.VWord == expected.VWord;
        break;
      case varInteger:
      case varLongWord:
      case varError:
        equal = actual.VLongWord == expected.VLongWord;
        break;
      default:
        // Every remaining type compares all 64 bits of the payload.
        equal = actual.VInt64 == expected.VInt64;
        break;
    }
  }
  if (equal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << Describe(actual) << ", expected " << Describe(expected);
}

}  // namespace qob::testing
