// Stops a running script on Ctrl+C, and ends a script that does not stop when aborted.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "rtl/object.h"

namespace tresk {

// A watcher thread waits for SIGINT and for word that a control's time limit
// aborted a call. When either comes it aborts the registered target; if the
// script does not come back (it may be blocked reading input), the process
// ends shortly after, printing the abort report (whole lines) to stderr.
// Ctrl+C before a target is registered ends the process at once.
class AbortWatch {
 public:
  // Blocks the signals the watcher waits for; must run before any other
  // thread starts, so that every thread inherits the mask.
  static void BlockSignals();

  // With AOnInterrupt, Ctrl+C calls it on the watcher thread, as often as it
  // comes, instead of aborting (a debugger breaks into the script).
  explicit AbortWatch(std::string AAbortReport, std::function<void()> AOnInterrupt = nullptr);
  ~AbortWatch();
  AbortWatch(const AbortWatch&) = delete;
  AbortWatch& operator=(const AbortWatch&) = delete;

  // The target's abort runs on a thread of its own, so that the watcher can
  // still end the process when the abort waits for a script that does not
  // come back; it must stay callable until ClearTarget returns, which waits
  // for it.
  void SetTarget(std::function<void()> AAbort);
  void ClearTarget();
  bool Fired() const noexcept { return FFired.load(); }

  // A control's OnTimeLimit (qob::TNotifyEvent): its time is up. Quick, and callable
  // from any thread; the script learns of the abort only after Fired() is true.
  void TimeIsUp(qob::TObject* ASender);

 private:
  void Watch();
  void Fire(bool AInterrupted);

  std::string FAbortReport;
  std::function<void()> FOnInterrupt;
  std::mutex FTargetLock;
  std::function<void()> FAbort;
  std::thread FAbortThread;  // runs FAbort once the watcher fired
  std::atomic<bool> FFired{false};
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

}  // namespace tresk
