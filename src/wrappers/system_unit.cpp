// The System unit's routines, constants and variables, types and its set,
// object, record and event helpers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "rtl/random.h"
#include "vm/virt_machine.h"
#include "wrappers/system_types.h"
#include "wrappers/type_operations.h"

namespace qob {

namespace {

using P = TQOBPredType;

// Answers the predefined type's wrapper by address; RegisterMembers passes it as a function's
// result type.
const TQOBTypeWrapperClass* Pred(P AType) {
  return &PredTypeWrapper(AType);
}

// Deref makes a by-reference argument read as the value it refers to. Write-backs instead go
// through QOBWriteBack on the raw AArgs entry, so the reference itself is updated.
const Variant& Arg(const Variant* AArgs, int32_t AIndex) {
  return AArgs[AIndex].Deref();
}

// Floating results: never a silent NaN or infinity.
double Checked(double AValue) {
  // NaN raises EInvalidOp and either infinity raises EOverflow, checked in that order.
  if (std::isnan(AValue)) throw EInvalidOp();
  if (std::isinf(AValue)) throw EOverflow();
  return AValue;
}

// A floating value as a 64-bit integer; NaN, infinities and values beyond
// the range are the runtime's invalid-operation error.
int64_t ToInt64(double AValue) {
  // The bound 9223372036854775808.0 is 2^63. INT64_MAX has no exact double, so anything that
  // rounds up to 2^63 is rejected by the >= test. The lower bound -2^63 is exact and stays in
  // range, so the cast below never overflows.
  if (!std::isfinite(AValue) || AValue >= 9223372036854775808.0 || AValue < -9223372036854775808.0)
    throw EInvalidOp();
  return static_cast<int64_t>(AValue);
}

// Round half to even, as the runtime rounds.
int64_t RoundHalfEven(double AValue) {
  // nearbyint honours the current rounding mode. In the default round-to-nearest mode, 2.5 gives
  // 2, 3.5 gives 4 and -2.5 gives -2; ToInt64 then range-checks the result.
  return ToInt64(std::nearbyint(AValue));
}

// The first argument as a double, as the one-argument math routines read it.
double X(const Variant* AArgs) {
  return VarToDouble(Arg(AArgs, 0));
}

// 1-based string indexes clamp to the string.
size_t ClampIndex(int64_t AIndex, size_t ALength) {
  // Converts to a 0-based offset: index 0 or below gives 0, and an index past the end gives the
  // length. For length 5, index 3 gives 2 and index 9 gives 5.
  if (AIndex < 1) return 0;
  return std::min(static_cast<size_t>(AIndex - 1), ALength);
}

// A negative count becomes 0, and any count is capped at what remains, so substr and erase never
// run past the end.
size_t ClampCount(int64_t ACount, size_t AAvailable) {
  if (ACount < 0) return 0;
  return std::min(static_cast<size_t>(ACount), AAvailable);
}

// The error_code's text becomes the message and its numeric value the error code.
[[noreturn]] void RaiseInOut(const std::error_code& AError) {
  throw EInOutError(WideString::FromUtf8(AError.message()), AError.value());
}

// The script string is encoded as UTF-8 to build the path.
std::filesystem::path PathOf(const Variant& AValue) {
  return std::filesystem::path(VarToStr(AValue).ToUtf8());
}

// Shared signature of every invoke procedure. AArgs holds N arguments, and IsGet tells a variable
// read from a write, as RandSeed needs; AObj carries the wrapper invoked on.
#define QOB_PROC(Name) \
  Variant Name(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t N, bool IsGet)

// Invoke procedures name every parameter; not all use them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

QOB_PROC(SysAbs) {
  return Variant(std::fabs(X(AArgs)));
}
QOB_PROC(SysArcTan) {
  return Variant(std::atan(X(AArgs)));
}
QOB_PROC(SysCos) {
  return Variant(Checked(std::cos(X(AArgs))));
}
QOB_PROC(SysSin) {
  return Variant(Checked(std::sin(X(AArgs))));
}
QOB_PROC(SysExp) {
  return Variant(Checked(std::exp(X(AArgs))));
}
// The result keeps the sign of the input: -2.75 gives -0.75.
QOB_PROC(SysFrac) {
  const double x = Checked(X(AArgs));
  return Variant(x - std::trunc(x));
}
QOB_PROC(SysInt) {
  return Variant(std::trunc(Checked(X(AArgs))));
}
QOB_PROC(SysLn) {
  // Zero raises EZeroDivide and negatives raise EInvalidOp, both before log is called, so only a
  // finite result comes back.
  const double x = X(AArgs);
  if (x == 0) throw EZeroDivide();
  if (x < 0) throw EInvalidOp();
  return Variant(Checked(std::log(x)));
}
QOB_PROC(SysSqr) {
  const double x = X(AArgs);
  // A square that overflows to infinity, such as 1e200 * 1e200, becomes EOverflow through Checked.
  return Variant(Checked(x * x));
}
QOB_PROC(SysSqrt) {
  const double x = X(AArgs);
  if (x < 0) throw EInvalidOp();
  return Variant(Checked(std::sqrt(x)));
}
QOB_PROC(SysPi) {
  return Variant(3.1415926535897932385);
}
// The result is an Int64, which is why Round is registered with the Int64 type.
QOB_PROC(SysRound) {
  return Variant(RoundHalfEven(X(AArgs)));
}
QOB_PROC(SysTrunc) {
  return Variant(ToInt64(X(AArgs)));
}
QOB_PROC(SysOdd) {
  // Works on the low bit of the integer, so negatives answer too: -3 & 1 is 1, so -3 is odd.
  return Variant((VarToInt64(Arg(AArgs, 0)) & 1) != 0);
}

QOB_PROC(SysAnsiToUtf8) {
  // Each UTF-8 byte becomes one character of the 8-bit string.
  const std::string bytes = VarToStr(Arg(AArgs, 0)).ToUtf8();
  std::u16string text;
  for (unsigned char c : bytes) text += static_cast<char16_t>(c);
  return Variant(WideString(text));
}

QOB_PROC(SysAssert) {
  // Registered with a minimum of one argument and more allowed; the upper bound of two is enforced
  // here.
  if (N < 1 || N > 2) QOBRaiseWrongArgCount(u"Assert");
  if (VarToBool(Arg(AArgs, 0))) return {};
  if (N == 2) throw EAssertionFailed(VarToStr(Arg(AArgs, 1)));
  throw EAssertionFailed(WideString(u"Assertion failure"));
}

QOB_PROC(SysChr) {
  // Only the low 8 bits count: 321 & 0xFF is 65, giving 'A'.
  const char16_t c = static_cast<char16_t>(VarToInt64(Arg(AArgs, 0)) & 0xFF);
  return Variant(WideString(std::u16string_view(&c, 1)));
}

QOB_PROC(SysCompToCurrency) {
  // Rounds to a whole number, then checks against INT64_MAX and INT64_MIN divided by
  // kCurrencyScale before multiplying, so the scaled product cannot wrap.
  const int64_t value = RoundHalfEven(X(AArgs));
  if (value > INT64_MAX / kCurrencyScale || value < INT64_MIN / kCurrencyScale) throw EOverflow();
  return Variant::FromCurrency(value * kCurrencyScale);
}
QOB_PROC(SysCompToDouble) {
  return Variant(static_cast<double>(RoundHalfEven(X(AArgs))));
}
QOB_PROC(SysCurrencyToComp) {
  // Dividing the currency's scaled integer by kCurrencyScale gives its value. That value is
  // rounded half to even and written, as a double, into the second (by-reference) argument.
  const double value = static_cast<double>(VarToCurrency(Arg(AArgs, 0))) / kCurrencyScale;
  QOBWriteBack(AArgs[1], Variant(static_cast<double>(RoundHalfEven(value))));
  return {};
}
QOB_PROC(SysDoubleToComp) {
  QOBWriteBack(AArgs[1], Variant(static_cast<double>(RoundHalfEven(X(AArgs)))));
  return {};
}

// Takes one or more arguments of any type, each converted with VarToStr and appended in order.
QOB_PROC(SysConcat) {
  std::u16string text;
  for (int32_t i = 0; i < N; ++i) text += VarToStr(Arg(AArgs, i)).view();
  return Variant(WideString(text));
}

QOB_PROC(SysCopy) {
  // Copy('Hello', 2, 3) gives from 1 and count min(3, 4) = 3, so 'ell'. A start past the end gives
  // from 5 and count 0, so an empty string.
  const WideString s = VarToStr(Arg(AArgs, 0));
  const size_t from = ClampIndex(VarToInt64(Arg(AArgs, 1)), s.size());
  const size_t count = ClampCount(VarToInt64(Arg(AArgs, 2)), s.size() - from);
  return Variant(WideString(s.view().substr(from, count)));
}

QOB_PROC(SysDelete) {
  // An index outside 1..length leaves the string unchanged, but it is still written back.
  // Delete('Hello', 2, 10) erases min(10, 4) = 4 characters, leaving 'H'.
  std::u16string s = VarToStr(Arg(AArgs, 0)).str();
  const int64_t index = VarToInt64(Arg(AArgs, 1));
  if (index >= 1 && static_cast<size_t>(index) <= s.size()) {
    const size_t from = static_cast<size_t>(index - 1);
    s.erase(from, ClampCount(VarToInt64(Arg(AArgs, 2)), s.size() - from));
  }
  QOBWriteBack(AArgs[0], Variant(WideString(s)));
  return {};
}

QOB_PROC(SysInsert) {
  // Arguments are source, target, index. The index is clamped to the target, so 0 inserts at the
  // front and any index past the end appends.
  const WideString source = VarToStr(Arg(AArgs, 0));
  std::u16string s = VarToStr(Arg(AArgs, 1)).str();
  s.insert(ClampIndex(VarToInt64(Arg(AArgs, 2)), s.size()), source.view());
  QOBWriteBack(AArgs[1], Variant(WideString(s)));
  return {};
}

QOB_PROC(SysLength) {
  // Counts UTF-16 code units, not characters.
  return Variant(static_cast<int32_t>(VarToStr(Arg(AArgs, 0)).size()));
}

// An empty substring answers 0 rather than 1. Otherwise the 0-based find result is turned 1-based,
// with 0 for not found.
QOB_PROC(SysPos) {
  const WideString sub = VarToStr(Arg(AArgs, 0));
  const WideString s = VarToStr(Arg(AArgs, 1));
  if (sub.empty()) return Variant(int32_t{0});
  const size_t at = s.view().find(sub.view());
  return Variant(at == std::u16string_view::npos ? 0 : static_cast<int32_t>(at + 1));
}

QOB_PROC(SysSetLength) {
  std::u16string s = VarToStr(Arg(AArgs, 0)).str();
  const int64_t length = VarToInt64(Arg(AArgs, 1));
  // Lengths above 2^30 code units raise ERangeError. Growing pads with spaces and shrinking
  // truncates.
  if (length < 0 || length > (int64_t{1} << 30)) throw ERangeError();
  s.resize(static_cast<size_t>(length), u' ');
  QOBWriteBack(AArgs[0], Variant(WideString(s)));
  return {};
}

QOB_PROC(SysStr) {
  // The last argument always receives the text. With three arguments the middle one is the width;
  // with four, the width and then the decimals.
  if (N < 2 || N > 4) QOBRaiseWrongArgCount(u"Str");
  const Variant& value = Arg(AArgs, 0);
  const int64_t width = N >= 3 ? VarToInt64(Arg(AArgs, 1)) : 0;
  std::string text;
  const TVarType type = value.Type();
  // varOleStr is grouped with the floating types, so a numeric string is formatted through
  // VarToDouble rather than VarToInt64.
  const bool isFloat = type == varDouble || type == varSingle || type == varCurrency ||
                       type == varDate || type == varDecimal || type == varOleStr;
  if (N == 4) {
    // Decimals are clamped to 0..64. The largest double needs 309 integer digits, plus sign, point
    // and 64 decimals, which is about 375 characters and fits the 400-byte buffer.
    const int64_t decimals = std::clamp<int64_t>(VarToInt64(Arg(AArgs, 2)), 0, 64);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), VarToDouble(value));
    text = buffer;
  } else if (isFloat) {
    text = VarToStr(Variant(VarToDouble(value))).ToUtf8();
  } else {
    text = std::to_string(VarToInt64(value));
  }
  // Left-pads with spaces only when the width exceeds the text and is under 4096. For example, 42
  // with width 5 gives '   42'.
  if (width > 0 && static_cast<size_t>(width) > text.size() && width < 4096)
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  QOBWriteBack(AArgs[N - 1], Variant(WideString::FromUtf8(text)));
  return {};
}

