#include "vm/vm_deadlines.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace qob {

class TQOBDeadlineWatcher {
 public:
  static TQOBDeadlineWatcher& Instance() {
    // Never destroyed, and its thread never joined: calls may still run while statics go.
    static TQOBDeadlineWatcher* watcher = new TQOBDeadlineWatcher();
    return *watcher;
  }

  void Watch(TQOBDeadline& ADeadline) {
    std::lock_guard guard(FLock);
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    FPending.emplace(ADeadline.FAt, &ADeadline);
    ADeadline.FWatched = true;
    FChanged.notify_one();
  }

  // Expiring happens under the lock, so once this returns the watcher has let go of it.
  // False when it had expired already.
  bool Withdraw(TQOBDeadline& ADeadline) {
    std::lock_guard guard(FLock);
    if (!ADeadline.FWatched) return false;
    auto [first, last] = FPending.equal_range(ADeadline.FAt);
    for (auto it = first; it != last; ++it)
      if (it->second == &ADeadline) {
        FPending.erase(it);
        break;
      }
    ADeadline.FWatched = false;
    return true;
  }

 private:
  TQOBDeadlineWatcher() = default;

  void Run() {
    std::unique_lock guard(FLock);
    for (;;) {
      if (FPending.empty()) {
        FChanged.wait(guard);
        continue;
      }
      const auto next = FPending.begin();
      // A copy: the entry may be withdrawn while the lock is released in the wait.
      const std::chrono::steady_clock::time_point at = next->first;
      if (std::chrono::steady_clock::now() < at) {
        FChanged.wait_until(guard, at);
        continue;
      }
      TQOBDeadline& expired = *next->second;
      FPending.erase(next);
      expired.FWatched = false;
      if (expired.FOnExpired && *expired.FOnExpired) (*expired.FOnExpired)();
      // The call still holds its entry, so the machine cannot go meanwhile.
      TVMIndexes::Instance().MarkClosing(expired.FId);
    }
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::multimap<std::chrono::steady_clock::time_point, TQOBDeadline*> FPending;
  std::thread FThread;
};

TQOBDeadline::TQOBDeadline(const TQOBVMId& AId, std::chrono::milliseconds ALimit,
                           const std::function<void()>* AOnExpired)
    : FAt(std::chrono::steady_clock::now() + ALimit), FId(AId), FOnExpired(AOnExpired) {
  TQOBDeadlineWatcher::Instance().Watch(*this);
}

TQOBDeadline::~TQOBDeadline() {
  TQOBDeadlineWatcher::Instance().Withdraw(*this);
}

void TQOBDeadline::BreakBegan() noexcept {
  FHeld = TQOBDeadlineWatcher::Instance().Withdraw(*this);
}

void TQOBDeadline::BreakEnded(std::chrono::steady_clock::duration ALasted) noexcept {
  if (!std::exchange(FHeld, false)) return;
  FAt += ALasted;
  try {
    TQOBDeadlineWatcher::Instance().Watch(*this);
  } catch (...) {
    // Out of memory: the call goes on without its limit rather than fail here.
  }
}

}  // namespace qob
