/*
 * Tests VarAsType and the VarTo* helpers, which convert Variant values between OLE types, along
 * with the TDecimal parsing and arithmetic behind varDecimal. The tables set the rules: floating
 * and scaled values round half to even, text is parsed using the FormatSettings decimal separator,
 * and Null raises except where VarToStr maps it to empty text. References, by-reference scalars
 * and an IDispatch's default member are read before converting. The failure table also checks that
 * a failed conversion leaves its source unchanged.
 */
#include "ole/variant_convert.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ole/decimal.h"
#include "ole/safearray.h"
#include "ole/variant_ops.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "support/invariant_settings.h"
#include "support/variant_values.h"

namespace qob {
namespace {

using namespace testing;

using VariantConvertTest = InvariantSettingsTest;

// One table row: a source value, a target type and the exact expected Variant, compared with Same.
struct ConvertCase {
  Variant from;
  TVarType to;
  Variant expected;
};

TEST_F(VariantConvertTest, ScalarConversionsFollowOleRules) {
  // Currency is scaled by 10000. Cur(15000) prints "1.5", Cur(25000) is 2.5 and becomes 2, and
  // Cur(35000) is 3.5 and becomes 4. Double 1.23456 to Currency rounds at the fourth decimal,
  // giving Cur(12346). True becomes -1 as an Integer and "True" as text. Text turns into Boolean
  // in any letter case, with surrounding blanks allowed, and numeric text gives True when it is
  // not zero.
  const std::vector<ConvertCase> cases = {
      // Floating values round half to even.
      {Variant(2.5), varInteger, Variant(2)},
      {Variant(3.5), varInteger, Variant(4)},
      {Variant(-2.5), varSmallint, Small(-2)},
      {Sgl(254.5f), varByte, Byte(254)},
      {Cur(25000), varInteger, Variant(2)},
      {Cur(35000), varInteger, Variant(4)},
      {Cur(-25000), varInt64, Variant(int64_t{-2})},
      {Dec(u"2.5"), varInteger, Variant(2)},
      {Dec(u"-3.5"), varInteger, Variant(-4)},
      // Strings read with the regional settings; whole numbers stay exact.
      {Variant(u" 123 "), varInteger, Variant(123)},
      {Variant(u"1.5"), varInteger, Variant(2)},
      {Variant(u"9223372036854775807"), varInt64, Variant(std::numeric_limits<int64_t>::max())},
      {Variant(u"1.5"), varDouble, Variant(1.5)},
      {Variant(u"1.2345"), varCurrency, Cur(12345)},
      {Variant(u"0.1"), varDecimal, Dec(u"0.1")},
      {Variant(u"True"), varInteger, Variant(-1)},
      {Variant(u"4294967295"), varLongWord, LongWord(4294967295u)},
      // Booleans: True is -1 and prints as "True"; the texts convert back in any case.
      {Variant(true), varInteger, Variant(-1)},
      {Variant(true), varOleStr, Variant(u"True")},
      {Variant(false), varOleStr, Variant(u"False")},
      {Variant(u"tRUE"), varBoolean, Variant(true)},
      {Variant(u" false "), varBoolean, Variant(false)},
      {Variant(u"0"), varBoolean, Variant(false)},
      {Variant(u"2"), varBoolean, Variant(true)},
      {Variant(5), varBoolean, Variant(true)},
      {Dec(u"0.0"), varBoolean, Variant(false)},
      // Empty is zero, empty text or False.
      {Variant(), varInteger, Variant(0)},
      {Variant(), varOleStr, Variant(u"")},
      {Variant(), varBoolean, Variant(false)},
      // Numbers to text in the general format.
      {Variant(0.1), varOleStr, Variant(u"0.1")},
      {Sgl(0.1f), varOleStr, Variant(u"0.1")},
      {Variant(std::numeric_limits<int64_t>::min()), varOleStr, Variant(u"-9223372036854775808")},
      {LongWord(4294967295u), varOleStr, Variant(u"4294967295")},
      {Cur(15000), varOleStr, Variant(u"1.5")},
      {Dec(u"-1.50"), varOleStr, Variant(u"-1.5")},
      // Currency, Decimal and Double between each other.
      {Variant(1.23456), varCurrency, Cur(12346)},
      {Cur(12345), varDouble, Variant(1.2345)},
      {Variant(0.1), varDecimal, Dec(u"0.1")},
      {Dec(u"0.1"), varDouble, Variant(0.1)},
      {Dec(u"1.23456"), varCurrency, Cur(12346)},
      {Cur(-12345), varDecimal, Dec(u"-1.2345")},
      {Variant(int64_t{-7}), varDecimal, Dec(u"-7")},
      // Dates are days since 30 December 1899.
      {Variant(36526.5), varDate, Date(36526.5)},
      {Date(36526.25), varDouble, Variant(36526.25)},
      {Variant(7), varError, Variant::FromError(7)},
  };
  // The failure message names the source through Describe and the target through VarTypeName, so
  // the failing row can be found.
  for (const ConvertCase& c : cases)
    EXPECT_TRUE(Same(VarAsType(c.from, c.to), c.expected))
        << Describe(c.from) << " to " << Utf16ToUtf8(VarTypeName(c.to));
}

// With the default separator "1,5" is rejected. After DecimalSeparator is set to ',', both parsing
// and Decimal-to-text use the comma, so FormatSettings() is shared state that VarAsType reads on
// every call.
TEST_F(VariantConvertTest, DecimalSeparatorComesFromTheRegionalSettings) {
  EXPECT_THROW(VarAsType(Variant(u"1,5"), varDouble), EVariantTypeCastError);
  FormatSettings().DecimalSeparator = u',';
  EXPECT_TRUE(Same(VarAsType(Variant(u"1,5"), varDouble), Variant(1.5)));
  EXPECT_TRUE(Same(VarAsType(Variant(u"1,25"), varDecimal), Dec(u"1.25")));
  EXPECT_TRUE(Same(VarAsType(Dec(u"1.25"), varOleStr), Variant(u"1,25")));
}

TEST_F(VariantConvertTest, TextAndDatesRoundTrip) {
  // A Date becomes text in DateTimeToStr's format, and that text converts back to the same Date,
  // time of day included.
  const double date = EncodeDate(2000, 1, 2) + EncodeTime(13, 4, 5, 0);
  const Variant text = VarAsType(Date(date), varOleStr);
  EXPECT_EQ(text.StringView(), DateTimeToStr(date).view());
  EXPECT_TRUE(Same(VarAsType(text, varDate), Date(date)));
  EXPECT_TRUE(Same(VarAsType(Variant(u"1/2/2000"), varDate), Date(EncodeDate(2000, 1, 2))));
}

// Each row holds a checker instead of an exception type, so rows with different exception classes
// can share one vector.
struct FailureCase {
  Variant from;
  TVarType to;
  std::function<void(const Variant&, TVarType)> expectThrow;
};

// An empty message means only the exception class is checked. An exception of any other class
// escapes the lambda and fails the test.
template <class E>
std::function<void(const Variant&, TVarType)> Raises(std::u16string message = {}) {
  return [message](const Variant& from, TVarType to) {
    try {
      VarAsType(from, to);
      ADD_FAILURE() << Describe(from) << " converted to " << Utf16ToUtf8(VarTypeName(to));
    } catch (const E& e) {
      if (!message.empty()) {
        EXPECT_EQ(e.Message().view(), message);
      }
    }
  };
}

TEST_F(VariantConvertTest, BadConversionsRaiseAndLeaveTheSourceAlone) {
  // 32767.5 overflows Smallint because rounding half to even gives 32768, one past 32767. Null
  // raises EVariantError even when the target is text, and an array cannot become a scalar.
  const std::vector<FailureCase> cases = {
      {Variant(u"abc"), varInteger,
       Raises<EVariantTypeCastError>(
           u"Could not convert variant of type (String) into type (Integer)")},
      {Variant(u""), varDouble, Raises<EVariantTypeCastError>()},
      {Variant(u"12abc"), varCurrency, Raises<EVariantTypeCastError>()},
      {Variant(u"yes"), varBoolean, Raises<EVariantTypeCastError>()},
      {Variant(u"not a date"), varDate, Raises<EVariantTypeCastError>()},
      {Variant(32767.5), varSmallint,
       Raises<EVariantOverflowError>(
           u"Arithmetic overflow converting variant of type (Double) into type (Smallint)")},
      {Variant(300), varByte, Raises<EVariantOverflowError>()},
      {Variant(-1), varLongWord, Raises<EVariantOverflowError>()},
      {Variant(1e39), varSingle, Raises<EVariantOverflowError>()},
      {Variant(1e20), varCurrency, Raises<EVariantOverflowError>()},
      {Variant(3e6), varDate, Raises<EVariantOverflowError>()},
      {Variant(u"1/2/0050"), varDate, Raises<EVariantOverflowError>()},  // year 50
      {Variant(u"1e400"), varDouble, Raises<EVariantOverflowError>()},
      {Variant(u"-1e400"), varInteger, Raises<EVariantOverflowError>()},
      {Variant(1e30), varDecimal, Raises<EVariantOverflowError>()},
      {Variant(u"79228162514264337593543950336"), varDecimal, Raises<EVariantOverflowError>()},
      {Variant(u"922337203685477.5808"), varCurrency, Raises<EVariantOverflowError>()},
      {Variant(std::nan("")), varInteger, Raises<EVariantOverflowError>()},
      {Variant::Null(), varInteger, Raises<EVariantError>(u"Invalid NULL variant operation")},
      {Variant::Null(), varOleStr, Raises<EVariantError>(u"Invalid NULL variant operation")},
      {Variant::FromError(5), varOleStr, Raises<EVariantTypeCastError>()},
      {Variant(1), varDispatch, Raises<EVariantTypeCastError>()},
      {Variant(1), TVarType{15}, Raises<EVariantBadVarTypeError>()},
      {VarArrayOf(std::vector<Variant>{Variant(1)}), varInteger,
       Raises<EVariantTypeCastError>(
           u"Could not convert variant of type (Array Variant) into type (Integer)")},
  };
  // The copy is taken before the conversion so the source can be compared with it afterwards.
  for (const FailureCase& c : cases) {
    const Variant before(c.from);
    c.expectThrow(c.from, c.to);
    ASSERT_EQ(c.from.VType, before.VType);
    // Strings are compared by content, and other scalars byte for byte over TVarData. Arrays are
    // skipped, since a copy holds its own array and so a different pointer.
    if (c.from.IsString()) {
      EXPECT_EQ(c.from.StringView(), before.StringView());
    } else if (!c.from.IsArray()) {
      EXPECT_EQ(std::memcmp(&c.from, &before, sizeof(TVarData)), 0);
    }
  }
}

// refRef points at ref, which points at target, and both levels are followed. The by-reference
// integer is read again on every call, so the later write of 8 shows up.
TEST_F(VariantConvertTest, ReferencesAndByRefValuesAreReadThrough) {
  Variant target(u"42");
  const Variant ref = Variant::RefTo(&target);
  const Variant refRef = Variant::RefTo(const_cast<Variant*>(&ref));
  EXPECT_TRUE(Same(VarAsType(refRef, varInteger), Variant(42)));
  EXPECT_EQ(VarToStr(ref).view(), u"42");

  int32_t storage = 7;
  Variant byRef;
  byRef.VType = varByRef | varInteger;
  byRef.VPointer = &storage;
  EXPECT_TRUE(Same(VarAsType(byRef, varDouble), Variant(7.0)));
  storage = 8;
  EXPECT_EQ(VarToInt32(byRef), 8);
}

// VarToStr maps both Null and Empty to "", while VarToInt32 raises on Null. VarToCurrency returns
// the scaled value, 15000 for 1.5.
TEST_F(VariantConvertTest, HostValueHelpers) {
  EXPECT_EQ(VarToInt32(Variant(u"12")), 12);
  EXPECT_EQ(VarToInt64(Variant(1e15)), 1000000000000000);
  EXPECT_DOUBLE_EQ(VarToDouble(Cur(12345)), 1.2345);
  EXPECT_TRUE(VarToBool(Variant(u"True")));
  EXPECT_EQ(VarToCurrency(Variant(1.5)), 15000);
  EXPECT_DOUBLE_EQ(VarToDate(Variant(2.5)), 2.5);
  EXPECT_EQ(VarToStr(Variant::Null()).view(), u"");
  EXPECT_EQ(VarToStr(Variant()).view(), u"");
  EXPECT_THROW(VarToInt32(Variant::Null()), EVariantError);
  EXPECT_EQ(VarTypeName(varOleStr), u"String");
  EXPECT_EQ(VarTypeName(varArray | varInteger), u"Array Integer");
  EXPECT_EQ(VarTypeName(varLongWord), u"LongWord");
}

TEST_F(VariantConvertTest, ArraysConvertElementByElement) {
  const TSafeArrayBound bound{1, 2};
  // The bound and index spans are built from a pointer and a count, one element each.
  Variant ints = VarArrayCreate({&bound, 1}, varInteger);
  const int32_t first = 1, second = 2;
  SafeArrayPutElement(*ints.VArray, {&first, 1}, Variant(u"10"));
  SafeArrayPutElement(*ints.VArray, {&second, 1}, Variant(20));
  // Converting to varArray | varOleStr builds a String array with the same bounds (lower bound 1
  // is kept) and converts each element: "10" stays "10" and 20 becomes "20".
  const Variant texts = VarAsType(ints, varArray | varOleStr);
  ASSERT_EQ(texts.VType, varArray | varOleStr);
  EXPECT_EQ(SafeArrayLowBound(*texts.VArray, 1), 1);
  EXPECT_TRUE(Same(SafeArrayGetElement(*texts.VArray, {&first, 1}), Variant(u"10")));
  EXPECT_TRUE(Same(SafeArrayGetElement(*texts.VArray, {&second, 1}), Variant(u"20")));
}

// A host object whose default member is a fixed value, or that fails.
class DefaultValueObject : public IDispatch {
 public:
  explicit DefaultValueObject(Variant value, HRESULT failure = S_OK)
      : value_(std::move(value)), failure_(failure) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++refs_; }
  // Only decrements the count; the objects live on the test's stack frame.
  uint32_t Release() override { return --refs_; }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excepInfo, uint32_t*) override {
    if (id != DISPID_VALUE || flags != DISPATCH_PROPERTYGET || params->cArgs != 0)
      return DISP_E_MEMBERNOTFOUND;
    // EXCEPINFO is filled only for DISP_E_EXCEPTION, and only when the caller passed a buffer.
    if (failure_ == DISP_E_EXCEPTION && excepInfo) {
      excepInfo->bstrDescription = u"value unavailable";
      excepInfo->bstrSource = u"test object";
      excepInfo->scode = E_FAIL;
    }
    if (failure_ != S_OK) return failure_;
    *result = value_;
    return S_OK;
  }
  uint32_t refs() const { return refs_; }

