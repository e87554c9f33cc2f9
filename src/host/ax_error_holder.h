// TAXScriptErrorHolder: the last error an engine reported through its site,
// one per thread, until a caller formats or checks it. Shared by the engine
// runner, its site and its code object.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "activescript/active_script.h"
#include "activescript/script_error.h"
#include "rtl/exceptions.h"

namespace qob {

// The source context under which runners hand dynamic code (expressions and
// statements run on their own) to engines, so that its errors are told apart.
inline constexpr uint64_t kAXDynamicCodeContext = ~uint64_t{0};

class TAXScriptErrorHolder {
 public:
  // ASource identifies the script in the place recorded on errors (the
  // control); ASourceLabel names it in source suffixes (SourceLabel).
  TAXScriptErrorHolder(bool AAddSrcInfo, const void* ASource, WideString ASourceLabel)
      : FAddSrcInfo(AAddSrcInfo), FSource(ASource), FSourceLabel(std::move(ASourceLabel)) {}
  TAXScriptErrorHolder(const TAXScriptErrorHolder&) = delete;
  TAXScriptErrorHolder& operator=(const TAXScriptErrorHolder&) = delete;

  uint32_t AddRef() noexcept { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t Release() noexcept;

  // Holds AError for the calling thread, replacing an older one.
  void SetError(IActiveScriptError* AError);
  void ClearScriptError();
  bool HasError();
  // The held error's message (the description, with the source suffix when
  // asked for) and its status code; the error is dropped. False when none is held.
  bool FormatScriptError(WideString& AMsg, HRESULT* ACode = nullptr);
  // Raises the held error as EOleException (and drops it); nothing when none is held.
  void CheckScriptError();

  // Around one call into an engine: the calling thread's error from before
  // is put aside and given back afterwards, so an error that a nested call
  // reported and its caller handled never surfaces in the outer call.
  class TScope {
   public:
    explicit TScope(TAXScriptErrorHolder& AHolder);
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TAXScriptErrorHolder& FHolder;
    ComPtr<IActiveScriptError> FSaved;
  };

 private:
  ~TAXScriptErrorHolder() = default;
  ComPtr<IActiveScriptError> Take();
  // Builds the exception of an error; its place is recorded for hosts.
  EOleException MakeException(IActiveScriptError& AError);

  std::atomic<uint32_t> FRefCount{0};
  std::mutex FLock;
  std::unordered_map<std::thread::id, ComPtr<IActiveScriptError>> FLastError;
  bool FAddSrcInfo;
  const void* FSource;
  WideString FSourceLabel;
};

}  // namespace qob
