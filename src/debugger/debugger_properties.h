// The published properties of the script debugger (Modules, IsSynchBreaks,
// ServiceProvider and its six events) and of its modules (Name), so that a
// host's loading code and event hooks find them by name.
#pragma once

namespace qob {

// Registers the records once; every debugger's constructor asks, so they
// exist before any debugger or module can be looked at.
void PublishScriptDebuggerProperties();

}  // namespace qob
