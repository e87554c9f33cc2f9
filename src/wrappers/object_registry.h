// The wrapper-by-object registry: the one live class wrapper of each host
// object, and detection of host objects being freed (through TObject's
// release hook), which detaches their wrappers.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "ole/variant.h"
#include "rtl/object.h"

namespace qob {

class TQOBClassWrapper;

class TWrapperByObject {
 public:
  // The process's registry; the first call attaches it to the release hook.
  static TWrapperByObject& Instance();

  // The Variant of the live wrapper of `AObject`, or of a new one from
  // `ACreate` (which must not wrap it elsewhere), registered under `AObject`.
  // Under the lock, so two threads wrapping one object get one wrapper.
  Variant FindOrCreate(TObject* AObject, const std::function<TQOBClassWrapper*()>& ACreate);
  // The wrapper registered for `AObject` (no reference taken), or nil.
  TQOBClassWrapper* Find(TObject* AObject);
  // Removes the entry of `AObject` when it still maps to `AWrapper`.
  void Remove(TObject* AObject, const TQOBClassWrapper* AWrapper);
  // Detaches `AWrapper` from its object and answers the object (nil when it
  // was detached already), so that exactly one caller may free it.
  TObject* Detach(TQOBClassWrapper& AWrapper);
  // The release hook's notification: detaches the wrapper of `AObject`.
  void Notify(TObject* AObject);

  // Calls `ACallback(AOwner, AObject)` when `AObject` is released (under the
  // lock, on the releasing thread), once; Unwatch withdraws it.
  using TReleaseCallback = void (*)(void* AOwner, TObject* AObject);
  void Watch(TObject* AObject, void* AOwner, TReleaseCallback ACallback);
  void Unwatch(TObject* AObject, void* AOwner);

  std::recursive_mutex& Lock() noexcept { return FLock; }
  // Whether the filter holds the bit of `AObject` (false means surely not wrapped).
  bool MayBeWrapped(const void* AObject) const noexcept;
  size_t Count();

  // The filter's bit of an address.
  static uint32_t BitOf(const void* AObject) noexcept;

 private:
  TWrapperByObject() = default;
  void Mark(const void* AObject);
  void Collect();

  static constexpr size_t kFilterWords = (size_t{1} << 20) / 64;
  static constexpr int kMarksPerRebuild = 100;

  std::recursive_mutex FLock;
  std::unordered_map<TObject*, TQOBClassWrapper*> FMap;
  struct TWatch {
    void* Owner;
    TReleaseCallback Callback;
  };
  std::unordered_multimap<TObject*, TWatch> FWatches;
  // Written only under the lock, read by the release hook without it.
  std::array<std::atomic<uint64_t>, kFilterWords> FFilter{};
  std::array<uint64_t, kFilterWords> FRebuild{};
  int FMarks = 0;
};

}  // namespace qob
