// Name scopes: an object of this process may vouch that its names map to
// dispatch ids the same way for as long as it answers the same scope
// number, so that a caller which looked a name up under that number may
// use the id it got then instead of calling GetIDsOfNames again.
#pragma once

#include <cstdint>

#include "ole/com.h"

namespace qob {

// {92F9983F-1328-48C4-9E8F-14E0A0C53ABD}: answered by QueryInterface with the
// object's IQOBNameScope side, without a reference (the caller holds the
// object already).
inline constexpr GUID IID_IQOBNameScope = {
    0x92F9983F, 0x1328, 0x48C4, {0x9E, 0x8F, 0x14, 0xE0, 0xA0, 0xC5, 0x3A, 0xBD}};

// Scope numbers are below this bound, so that one fits a 64-bit word
// together with a 16-bit dispatch id.
inline constexpr uint64_t kQOBNameScopeLimit = uint64_t{1} << 48;

class IQOBNameScope {
 public:
  // A number, unique in the process, for the way GetIDsOfNames maps names
  // right now: while it answers the same number, GetIDsOfNames gives every
  // name the same id (or none) as before. Zero promises nothing.
  virtual uint64_t NameScope() const noexcept = 0;

 protected:
  ~IQOBNameScope() = default;
};

// The name scope of AObject, or zero when it has none.
inline uint64_t QOBNameScopeOf(IDispatch* AObject) noexcept {
  void* side = nullptr;
  if (AObject->QueryInterface(IID_IQOBNameScope, &side) != S_OK || !side) return 0;
  return static_cast<const IQOBNameScope*>(side)->NameScope();
}

}  // namespace qob