QOB_PROC(SysChDir) {
  std::error_code error;
  // Any failure becomes EInOutError through RaiseInOut.
  std::filesystem::current_path(PathOf(Arg(AArgs, 0)), error);
  if (error) RaiseInOut(error);
  return {};
}
QOB_PROC(SysMkDir) {
  std::error_code error;
  // create_directory reports an existing directory by returning false with no error. Setting
  // file_exists makes that case raise too.
  if (!std::filesystem::create_directory(PathOf(Arg(AArgs, 0)), error) && !error)
    error = std::make_error_code(std::errc::file_exists);
  if (error) RaiseInOut(error);
  return {};
}
QOB_PROC(SysRmDir) {
  std::error_code error;
  const std::filesystem::path path = PathOf(Arg(AArgs, 0));
  // A path that exists but is not a directory gets not_a_directory. remove deletes only an empty
  // directory, and a non-empty one reports an error that is raised.
  if (!std::filesystem::is_directory(path, error) && !error)
    error = std::make_error_code(std::errc::not_a_directory);
  if (!error) std::filesystem::remove(path, error);
  if (error) RaiseInOut(error);
  return {};
}
// The first argument is not read; the current directory is written into the second.
QOB_PROC(SysGetDir) {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  if (error) RaiseInOut(error);
  QOBWriteBack(AArgs[1], Variant(WideString::FromUtf8(path.string())));
  return {};
}

