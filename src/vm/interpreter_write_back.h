// The run-time half of copy-in and write-back (compiler/designator.h): a
// value read from an element or a property is kept in a pair of local slots,
// the value and what it was when read, so that after the call the code can
// tell whether the callee changed it.
#pragma once

#include <cstring>

#include "ole/variant.h"

namespace qob::writeback {

// Keeps AValue in APair[0] and what it is now in APair[1]. An array is
// changed in place, so comparing would not tell; its second slot holds a
// reference, which means "changed".
inline void Keep(Variant* APair, Variant&& AValue) {
  APair[0] = std::move(AValue);
  if (APair[0].IsArray())
    APair[1] = Variant::RefTo(&APair[0]);
  else
    APair[1] = APair[0];
}

// Turns the argument in ASlot into a reference to its kept copy. A
// reference (a variable that has one) is passed as it is, with nothing to
// write back.
inline void PassArgument(Variant* APair, Variant& ASlot) {
  if (ASlot.IsRef()) {
    APair[0] = ASlot;
    APair[1].Clear();
    return;
  }
  Keep(APair, std::move(ASlot));
  ASlot = Variant::RefTo(&APair[0]);
}

// Whether the kept value is still what was read. The copy taken then holds
// its own reference to a string or object, so the same bits mean the same
// value.
inline bool Unchanged(const Variant* APair) {
  if (APair[0].IsRef()) return true;
  if (APair[1].IsRef()) return false;
  return std::memcmp(static_cast<const TVarData*>(&APair[0]),
                     static_cast<const TVarData*>(&APair[1]), sizeof(TVarData)) == 0;
}

}  // namespace qob::writeback
