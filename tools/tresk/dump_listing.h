// `tresk run --dump`: the byte-code listings of a prepared script.
#pragma once

#include <ostream>

#include "host/script_control.h"

namespace tresk {

// Writes the listing of the global code and then of every procedure, each
// under a header line naming it, to AOut. The control must be prepared with
// one of the library's own languages; others raise std::runtime_error.
void DumpListings(const qob::TQOBScriptControl& AControl, std::ostream& AOut);

}  // namespace tresk
