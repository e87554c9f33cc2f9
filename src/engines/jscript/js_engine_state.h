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
#include <vector>

#include "activescript/process_debug_manager.h"
#include "ole/hresult.h"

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
  // A call from the host that runs longer than this (zero: no limit) is aborted.
  // Before any code runs; AOnTimeLimit hears of a call stopped by the limit.
  void SetTimeLimit(std::chrono::milliseconds ALimit, std::function<void()> AOnTimeLimit) {
    FTimeLimit = ALimit;
    FOnTimeLimit = std::move(AOnTimeLimit);
  }
  // What the heap's interrupt check answers: whether to stop. Past the
  // deadline of the current call the heap aborts for good, as Abort does.
  bool ShouldStop() noexcept;
  // Aborts, waits until no other thread uses the heap, and frees it; called
  // from inside the heap (a host call of the script closing its engine), the
  // heap goes when that thread leaves it.
  void Close();

  // A thread stopped in a break owns the heap until it resumes; other
  // threads' calls fail at once instead of waiting for the user. Time
  // spent stopped does not count against the time limit.
  void SetBreakThread(std::thread::id AThread) noexcept;
  void ClearBreakThread() noexcept;

  // A JavaScript object the host holds, kept alive in the heap's stash by
  // number. Releasing may come from any thread: the number is queued and the
  // next thread to enter the heap drops the object.
  uint64_t NewRefId() noexcept { return ++FLastRefId; }
  void QueueRelease(uint64_t ARefId);

  // The debugging side, owned here: the heap calls it until it is freed.
  // Set once, with the heap lock held, before code runs.
  TJSDebug* Debug() const noexcept { return FDebug.get(); }
  void SetDebug(std::unique_ptr<TJSDebug> ADebug);

 private:
  friend class TJSEntry;
  void DropQueuedReleases();
  void FreeHeap();

  duk_context* FCtx = nullptr;
  TJScriptEngine* FEngine = nullptr;
  std::recursive_mutex FHeapLock;
  std::atomic<bool> FClosed{false};
  std::atomic<bool> FAborting{false};
  std::atomic<std::thread::id> FBreakThread{};
  uint64_t FLastRefId = 0;  // under the heap lock
  std::chrono::milliseconds FTimeLimit{0};
  std::function<void()> FOnTimeLimit;
  int FEntryDepth = 0;       // under the heap lock
  bool FFreeOnExit = false;  // under the heap lock
  // Of the outermost call, in steady-clock ticks; 0 when there is none.
  std::atomic<std::chrono::steady_clock::rep> FDeadline{0};
  // When the current break began, in steady-clock ticks; 0 outside breaks.
  std::atomic<std::chrono::steady_clock::rep> FBreakStarted{0};
  std::mutex FQueueLock;
  std::vector<uint64_t> FReleaseQueue;
  std::unique_ptr<TJSDebug> FDebug;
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
  std::optional<TDebugEntryScope> FDebugEntry;  // while a debugger debugs the heap
};

// The stash's table of objects the host holds.
inline constexpr const char* kHostRefsKey = "qobHostRefs";

}  // namespace qob::jscript