// The exception currently being handled, as a script value.
QOB_PROC(SysExceptObject) {
  return ExceptionToVar(QOBHandledException());
}

// Serves both MaxInt and MaxLongint.
QOB_PROC(SysMaxInt) {
  return Variant(int32_t{2147483647});
}

QOB_PROC(SysRandom) {
  // No arguments gives a double from RandomDouble. With one argument, a limit of 0 or below
  // answers 0, and larger limits are capped at INT32_MAX before RandomBelow.
  if (N == 0) return Variant(RandomDouble());
  if (N != 1) QOBRaiseWrongArgCount(u"Random");
  const int64_t limit = VarToInt64(Arg(AArgs, 0));
  if (limit <= 0) return Variant(int32_t{0});
  return Variant(RandomBelow(static_cast<int32_t>(std::min<int64_t>(limit, INT32_MAX))));
}
QOB_PROC(SysRandomize) {
  Randomize();
  return {};
}
QOB_PROC(SysRandSeed) {
  // Registered as a variable, so reads arrive with IsGet set and writes carry the new seed as the
  // first argument.
  if (IsGet) return Variant(RandSeed());
  SetRandSeed(VarToInt32(Arg(AArgs, 0)));
  return {};
}

// Sets: 32-bit integers, element e standing for bit e and 31.
uint32_t BitOf(const Variant& AElement) {
  // Only the low five bits of the element count, so element 33 is bit 1, the same as element 1.
  return uint32_t{1} << (static_cast<uint32_t>(VarToInt64(AElement)) & 31u);
}
uint32_t SetOf(const Variant& ASet) {
  // Values wider than 32 bits lose their high bits.
  return static_cast<uint32_t>(VarToInt64(ASet));
}

