#include "ole/value_budget.h"

#include <memory>
#include <mutex>
#include <vector>

#include "rtl/exceptions.h"

namespace qob {

constinit thread_local TValueBudget* tCurrentValueBudget = nullptr;

void RaiseOutOfMemory() {
  TValueBudgetScope uncharged(nullptr);
  throw EOutOfMemory();
}

void CheckAffordable(size_t ABytes) {
  const TValueBudget* budget = tCurrentValueBudget;
  if (budget && budget->Used() + static_cast<int64_t>(ABytes) > budget->Limit()) RaiseOutOfMemory();
}

bool TValueBudget::TryCharge(size_t ABytes) noexcept {
  const auto bytes = static_cast<int64_t>(ABytes);
  if (FUsed.fetch_add(bytes, std::memory_order_relaxed) + bytes > FLimit) {
    FUsed.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
  }
  return true;
}

void TValueBudget::Charge(size_t ABytes) {
  if (!TryCharge(ABytes)) RaiseOutOfMemory();
}

class TValueBudgetPool {
 public:
  static TValueBudgetPool& Instance() {
    static TValueBudgetPool* pool = new TValueBudgetPool();  // values may outlive statics
    return *pool;
  }

  TValueBudget* Acquire(int64_t ALimitBytes) {
    std::lock_guard guard(FLock);
    TValueBudget* budget = nullptr;
    // Nothing is charged to a released budget any more: only running scripts charge, and
    // its machine has none. So once its values are gone it is as good as new.
    for (const auto& candidate : FBudgets)
      if (!candidate->FOwned && candidate->Used() == 0) {
        budget = candidate.get();
        break;
      }
    if (!budget) budget = FBudgets.emplace_back(std::make_unique<TValueBudget>()).get();
    budget->FOwned = true;
    budget->FLimit = ALimitBytes;
    return budget;
  }

  void Release(TValueBudget* ABudget) noexcept {
    std::lock_guard guard(FLock);
    ABudget->FOwned = false;
  }

 private:
  std::mutex FLock;
  std::vector<std::unique_ptr<TValueBudget>> FBudgets;
};

TValueBudget* AcquireValueBudget(int64_t ALimitBytes) {
  return TValueBudgetPool::Instance().Acquire(ALimitBytes);
}

void ReleaseValueBudget(TValueBudget* ABudget) noexcept {
  if (ABudget) TValueBudgetPool::Instance().Release(ABudget);
}

void TValueCharge::Resize(size_t ABytes) {
  if (!FBudget) {
    // Made where no budget applied: the first budget that sees it grow takes it whole.
    FBudget = tCurrentValueBudget;
    if (!FBudget) {
      FBytes = ABytes;
      return;
    }
    FBytes = 0;
  }
  if (ABytes > FBytes)
    FBudget->Charge(ABytes - FBytes);
  else
    FBudget->Refund(FBytes - ABytes);
  FBytes = ABytes;
}

}  // namespace qob
