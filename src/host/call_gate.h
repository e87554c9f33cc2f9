// TCallGate: counts the host calls that are inside a script control, so that closing the
// control can refuse new calls and wait for those in flight before it frees the runner.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qob {

class TCallGate {
 public:
  // One call through the gate while it lives, on the thread that made it. Admitted() is
  // false when the gate was shut; such a call counts nothing.
  class TCall {
   public:
    explicit TCall(TCallGate& AGate) noexcept;
    ~TCall();
    TCall(const TCall&) = delete;
    TCall& operator=(const TCall&) = delete;

    bool Admitted() const noexcept { return FGate != nullptr; }

   private:
    friend class TCallGate;
    TCallGate* FGate;
    const TCall* FOuter;  // the calling thread's enclosing call, of any gate
  };

  TCallGate() = default;
  TCallGate(const TCallGate&) = delete;
  TCallGate& operator=(const TCallGate&) = delete;

  // Admits calls from now on.
  void Open() noexcept;
  // Refuses new calls; those already admitted go on.
  void Shut() noexcept;
  // Whether admitted calls are still in flight.
  bool Busy() const noexcept;
  // Blocks until no admitted call is in flight; holds no lock meanwhile that a call needs.
  void WaitUntilIdle();
  // Whether the calling thread is inside a call through this gate.
  bool EnteredByThisThread() const noexcept;

 private:
  // Bit 0: shut; the rest: twice the calls in flight. One atomic step per entry and exit.
  static constexpr uint32_t kShut = 1;
  static constexpr uint32_t kOneCall = 2;

  void Leave() noexcept;

  std::atomic<uint32_t> FState{kShut};
  std::mutex FIdleLock;
  std::condition_variable FIdle;
};

}  // namespace qob