QOB_PROC(SysInclude) {
  // The set is the first (by-reference) argument and is rewritten as an int32.
  const uint32_t set = SetOf(Arg(AArgs, 0)) | BitOf(Arg(AArgs, 1));
  QOBWriteBack(AArgs[0], Variant(static_cast<int32_t>(set)));
  return {};
}
QOB_PROC(SysExclude) {
  const uint32_t set = SetOf(Arg(AArgs, 0)) & ~BitOf(Arg(AArgs, 1));
  QOBWriteBack(AArgs[0], Variant(static_cast<int32_t>(set)));
  return {};
}
QOB_PROC(SysSetIn) {
  // The element comes first and the set second, the reverse of Include and Exclude.
  return Variant((SetOf(Arg(AArgs, 1)) & BitOf(Arg(AArgs, 0))) != 0);
}
QOB_PROC(SysSetMake) {
  uint32_t set = 0;
  // Called with no arguments, this gives 0, the same value as SetEmpty.
  for (int32_t i = 0; i < N; ++i) set |= BitOf(Arg(AArgs, i));
  return Variant(static_cast<int32_t>(set));
}
QOB_PROC(SysSetEmpty) {
  return Variant(int32_t{0});
}

QOB_PROC(SysObjectIs) {
  // A nil object answers false; a nil type matches any object; otherwise the test follows
  // inheritance.
  TObject* object = TObject_sw::FromVar(AArgs[0]);
  TClass type = ClassFromVar(AArgs[1], nullptr);
  return Variant(object != nullptr && (!type || object->InheritsFrom(type)));
}

