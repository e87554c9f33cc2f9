// A component that keeps a registry shared by several components: the
// components that joined it (its members) and notifier objects, which every
// member may serve in addition to its own.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "rtl/component.h"

namespace qob {

// Base of the notifier interfaces a provider can hold.
class IQOBNotifier {
 public:
  virtual ~IQOBNotifier() = default;
};

class TQOBServiceProvider : public TComponent {
  QOB_CLASS(TQOBServiceProvider, TComponent)
 public:
  explicit TQOBServiceProvider(TComponent* AOwner) : TComponent(AOwner) {}

  void RegisterMember(TComponent* AMember) { Add(FMembers, AMember); }
  void UnregisterMember(TComponent* AMember) { Remove(FMembers, AMember); }
  std::vector<TComponent*> Members() {
    std::lock_guard guard(FLock);
    return FMembers;
  }

  // Notifiers are not owned; unregister one before it is freed.
  void RegisterNotifier(IQOBNotifier* ANotifier) { Add(FNotifiers, ANotifier); }
  void UnregisterNotifier(IQOBNotifier* ANotifier) { Remove(FNotifiers, ANotifier); }
  // The registered notifiers that are T, in registration order.
  template <class T>
  std::vector<T*> NotifiersOf() {
    std::lock_guard guard(FLock);
    std::vector<T*> result;
    for (IQOBNotifier* notifier : FNotifiers)
      if (T* typed = dynamic_cast<T*>(notifier)) result.push_back(typed);
    return result;
  }

 private:
  template <class T>
  void Add(std::vector<T*>& AList, T* AItem) {
    std::lock_guard guard(FLock);
    if (AItem && std::find(AList.begin(), AList.end(), AItem) == AList.end())
      AList.push_back(AItem);
  }
  template <class T>
  void Remove(std::vector<T*>& AList, T* AItem) {
    std::lock_guard guard(FLock);
    AList.erase(std::remove(AList.begin(), AList.end(), AItem), AList.end());
  }

  std::mutex FLock;
  std::vector<TComponent*> FMembers;
  std::vector<IQOBNotifier*> FNotifiers;
};

}  // namespace qob