 private:
  Variant value_;
  HRESULT failure_;
  // Starts at 1 for the creating code's own reference.
  uint32_t refs_ = 1;
};

// The default value 42 is fetched for text, for VarAdd (giving 43) and for VarCmp. When the member
// is missing, VarAsType raises a cast error but VarAdd raises an invalid-operation error.
// DISP_E_EXCEPTION becomes EOleException, which carries the description, source and scode from
// EXCEPINFO.
TEST_F(VariantConvertTest, ObjectsConvertThroughTheirDefaultValue) {
  DefaultValueObject answer(Variant(42));
  const Variant object(static_cast<IDispatch*>(&answer));
  EXPECT_TRUE(Same(VarAsType(object, varOleStr), Variant(u"42")));
  EXPECT_TRUE(Same(VarAdd(object, Variant(1)), Variant(43)));
  EXPECT_EQ(VarCmp(object, Variant(42)), VARCMP_EQ);

  DefaultValueObject none(Variant(), DISP_E_MEMBERNOTFOUND);
  const Variant plain(static_cast<IDispatch*>(&none));
  EXPECT_THROW(VarAsType(plain, varInteger), EVariantTypeCastError);
  EXPECT_THROW(VarAdd(plain, Variant(1)), EVariantInvalidOpError);

  DefaultValueObject failing(Variant(), DISP_E_EXCEPTION);
  const Variant broken(static_cast<IDispatch*>(&failing));
  try {
    VarToStr(broken);
    ADD_FAILURE() << "no exception";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message().view(), u"value unavailable");
    EXPECT_EQ(e.Source().view(), u"test object");
    EXPECT_EQ(e.ErrorCode(), E_FAIL);
  }
  // 2 is the initial count plus the reference held by object. Every temporary reference taken
  // during the conversions above must have been released.
  EXPECT_EQ(answer.refs(), 2u);  // only `object` holds a reference
}