const TQOBRecordWrapperClass* RecordTypeOf(const Variant& AType) {
  // A type that is not a record wrapper raises a value error. A null result is passed on for the
  // caller to handle.
  const TQOBTypeWrapperClass* type = VarToTypeWrapperClass(AType, true);
  if (type && type->Kind() != TQOBWrapperKind::Record) QOBRaiseValueError();
  return static_cast<const TQOBRecordWrapperClass*>(type);
}

QOB_PROC(SysRecIs) {
  // Matches on exact wrapper class identity, with no inheritance. A wrapper that is not a record
  // raises a value error.
  TQOBDispWrapper* record = VarToWrapper(AArgs[0], true);
  if (record && !dynamic_cast<TQOBRecordWrapper*>(record)) QOBRaiseValueError();
  const TQOBRecordWrapperClass* type = RecordTypeOf(AArgs[1]);
  return Variant(record && type && &record->WrapperClass() == type);
}
QOB_PROC(SysRecNew) {
  // Unlike RecIs, a nil type is an error here.
  const TQOBRecordWrapperClass* type = RecordTypeOf(AArgs[0]);
  if (!type) QOBRaiseValueError();
  return type->Create()->ToVariant();
}
QOB_PROC(SysRecCopy) {
  // VarToWrapper is called with false here, unlike RecIs; anything that is not a record wrapper
  // raises a value error.
  auto* record = dynamic_cast<TQOBRecordWrapper*>(VarToWrapper(AArgs[0], false));
  if (!record) QOBRaiseValueError();
  return record->CopyWrapper()->ToVariant();
}
QOB_PROC(SysEventMake) {
  // The invoked object is taken to be the System unit wrapper. The handler is bound to that unit's
  // script control and names the procedure given as the argument.
  auto* unit = static_cast<TQOBUnitWrapper*>(AObj.Wrapper);
  return EventHandlerToVar(unit->ScriptControl(), VarToStr(Arg(AArgs, 0)));
}

#pragma GCC diagnostic pop
#undef QOB_PROC

}  // namespace

