// IQOBScriptLimits: the library's own extension of the engine interfaces, by
// which a host bounds what scripts of an engine may use (vm/vm_limits.h).
// Engines without it run unbounded.
#pragma once

#include <functional>

#include "ole/com.h"
#include "vm/vm_limits.h"

namespace qob {

// {6A1F0C30-3B7E-4D52-A8C4-1E9B2D7F4A01}
inline constexpr IID IID_IQOBScriptLimits = {
    0x6A1F0C30, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};

class IQOBScriptLimits : public IUnknown {
 public:
  // Before the first ParseScriptText. A call from the host that runs past
  // ALimits.TimeLimit is aborted ("Script execution has been aborted."), and
  // AOnTimeLimit (when set) hears of it, on whichever thread noticed.
  virtual HRESULT SetLimits(const TQOBVMLimits& ALimits, std::function<void()> AOnTimeLimit) = 0;

 protected:
  ~IQOBScriptLimits() = default;
};

}  // namespace qob
