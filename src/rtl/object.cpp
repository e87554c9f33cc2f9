/*
 * Keeps a single process-wide object release hook in an atomic pointer and calls it from every
 * TObject destructor or on an early notification.
 */
#include "rtl/object.h"

#include <atomic>

namespace qob {

namespace {
std::atomic<TObjectReleaseHook> release_hook{nullptr};
}

TObject::~TObject() {
  NotifyObjectRelease(this);
}

void NotifyObjectRelease(TObject* object) noexcept {
  // The hook is loaded once, so a concurrent removal cannot null it between the test and the call.
  if (TObjectReleaseHook hook = release_hook.load(std::memory_order_acquire)) hook(object);
}

void SetObjectReleaseHook(TObjectReleaseHook hook) noexcept {
  release_hook.store(hook, std::memory_order_release);
}

}  // namespace qob
