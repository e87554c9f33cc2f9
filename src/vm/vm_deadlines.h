// Time limits of host calls into a machine: one watcher thread for the process aborts the
// machine of a call that runs past its deadline, as Close would abort it. A deadline stands
// still while its thread is stopped in a debugger's break.
#pragma once

#include <chrono>
#include <functional>

#include "rtl/break_time.h"
#include "vm/vm_threads.h"

namespace qob {

// A running call's deadline, watched while the object lives; made and destroyed on the
// calling thread.
class TQOBDeadline final : public TBreakTimeListener {
 public:
  // AOnExpired runs on the watcher thread when the time is up, just before the machine is
  // marked as aborting; it must be quick and must not wait for the script.
  TQOBDeadline(const TQOBVMId& AId, std::chrono::milliseconds ALimit,
               const std::function<void()>* AOnExpired);
  // Withdraws the deadline; waits while the watcher is expiring it.
  ~TQOBDeadline();
  TQOBDeadline(const TQOBDeadline&) = delete;
  TQOBDeadline& operator=(const TQOBDeadline&) = delete;

  void BreakBegan() noexcept override;
  void BreakEnded(std::chrono::steady_clock::duration ALasted) noexcept override;

 private:
  friend class TQOBDeadlineWatcher;
  std::chrono::steady_clock::time_point FAt;
  TQOBVMId FId;
  const std::function<void()>* FOnExpired;
  bool FWatched = false;  // under the watcher's lock
  bool FHeld = false;     // withdrawn for a break, to be watched again after it
};

}  // namespace qob
