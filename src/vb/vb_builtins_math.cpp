// Numeric built-ins. Floating faults that finite arguments cause raise the
// runtime's exceptions instead of giving Inf or NaN.
#include <cmath>
#include <cstdint>

#include "ole/variant_convert.h"
#include "ole/variant_support.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"
#include "vb/vb_builtins.h"
#include "vm/value_ops_general.h"

namespace qob::vb_builtins {

namespace {

double FloatArg(const Variant* AArgs, int32_t AIndex = 0) {
  return VarToDouble(Arg(AArgs, AIndex));
}

// The Double result AResult of a function of AValue, checked for faults.
Variant CheckedFloat(double AResult, double AValue) {
  CheckFloatResult(AResult, AValue, 0.0);
  return Variant(AResult);
}

// The largest power of ten Round takes as a number of decimals, and the
// powers themselves (exact in a double up to 10^22).
constexpr int32_t kMaxRoundDigits = 16;
constexpr double kPowersOfTen[kMaxRoundDigits + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// A colour part: the argument modulo 256, never negative.
int32_t ColourPart(const Variant* AArgs, int32_t AIndex) {
  const int32_t value = VarToInt32(Arg(AArgs, AIndex)) % 256;
  return value < 0 ? value + 256 : value;
}

}  // namespace

void TAbs::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (Arg(AArgs, 0).IsNull()) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(std::fabs(FloatArg(AArgs)));
}

void TAtn::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(std::atan(FloatArg(AArgs)));
}

void TCos::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const double x = FloatArg(AArgs);
  AResult = CheckedFloat(std::cos(x), x);
}

void TSin::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const double x = FloatArg(AArgs);
  AResult = CheckedFloat(std::sin(x), x);
}

void TTan::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const double x = FloatArg(AArgs);
  AResult = CheckedFloat(std::tan(x), x);
}

// The square root; a negative argument has none.
void TSqr::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const double x = FloatArg(AArgs);
  if (x < 0) RaiseValueError();
  AResult = Variant(std::sqrt(x));
}

void TExp::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const double x = FloatArg(AArgs);
  AResult = CheckedFloat(std::exp(x), x);
}

void TInt::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (Arg(AArgs, 0).IsNull()) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(std::floor(FloatArg(AArgs)));
}

void TFix::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (Arg(AArgs, 0).IsNull()) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(std::trunc(FloatArg(AArgs)));
}

void TLog::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const double x = FloatArg(AArgs);
  if (x == 0) throw EZeroDivide();  // the logarithm's pole
  AResult = CheckedFloat(std::log(x), x);
}

// Halves go to the even neighbour (nearbyint in the default rounding mode).
void TRound::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 2);
  const double x = FloatArg(AArgs);
  if (ACall.FArgCount == 1) {
    int64_t rounded = 0;
    if (!variant_detail::TryRoundToInt64(x, rounded)) throw EIntOverflow();
    AResult = Variant(rounded);
    return;
  }
  const int32_t digits = VarToInt32(Arg(AArgs, 1));
  if (digits < 0 || digits > kMaxRoundDigits) RaiseValueError();
  const double scale = kPowersOfTen[digits];
  const double scaled = x * scale;
  CheckFloatResult(scaled, x, scale);
  AResult = Variant(std::nearbyint(scaled) / scale);
}

void TSgn::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (Arg(AArgs, 0).IsNull()) RaiseValueError();
  const double x = FloatArg(AArgs);
  AResult = Variant(int32_t{x > 0 ? 1 : (x < 0 ? -1 : 0)});
}

void TRnd::DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant(RandomDouble());
}

void TRandomize::DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant&) {
  Randomize();
}

void TRGB::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult =
      Variant(ColourPart(AArgs, 0) + 256 * ColourPart(AArgs, 1) + 65536 * ColourPart(AArgs, 2));
}

}  // namespace qob::vb_builtins