// For AddFunction and AddProcedure, the number is the fewest arguments and the flag lets more
// follow. Procedures with an upper bound, such as Assert, Random and Str, check it themselves.
void System_sw::RegisterMembers(TQOBUnitWrapperData& AData) const {
  // The root classes. TObject is the only one this runtime has: it has no
  // reference-counted, aggregated or contained object bases
  // (TInterfacedObject, TAggregatedObject, TContainedObject) and no
  // attribute classes (TCustomAttribute), so those are not published.
  AData.AddType(TObject_sw::Class());

  // Looked up once, since many registrations share these result types.
  const auto* extended = Pred(P::Extended);
  const auto* integer = Pred(P::Integer);
  const auto* string = Pred(P::String);
  AData.AddFunction(u"Abs", &SysAbs, extended, 1, false);
  AData.AddFunction(u"AnsiToUtf8", &SysAnsiToUtf8, string, 1, false);
  AData.AddFunction(u"ArcTan", &SysArcTan, extended, 1, false);
  AData.AddProcedure(u"Assert", &SysAssert, 1, true);
  AData.AddProcedure(u"ChDir", &SysChDir, 1, false);
  AData.AddFunction(u"Chr", &SysChr, Pred(P::Char), 1, false);
  AData.AddFunction(u"CompToCurrency", &SysCompToCurrency, Pred(P::Currency), 1, false);
  AData.AddFunction(u"CompToDouble", &SysCompToDouble, Pred(P::Double), 1, false);
  AData.AddFunction(u"Concat", &SysConcat, string, 1, true);
  AData.AddFunction(u"Copy", &SysCopy, string, 3, false);
  AData.AddFunction(u"Cos", &SysCos, extended, 1, false);
  AData.AddProcedure(u"CurrencyToComp", &SysCurrencyToComp, 2, false);
  AData.AddProcedure(u"Delete", &SysDelete, 3, false);
  AData.AddProcedure(u"DoubleToComp", &SysDoubleToComp, 2, false);
  // Typed as TObject so any exception class wrapper can carry the result.
  AData.AddFunction(u"ExceptObject", &SysExceptObject, &TObject_sw::Class(), 0, false);
  AData.AddFunction(u"Exp", &SysExp, extended, 1, false);
  AData.AddFunction(u"Frac", &SysFrac, extended, 1, false);
  AData.AddProcedure(u"GetDir", &SysGetDir, 2, false);
  AData.AddProcedure(u"Insert", &SysInsert, 3, false);
  AData.AddFunction(u"Int", &SysInt, extended, 1, false);
  AData.AddFunction(u"Length", &SysLength, integer, 1, false);
  AData.AddFunction(u"Ln", &SysLn, extended, 1, false);
  // Both constants share one procedure and so always agree.
  AData.AddConstant(u"MaxInt", &SysMaxInt, integer);
  AData.AddConstant(u"MaxLongint", &SysMaxInt, integer);
  AData.AddProcedure(u"MkDir", &SysMkDir, 1, false);
  AData.AddFunction(u"Odd", &SysOdd, Pred(P::Boolean), 1, false);
  AData.AddFunction(u"Pi", &SysPi, extended, 0, false);
  AData.AddFunction(u"Pos", &SysPos, integer, 2, false);
  AData.AddFunction(u"Random", &SysRandom, extended, 0, true);
  AData.AddProcedure(u"Randomize", &SysRandomize, 0, false);
  // One procedure serves both reading and assigning RandSeed.
  AData.AddVariable(u"RandSeed", &SysRandSeed, integer);
  AData.AddProcedure(u"RmDir", &SysRmDir, 1, false);
  AData.AddFunction(u"Round", &SysRound, Pred(P::Int64), 1, false);
  AData.AddProcedure(u"SetLength", &SysSetLength, 2, false);
  AData.AddFunction(u"Sin", &SysSin, extended, 1, false);
  AData.AddFunction(u"Sqr", &SysSqr, extended, 1, false);
  AData.AddFunction(u"Sqrt", &SysSqrt, extended, 1, false);
  AData.AddProcedure(u"Str", &SysStr, 2, true);
  AData.AddFunction(u"Trunc", &SysTrunc, Pred(P::Int64), 1, false);

  // The predefined types; a later name answers lookups (Int64, Char).
  for (P type :
       {P::Boolean,   P::WordBool,    P::Integer,    P::Cardinal,   P::Int64,    P::UInt64,
        P::NativeInt, P::NativeUInt,  P::FixedInt,   P::FixedUInt,  P::Single,   P::Double,
        P::Extended,  P::Int64,       P::Currency,   P::Byte,       P::SmallInt, P::ShortInt,
        P::Word,      P::Longword,    P::Longint,    P::Char,       P::AnsiChar, P::WideChar,
        P::String,    P::ShortString, P::AnsiString, P::WideString, P::Variant,  P::OleVariant})
    AData.AddType(PredTypeWrapper(type));
  // No TVarRecord: Variants here never hold records (see TVarData_sw).
  AData.AddType(TGUID_sw::Class());
  AData.AddType(TVarData_sw::Class());
  AData.AddType(TTextLineBreakStyle_sw::Class());
  AData.AddType(PredTypeWrapper(P::RawByteString));
  AData.AddType(PredTypeWrapper(P::UnicodeString));
  AData.AddType(TPtrWrapper_sw::Class());
  AData.AddType(TMethod_sw::Class());

  // Sets are plain 32-bit integers, as BitOf and SetOf read them.
  AData.AddProcedure(u"Include", &SysInclude, 2, false);
  AData.AddProcedure(u"Exclude", &SysExclude, 2, false);
  AData.AddFunction(u"SetIn", &SysSetIn, Pred(P::Boolean), 2, false);
  AData.AddFunction(u"SetMake", &SysSetMake, integer, 0, true);
  AData.AddFunction(u"SetEmpty", &SysSetEmpty, integer, 0, false);
  AData.AddFunction(u"ObjectIs", &SysObjectIs, Pred(P::Boolean), 2, false);
  AData.AddFunction(u"RecIs", &SysRecIs, Pred(P::Boolean), 2, false);
  // Record results are typed as TObject, as the script-facing result type.
  AData.AddFunction(u"RecNew", &SysRecNew, &TObject_sw::Class(), 1, false);
  AData.AddFunction(u"RecCopy", &SysRecCopy, &TObject_sw::Class(), 1, false);
  AData.AddFunction(u"EventMake", &SysEventMake, &TObject_sw::Class(), 1, false);
}

}  // namespace qob
