// Harness: compile and run arbitrary text in a script control, as a host that distrusts
// its scripts runs them: bounded time, memory and call depth. Every outcome but a
// finished script or the library's exception is a finding.
#include <chrono>

#include "fuzz_support.h"
#include "host/script_control.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > qob::fuzz::kMaxScriptBytes) return 0;
  qob::fuzz::QuietDialogs();
  qob::TQOBScriptControl control(nullptr);
  control.SetLanguage(qob::fuzz::kLanguage);
  control.SetTimeLimit(std::chrono::milliseconds(100));
  control.SetMaxMemory(16 << 20);
  control.SetMaxCallDepth(200);
  control.Source().SetText(qob::fuzz::ScriptText(AData, ASize).view());
  try {
    control.Open(false);
  } catch (const qob::Exception&) {
    // A compile or run-time error, an abort or "Out of memory": the host's clean answer.
  }
  control.Close(true, true);
  return 0;
}
