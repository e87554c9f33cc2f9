#include "host/runner.h"

#include "debugger/script_debugger.h"
#include "host/script_control.h"

namespace qob {

void TRunnerBase::AddNamedObjectsToEngine(const TQOBScriptControl& ACtrl) {
  for (const TNamedItem* item : ACtrl.NamedItems())
    if (item->Kind == nikObject) AddNamedObjectToEngine(*item);
}

void TRunnerBase::SetBreakpoints(TQOBScriptControl& ACtrl, TQOBScriptDebugger& ADebugger) {
  ADebugger.SetBreakpointsIn(&ACtrl, *this);
}

}  // namespace qob