// An empty expected text marks a row that must overflow.
struct DecimalCase {
  std::u16string_view left;
  char op;
  std::u16string_view right;
  std::u16string_view expected;
};

// Max + 0.4 rounds back to max, since 0.4 is below half. 1e-28 × 0.5 is a tie and rounds to the
// even 0, while 3e-28 × 0.5 = 1.5e-28 rounds to 2e-28. 1/3 keeps 28 decimals, and in 2/3 the last
// digit rounds up to 7. Max / 0.5 and max × 10 overflow.
TEST(DecimalTest, ArithmeticIsExactAndRoundsHalfToEven) {
  const std::vector<DecimalCase> cases = {
      {u"0.1", '+', u"0.2", u"0.3"},
      {u"1", '-', u"1.0000000000000000000000000001", u"-0.0000000000000000000000000001"},
      {u"79228162514264337593543950335", '+', u"0.4", u"79228162514264337593543950335"},
      {u"-79228162514264337593543950335", '+', u"79228162514264337593543950335", u"0"},
      {u"1.5", '*', u"1.5", u"2.25"},
      {u"-1.5", '*', u"2", u"-3"},
      {u"12345678901234.5678", '*', u"1000000", u"12345678901234567800"},
      {u"0.0000000000000000000000000001", '*', u"0.5", u"0"},
      {u"0.0000000000000000000000000003", '*', u"0.5", u"0.0000000000000000000000000002"},
      {u"1", '/', u"3", u"0.3333333333333333333333333333"},
      {u"2", '/', u"3", u"0.6666666666666666666666666667"},
      {u"-7", '/', u"2", u"-3.5"},
      {u"1", '/', u"0.0001", u"10000"},
      {u"79228162514264337593543950335", '/', u"0.5", u""},  // overflow
      {u"79228162514264337593543950335", '+', u"1", u""},
      {u"79228162514264337593543950335", '*', u"10", u""},
  };
  for (const DecimalCase& c : cases) {
    TDecimal a{}, b{};
    ASSERT_EQ(TryStrToDecimal(c.left, a), DecimalParseResult::kOk);
    ASSERT_EQ(TryStrToDecimal(c.right, b), DecimalParseResult::kOk);
    // Picks the operation from the row's character; every character other than + - * means
    // division.
    auto apply = [&] {
      switch (c.op) {
        case '+':
          return DecimalAdd(a, b);
        case '-':
          return DecimalSub(a, b);
        case '*':
          return DecimalMul(a, b);
        default:
          return DecimalDiv(a, b);
      }
    };
    const std::string label = Utf16ToUtf8(c.left) + " " + c.op + " " + Utf16ToUtf8(c.right);
    // An empty expected text demands an overflow exception; otherwise the result is printed and
    // compared.
    if (c.expected.empty()) {
      EXPECT_THROW(apply(), EVariantOverflowError) << label;
    } else {
      EXPECT_EQ(DecimalToString(apply()), c.expected) << label;
    }
  }
  TDecimal one{}, zero{};
  ASSERT_EQ(TryStrToDecimal(u"1", one), DecimalParseResult::kOk);
  EXPECT_THROW(DecimalDiv(one, zero), EZeroDivide);
}

