/*
 * Keeps a per-thread doubly linked list of listeners, each new one pushed at the head, and a
 * per-thread count of nested break scopes. Only the outermost scope notifies: its constructor
 * marks and tells each listener then registered. Its destructor reports the elapsed steady-clock
 * time only to marked listeners, so a listener that registered during the break is skipped.
 */
#include "rtl/break_time.h"

#include <utility>

namespace qob {

namespace {

thread_local TBreakTimeListener* tFirstListener = nullptr;
thread_local int tScopeDepth = 0;

}  // namespace

TBreakTimeListener::TBreakTimeListener() noexcept : FNext(tFirstListener) {
  if (FNext) FNext->FPrev = this;
  tFirstListener = this;
}

TBreakTimeListener::~TBreakTimeListener() {
  if (FPrev)
    FPrev->FNext = FNext;
  else
    tFirstListener = FNext;
  if (FNext) FNext->FPrev = FPrev;
}

TBreakTimeScope::TBreakTimeScope() noexcept
    : FStarted(std::chrono::steady_clock::now()), FOutermost(tScopeDepth++ == 0) {
  if (!FOutermost) return;
  for (TBreakTimeListener* listener = tFirstListener; listener; listener = listener->FNext) {
    listener->FStopped = true;
    listener->BreakBegan();
  }
}

TBreakTimeScope::~TBreakTimeScope() {
  --tScopeDepth;
  if (!FOutermost) return;
  const auto lasted = std::chrono::steady_clock::now() - FStarted;
  for (TBreakTimeListener* listener = tFirstListener; listener; listener = listener->FNext)
    if (std::exchange(listener->FStopped, false)) listener->BreakEnded(lasted);
}

}  // namespace qob
