// Stops a running script on Ctrl+C, and ends the process when an aborted script does not
// come back.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tresk {

// A watcher thread waits for SIGINT, and aborts the registered target when it comes; the
// script control's time limit aborts the script itself and tells the watch (Expire). If the
// script does not come back (it may be blocked reading input), the process ends shortly
// after, printing the abort report (whole lines) to stderr. Ctrl+C before a target is
// registered ends the process at once.
class AbortWatch {
 public:
  // Blocks the signals the watcher waits for; must run before any other
  // thread starts, so that every thread inherits the mask.
  static void BlockSignals();

  explicit AbortWatch(std::string AAbortReport);
  ~AbortWatch();
  AbortWatch(const AbortWatch&) = delete;
  AbortWatch& operator=(const AbortWatch&) = delete;

  // The target's abort runs on a thread of its own, so that the watcher can
  // still end the process when the abort waits for a script that does not
  // come back; it must stay callable until ClearTarget returns, which waits
  // for it.
  void SetTarget(std::function<void()> AAbort);
  void ClearTarget();
  // The script's time ran out and it is being aborted: the grace period begins. Callable
  // from any thread; returns at once.
  void Expire();
  bool Fired() const noexcept { return FFired.load(); }

 private:
  void Watch();
  void Fire();

  std::string FAbortReport;
  std::mutex FTargetLock;
  std::function<void()> FAbort;
  std::thread FAbortThread;  // runs FAbort once the watcher fired
  std::atomic<bool> FFired{false};
  std::atomic<bool> FExpired{false};
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

}  // namespace tresk
