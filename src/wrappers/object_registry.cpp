/*
 * Keeps the one class wrapper of each host object in a map, plus per-object release callbacks
 * ("watches"), all under one recursive lock. A 2^20-bit address filter lets the release hook skip,
 * without taking the lock, any object that was never registered. FindOrCreate and Watch set filter
 * bits through Mark, and every 100th mark rebuilds the filter from the live map and watches. When
 * a registered object is released, Notify clears its wrapper's object pointer, drops the map entry
 * and fires that object's watches; Detach and Notify both go through the wrapper's atomic pointer,
 * so only one of them ever answers the object.
 */
#include "wrappers/object_registry.h"

#include <iterator>
#include <vector>

#include "wrappers/class_wrapper.h"

namespace qob {

namespace {

void ReleaseHook(TObject* AObject) {
  TWrapperByObject& registry = TWrapperByObject::Instance();
  // The fast path of every object release: one hash and one bit test.
  if (registry.MayBeWrapped(AObject)) registry.Notify(AObject);
}

}  // namespace

TWrapperByObject& TWrapperByObject::Instance() {
  // A function-local static is initialised once, even across threads, and the hook is installed
  // only after the registry exists, so the hook never reaches a half-built registry.
  static TWrapperByObject* const instance = [] {
    auto* registry = new TWrapperByObject();  // never destroyed: releases may come late
    SetObjectReleaseHook(&ReleaseHook);
    return registry;
  }();
  return *instance;
}

// The result is masked to 20 bits, so it lies in 0..1048575, which is exactly kFilterWords * 64
// bits. Distinct addresses may share a bit; that only makes MayBeWrapped answer true more often,
// never false for a marked object.
uint32_t TWrapperByObject::BitOf(const void* AObject) noexcept {
  uint32_t a = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(AObject));
  a = ~(a * 511u);
  a ^= a >> 14;
  a *= 17u;
  return ((a >> 10) ^ a) & 0xFFFFFu;
}

bool TWrapperByObject::MayBeWrapped(const void* AObject) const noexcept {
  const uint32_t bit = BitOf(AObject);
  // Bit 130, for example, reads word 2, bit 2. The acquire load pairs with the release stores and
  // fetch_or in Mark and Collect.
  return (FFilter[bit / 64].load(std::memory_order_acquire) >> (bit % 64)) & 1u;
}

// Callers hold FLock. The bit is set before the lock is released, so a release that is already
// waiting on the lock finds it set.
void TWrapperByObject::Mark(const void* AObject) {
  const uint32_t bit = BitOf(AObject);
  FFilter[bit / 64].fetch_or(uint64_t{1} << (bit % 64), std::memory_order_acq_rel);
  // The rebuild drops bits of objects that are no longer registered, which would otherwise pile up
  // and send ever more releases through the locked Notify.
  if (++FMarks >= kMarksPerRebuild) {
    FMarks = 0;
    Collect();
  }
}

void TWrapperByObject::Collect() {
  // Under the lock: every registered object's bit survives, so the hook
  // never misses a registered object; bits of gone objects are dropped.
  FRebuild.fill(0);
  auto keep = [this](const void* AObject) {
    const uint32_t bit = BitOf(AObject);
    FRebuild[bit / 64] |= uint64_t{1} << (bit % 64);
  };
  for (const auto& entry : FMap) keep(entry.first);
  for (const auto& entry : FWatches) keep(entry.first);
  for (size_t i = 0; i < kFilterWords; ++i)
    FFilter[i].store(FRebuild[i], std::memory_order_release);
}

// The caller receives a Variant whether the entry was found or newly created.
Variant TWrapperByObject::FindOrCreate(TObject* AObject,
                                       const std::function<TQOBClassWrapper*()>& ACreate) {
  std::lock_guard lock(FLock);
  auto found = FMap.find(AObject);
  // A wrapper whose count reached zero is being destroyed: it is replaced,
  // and its own removal then leaves the new entry alone.
  if (found != FMap.end() && found->second->TryAddRef()) {
    // The reference taken by TryAddRef holds the wrapper while its Variant is made, and is given
    // back at once.
    Variant result = found->second->ToVariant();
    found->second->Release();
    return result;
  }
  // ACreate runs under the lock. The lock is recursive, so ACreate may call back into the registry
  // on this thread.
  TQOBClassWrapper* wrapper = ACreate();
  Variant result = wrapper->ToVariant();
  FMap[AObject] = wrapper;
  Mark(AObject);
  return result;
}

TQOBClassWrapper* TWrapperByObject::Find(TObject* AObject) {
  std::lock_guard lock(FLock);
  auto found = FMap.find(AObject);
  // Because no TryAddRef is made here, the answer may be a wrapper whose count has already reached
  // zero.
  return found == FMap.end() ? nullptr : found->second;
}

void TWrapperByObject::Remove(TObject* AObject, const TQOBClassWrapper* AWrapper) {
  std::lock_guard lock(FLock);
  auto found = FMap.find(AObject);
  // The identity check keeps a dying wrapper from erasing the entry that replaced it.
  if (found != FMap.end() && found->second == AWrapper) FMap.erase(found);
}

TObject* TWrapperByObject::Detach(TQOBClassWrapper& AWrapper) {
  std::lock_guard lock(FLock);
  // The exchange makes this call and Notify exclusive: whichever clears the pointer first wins,
  // and any later Detach answers nil.
  TObject* object = AWrapper.FValue.exchange(nullptr, std::memory_order_acq_rel);
  if (object) {
    auto found = FMap.find(object);
    if (found != FMap.end() && found->second == &AWrapper) FMap.erase(found);
  }
  return object;
}

void TWrapperByObject::Notify(TObject* AObject) {
  std::lock_guard lock(FLock);
  auto found = FMap.find(AObject);
  if (found != FMap.end()) {
    found->second->FValue.store(nullptr, std::memory_order_release);
    FMap.erase(found);
  }
  auto [first, last] = FWatches.equal_range(AObject);
  if (first == last) return;
  // The watches are copied and erased before any callback runs. Each therefore fires once, and a
  // callback that calls Watch or Unwatch (the lock is recursive) cannot disturb the range being
  // walked.
  std::vector<TWatch> watches;
  for (auto it = first; it != last; ++it) watches.push_back(it->second);
  FWatches.erase(first, last);
  for (const TWatch& watch : watches) watch.Callback(watch.Owner, AObject);
}

void TWrapperByObject::Watch(TObject* AObject, void* AOwner, TReleaseCallback ACallback) {
  std::lock_guard lock(FLock);
  // The multimap keeps duplicates, so one owner watching twice is called twice. Unwatch removes
  // every watch that owner has on the object.
  FWatches.emplace(AObject, TWatch{AOwner, ACallback});
  Mark(AObject);
}

void TWrapperByObject::Unwatch(TObject* AObject, void* AOwner) {
  std::lock_guard lock(FLock);
  auto [first, last] = FWatches.equal_range(AObject);
  for (auto it = first; it != last;)
    it = it->second.Owner == AOwner ? FWatches.erase(it) : std::next(it);
}

size_t TWrapperByObject::Count() {
  std::lock_guard lock(FLock);
  return FMap.size();
}

}  // namespace qob
