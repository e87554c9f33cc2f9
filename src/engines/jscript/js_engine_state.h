// TJSEngineState: a Duktape heap and what guards it, shared by the engine
// and by every object that hands parts of the heap to the host (the script
// dispatch, adapters of JavaScript objects). Those may outlive the engine:
// after Close they find the state closed and answer E_UNEXPECTED instead of
// touching a freed heap.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "activescript/process_debug_manager.h"
#include "ole/com.h"
#include "ole/hresult.h"
#include "rtl/break_time.h"
#include "vm/vm_limits.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace qob::jscript {

class TJScriptEngine;
class TJSDebug;

class TJSEngineState : public std::enable_shared_from_this<TJSEngineState> {
 public:
  TJSEngineState();
  ~TJSEngineState();
  TJSEngineState(const TJSEngineState&) = delete;
  TJSEngineState& operator=(const TJSEngineState&) = delete;

  duk_context* Ctx() const noexcept { return FCtx; }
  TJScriptEngine* Engine() const noexcept { return FEngine; }
  void SetEngine(TJScriptEngine* AEngine) noexcept { FEngine = AEngine; }
  bool Closed() const noexcept { return FClosed.load(std::memory_order_acquire); }
  // Stops running code: every few thousand instructions the heap asks, and
  // from now on raises; the heap never runs again.
  void Abort() noexcept { FAborting.store(true, std::memory_order_release); }
  bool Aborting() const noexcept { return FAborting.load(std::memory_order_acquire); }
  // The host's limits, before any code runs: a call from the host that runs
  // past the time limit is aborted (AOnTimeLimit hears of it); calls nested
  // deeper than the call depth raise Duktape's call stack error; the heap may
  // grow by at most MaxMemory bytes beyond what it holds now (its built-ins),
  // past which allocations fail and raise Duktape's allocation error.
  void SetLimits(const TQOBVMLimits& ALimits, std::function<void()> AOnTimeLimit);
  int32_t MaxCallDepth() const noexcept { return FMaxCallDepth; }
  // What the heap's interrupt check answers: whether to stop. Past the
  // deadline of the current call the heap aborts for good, as Abort does.
  bool ShouldStop() noexcept;
  // Aborts, waits until no other thread uses the heap, and frees it; called
  // from inside the heap (a host call of the script closing its engine), the
  // heap goes when that thread leaves it.
  void Close();

  // A thread stopped in a break owns the heap until it resumes; other
  // threads' calls fail at once instead of waiting for the user. Time
  // spent stopped does not count against any time limit of the thread.
  void SetBreakThread(std::thread::id AThread) noexcept;
  void ClearBreakThread() noexcept;

  // A JavaScript object the host holds, kept alive in the heap's stash by
  // number. Releasing may come from any thread: the number is queued and the
  // next thread to enter the heap drops the object.
  uint64_t NewRefId() noexcept { return ++FLastRefId; }
  void QueueRelease(uint64_t ARefId);

  // The JavaScript wrapper of each host object the heap holds, by the
  // object's identity (its IUnknown), so that a script sees one object for
  // one host object. Weak: the heap pointer of the wrapper's target, which
  // forgets itself when it is finalized. Under the heap lock.
  void* FindHostWrapper(IUnknown* AIdentity) const;
  void RememberHostWrapper(IUnknown* AIdentity, void* ATarget) {
    FHostWrappers[AIdentity] = ATarget;
  }
  void ForgetHostWrapper(IUnknown* AIdentity, void* ATarget);

  // The debugging side, owned here: the heap calls it until it is freed.
  // Set once, with the heap lock held, before code runs.
  TJSDebug* Debug() const noexcept { return FDebug.get(); }
  void SetDebug(std::unique_ptr<TJSDebug> ADebug);

 private:
  friend class TJSEntry;
  friend class TJSDeadlineHold;
  void DropQueuedReleases();
  void FreeHeap();
  // The heap's allocation functions: every block carries its size, so that
  // the heap's bytes are known and held to the memory limit.
  static void* Allocate(void* AState, size_t ASize);
  static void* Reallocate(void* AState, void* ABlock, size_t ASize);
  static void Free(void* AState, void* ABlock);
  bool Affordable(size_t AOldSize, size_t ANewSize) const noexcept;

  duk_context* FCtx = nullptr;
  TJScriptEngine* FEngine = nullptr;
  std::recursive_mutex FHeapLock;
  std::atomic<bool> FClosed{false};
  std::atomic<bool> FAborting{false};
  std::atomic<std::thread::id> FBreakThread{};
  uint64_t FLastRefId = 0;  // under the heap lock
  std::chrono::milliseconds FTimeLimit{0};
  int32_t FMaxCallDepth = kDefaultMaxCallDepth;
  // Bytes the heap holds (blocks are made and freed by its one user at a time);
  // with a limit, at most FMemoryBase + FMaxMemory.
  size_t FHeapBytes = 0;
  size_t FMemoryBase = 0;
  int64_t FMaxMemory = 0;
  std::function<void()> FOnTimeLimit;
  int FEntryDepth = 0;       // under the heap lock
  bool FFreeOnExit = false;  // under the heap lock
  // Of the outermost call, in steady-clock ticks; 0 when there is none.
  std::atomic<std::chrono::steady_clock::rep> FDeadline{0};
  std::unordered_map<IUnknown*, void*> FHostWrappers;  // under the heap lock
  // Whether the thread running the outermost call is stopped in a break.
  std::atomic<bool> FStopped{false};
  std::optional<TBreakTimeScope> FBreakTime;  // on the break's thread
  std::mutex FQueueLock;
  std::vector<uint64_t> FReleaseQueue;
  std::unique_ptr<TJSDebug> FDebug;
};

// The outermost call's deadline stands still while its thread is stopped
// in a break, of this engine or another.
class TJSDeadlineHold final : public TBreakTimeListener {
 public:
  explicit TJSDeadlineHold(TJSEngineState& AState) : FState(AState) {}
  void BreakBegan() noexcept override;
  void BreakEnded(std::chrono::steady_clock::duration ALasted) noexcept override;

 private:
  TJSEngineState& FState;
};

// One thread's use of the heap, from entry to exit: holds the heap lock.
// Entering a closed heap, or one that another thread holds in a break,
// fails; Failed() then tells why.
class TJSEntry {
 public:
  explicit TJSEntry(TJSEngineState& AState);
  ~TJSEntry();
  TJSEntry(const TJSEntry&) = delete;
  TJSEntry& operator=(const TJSEntry&) = delete;

  HRESULT Result() const noexcept { return FResult; }
  bool Failed() const noexcept { return FResult != S_OK; }

 private:
  TJSEngineState& FState;
  std::unique_lock<std::recursive_mutex> FLock;
  HRESULT FResult = S_OK;
  std::optional<TDebugEntryScope> FDebugEntry;   // while a debugger debugs the heap
  std::optional<TJSDeadlineHold> FDeadlineHold;  // of the outermost call with a limit
};

// The stash's table of objects the host holds.
inline constexpr const char* kHostRefsKey = "qobHostRefs";

}  // namespace qob::jscript
