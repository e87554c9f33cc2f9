// The general path of the value operations (OLE Automation Variant
// operations and the language's own Concat, Power, Eqv and Imp rules), and
// the floating-point fault checks shared with the direct double path.
#pragma once

#include <cmath>
#include <cstdint>

#include "ole/variant.h"
#include "vm/value_ops.h"

namespace qob {

// Operands are already dereferenced; `AResult` may alias either of them.
void GeneralBinaryOp(const Variant& ALeft, const Variant& ARight, Variant& AResult,
                     TQOBOperator AOp);
bool GeneralCompare(const Variant& ALeft, const Variant& ARight, TQOBOperator AOp);

// Linux reports floating faults only as Inf or NaN results: a fault is a
// result that is not finite although finite operands produced it (NaN
// operands give NaN quietly; an infinite operand may give an infinity).
enum class TQOBFloatFault : uint8_t { kNone, kInvalidOp, kOverflow };
inline TQOBFloatFault FloatFaultOf(double AResult, double ALeft, double ARight) noexcept {
  if (std::isfinite(AResult) || std::isnan(ALeft) || std::isnan(ARight))
    return TQOBFloatFault::kNone;
  if (std::isnan(AResult)) return TQOBFloatFault::kInvalidOp;
  return std::isfinite(ALeft) && std::isfinite(ARight) ? TQOBFloatFault::kOverflow
                                                       : TQOBFloatFault::kNone;
}
// Raises the runtime's exception for a fault other than kNone.
[[noreturn]] void RaiseFloatFault(TQOBFloatFault AFault);
inline void CheckFloatResult(double AResult, double ALeft, double ARight) {
  if (!std::isfinite(AResult)) [[unlikely]]
    if (const TQOBFloatFault fault = FloatFaultOf(AResult, ALeft, ARight);
        fault != TQOBFloatFault::kNone)
      RaiseFloatFault(fault);
}

}  // namespace qob
