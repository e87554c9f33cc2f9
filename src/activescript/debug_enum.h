// The debugging interfaces' enumerators: a fixed list handed out in order,
// interface pointers with a reference for the caller.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "activescript/debug_interfaces.h"
#include "ole/dispatch_object.h"

namespace qob {

// I is the enumerator interface, TOut what its Next hands out, TItem what the
// list holds (a ComPtr where TOut is an interface pointer).
template <class I, const IID& Iid, class TOut, class TItem = TOut>
class TDebugEnum : public ComObject<I, Iid> {
 public:
  explicit TDebugEnum(std::vector<TItem> AItems) : FItems(std::move(AItems)) {}

  HRESULT Next(uint32_t count, TOut* items, uint32_t* fetched) override {
    if (!items) return E_POINTER;
    uint32_t done = 0;
    for (; done < count && FNext < FItems.size(); ++done, ++FNext)
      items[done] = HandOut(FItems[FNext]);
    if (fetched) *fetched = done;
    return done == count ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    FNext = 0;
    return S_OK;
  }

 protected:
  std::vector<TItem> FItems;

 private:
  static TOut HandOut(const TItem& AItem) {
    if constexpr (std::is_pointer_v<TOut>)
      return ComPtr<std::remove_pointer_t<TOut>>(AItem).Detach();
    else
      return AItem;
  }

  size_t FNext = 0;
};

using TEnumDebugCodeContexts = TDebugEnum<IEnumDebugCodeContexts, IID_IEnumDebugCodeContexts,
                                          IDebugCodeContext*, ComPtr<IDebugCodeContext>>;
using TEnumDebugStackFrames =
    TDebugEnum<IEnumDebugStackFrames, IID_IEnumDebugStackFrames, DebugStackFrameDescriptor>;

class TEnumDebugPropertyInfo final
    : public TDebugEnum<IEnumDebugPropertyInfo, IID_IEnumDebugPropertyInfo, DebugPropertyInfo> {
 public:
  using TDebugEnum::TDebugEnum;
  HRESULT GetCount(uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<uint32_t>(FItems.size());
    return S_OK;
  }
};

}  // namespace qob