// Leading and trailing blanks, exponents, a leading '+' and a leading '.' are accepted. 1e-40
// underflows to 0 and is not rejected. A 29th decimal place rounds away: …15 at 29 places becomes
// …2 at 28. Empty text, two points, an exponent without digits before it and trailing letters are
// all kInvalid.
TEST(DecimalTest, ParsingComparingAndRounding) {
  struct ParseCase {
    std::u16string_view text;
    std::u16string_view printed;  // empty: invalid
  };
  for (const ParseCase& c : std::vector<ParseCase>{
           {u" -2.50 ", u"-2.5"},
           {u"1e3", u"1000"},
           {u"1.5E-3", u"0.0015"},
           {u"+.5", u"0.5"},
           {u"1e-40", u"0"},
           {u"0.00000000000000000000000000015", u"0.0000000000000000000000000002"},
           {u"", u""},
           {u"1.2.3", u""},
           {u"e5", u""},
           {u"12a", u""}}) {
    TDecimal d{};
    const DecimalParseResult result = TryStrToDecimal(c.text, d);
    if (c.printed.empty()) {
      EXPECT_EQ(result, DecimalParseResult::kInvalid) << Utf16ToUtf8(c.text);
    } else {
      ASSERT_EQ(result, DecimalParseResult::kOk) << Utf16ToUtf8(c.text);
      EXPECT_EQ(DecimalToString(d), c.printed);
    }
  }
  TDecimal a{}, b{}, c{};
  ASSERT_EQ(TryStrToDecimal(u"1.0", a), DecimalParseResult::kOk);
  ASSERT_EQ(TryStrToDecimal(u"1", b), DecimalParseResult::kOk);
  ASSERT_EQ(TryStrToDecimal(u"1.00000000000000000001", c), DecimalParseResult::kOk);
  // 1.0 equals 1 despite its different scale, and negated zero compares equal to zero.
  EXPECT_EQ(DecimalCompare(a, b), 0);
  EXPECT_EQ(DecimalCompare(c, b), 1);
  EXPECT_EQ(DecimalCompare(DecimalNegate(c), b), -1);
  EXPECT_EQ(DecimalCompare(DecimalNegate(DecimalFromInt64(0)), DecimalFromInt64(0)), 0);

  int64_t whole = 0;
  // Conversion to Int64 rounds half to even (2.5 to 2, 3.5 to 4) and accepts INT64_MIN. One above
  // INT64_MAX is refused with false.
  for (auto [text, expected] : std::vector<std::pair<std::u16string_view, int64_t>>{
           {u"2.5", 2}, {u"3.5", 4}, {u"-2.5", -2}, {u"-9223372036854775808", INT64_MIN}}) {
    TDecimal d{};
    ASSERT_EQ(TryStrToDecimal(text, d), DecimalParseResult::kOk);
    ASSERT_TRUE(TryDecimalToInt64(d, whole));
    EXPECT_EQ(whole, expected) << Utf16ToUtf8(text);
  }
  TDecimal big{};
  ASSERT_EQ(TryStrToDecimal(u"9223372036854775808", big), DecimalParseResult::kOk);
  EXPECT_FALSE(TryDecimalToInt64(big, whole));
  // c = 1 + 1e-20, and the difference is below Double precision, so it converts to exactly 1.0.
  EXPECT_DOUBLE_EQ(DecimalToDouble(c), 1.0);
}

}  // namespace
}  // namespace qob
