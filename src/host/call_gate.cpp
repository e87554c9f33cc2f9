#include "host/call_gate.h"

namespace qob {

namespace {

// The calling thread's innermost call, of whichever gate; calls nest on a thread.
thread_local const TCallGate::TCall* tInnermostCall = nullptr;

}  // namespace

TCallGate::TCall::TCall(TCallGate& AGate) noexcept : FGate(&AGate), FOuter(tInnermostCall) {
  // Acquire: an admitted call sees everything the opener published before Open.
  if (AGate.FState.fetch_add(kOneCall, std::memory_order_acquire) & kShut) {
    AGate.Leave();
    FGate = nullptr;
    return;
  }
  tInnermostCall = this;
}

TCallGate::TCall::~TCall() {
  if (!FGate) return;
  tInnermostCall = FOuter;
  FGate->Leave();
}

void TCallGate::Leave() noexcept {
  // The last call out of a shut gate wakes the closer; the notification happens under the
  // lock the closer checks under, so it cannot slip between its check and its wait.
  if (FState.fetch_sub(kOneCall, std::memory_order_acq_rel) == (kShut | kOneCall)) {
    std::lock_guard lock(FIdleLock);
    FIdle.notify_all();
  }
}

void TCallGate::Open() noexcept {
  FState.fetch_and(~kShut, std::memory_order_release);
}

void TCallGate::Shut() noexcept {
  FState.fetch_or(kShut, std::memory_order_acq_rel);
}

bool TCallGate::Busy() const noexcept {
  return FState.load(std::memory_order_acquire) >= kOneCall;
}

void TCallGate::WaitUntilIdle() {
  std::unique_lock lock(FIdleLock);
  FIdle.wait(lock, [this] { return !Busy(); });
}

bool TCallGate::EnteredByThisThread() const noexcept {
  for (const TCall* call = tInnermostCall; call; call = call->FOuter)
    if (call->FGate == this) return true;
  return false;
}

}  // namespace qob
