// Memory budgets for script values. The strings and arrays a machine's scripts make are
// charged to that machine's budget, so that a host can bound what one script may hold;
// a value remembers its budget and refunds it when it goes, whichever thread frees it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qob {

class TValueBudget {
 public:
  // Raises EOutOfMemory, charging nothing, when ABytes more would pass the limit.
  void Charge(size_t ABytes);
  // Charges ABytes when they fit; false, charging nothing, when they do not.
  bool TryCharge(size_t ABytes) noexcept;
  void Refund(size_t ABytes) noexcept {
    FUsed.fetch_sub(static_cast<int64_t>(ABytes), std::memory_order_relaxed);
  }
  int64_t Used() const noexcept { return FUsed.load(std::memory_order_relaxed); }
  int64_t Limit() const noexcept { return FLimit; }

 private:
  friend class TValueBudgetPool;
  std::atomic<int64_t> FUsed{0};
  int64_t FLimit = 0;
  bool FOwned = false;  // under the pool's lock
};

// A budget of ALimitBytes for a machine. Budgets are never freed, since values may outlive
// their machine; a released one is reused once everything charged to it is gone.
TValueBudget* AcquireValueBudget(int64_t ALimitBytes);
void ReleaseValueBudget(TValueBudget* ABudget) noexcept;

// Raises EOutOfMemory. Its message is not charged: the budget that ran out would refuse it.
[[noreturn]] void RaiseOutOfMemory();

// Raises EOutOfMemory, charging nothing, when ABytes more would not fit the calling
// thread's budget now: for what a built-in is about to build outside the script's values.
void CheckAffordable(size_t ABytes);

// The budget that values made on the calling thread are charged to; nil for none.
extern constinit thread_local TValueBudget* tCurrentValueBudget;

// Charges the values the calling thread makes to ABudget (nil: to none) while it lives.
class TValueBudgetScope {
 public:
  // The scope of what is not a script value, such as an error's message: an error raised
  // at the limit must keep its own message rather than become "Out of memory".
  explicit TValueBudgetScope(TValueBudget* ABudget) noexcept : FPrevious(tCurrentValueBudget) {
    tCurrentValueBudget = ABudget;
  }
  ~TValueBudgetScope() { tCurrentValueBudget = FPrevious; }
  TValueBudgetScope(const TValueBudgetScope&) = delete;
  TValueBudgetScope& operator=(const TValueBudgetScope&) = delete;

 private:
  TValueBudget* FPrevious;
};

// The bytes one value holds, charged to the budget current when it was first sized. A copy
// is a new value: it is charged again, to the budget current where it is made.
class TValueCharge {
 public:
  TValueCharge() noexcept = default;
  TValueCharge(const TValueCharge& AOther) { Resize(AOther.FBytes); }
  TValueCharge& operator=(const TValueCharge& AOther) {
    Resize(AOther.FBytes);
    return *this;
  }
  ~TValueCharge() {
    if (FBudget) FBudget->Refund(FBytes);
  }

  // Call before the value grows: raises EOutOfMemory, changing nothing, when the growth
  // does not fit the budget.
  void Resize(size_t ABytes);

 private:
  TValueBudget* FBudget = nullptr;
  size_t FBytes = 0;
};

}  // namespace qob
