#include "engines/jscript/js_engine_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "duktape.h"
#include "engines/jscript/js_debug.h"

// Duktape asks this from its interrupt counter; the heap's user data is its state.
duk_bool_t QOBJSExecTimeoutCheck(void* udata) {
  auto* state = static_cast<qob::jscript::TJSEngineState*>(udata);
  if (state && state->Debug()) state->Debug()->PollIfAsked();
  return state && state->ShouldStop() ? 1 : 0;
}

namespace qob::jscript {

namespace {

// Reached only for an error outside every protected call, which the engine
// never makes: nothing sound is left to do.
void FatalHandler(void*, const char* AMessage) {
  std::fprintf(stderr, "JScript engine: fatal error: %s\n", AMessage ? AMessage : "");
  std::abort();
}

}  // namespace

TJSEngineState::TJSEngineState() {
  FCtx = duk_create_heap(nullptr, nullptr, nullptr, this, FatalHandler);
  if (!FCtx) throw std::bad_alloc();
}

TJSEngineState::~TJSEngineState() {
  if (FCtx) duk_destroy_heap(FCtx);
}

void TJSEngineState::SetDebug(std::unique_ptr<TJSDebug> ADebug) {
  FDebug = std::move(ADebug);
}

void TJSEngineState::Close() {
  Abort();
  std::lock_guard lock(FHeapLock);
  if (FClosed.exchange(true)) return;
  FEngine = nullptr;
  if (FEntryDepth > 0) {
    FFreeOnExit = true;
    return;
  }
  FreeHeap();
}

void TJSEngineState::FreeHeap() {
  // Finalizers release the host objects the heap held.
  if (duk_context* ctx = std::exchange(FCtx, nullptr)) duk_destroy_heap(ctx);
}

void TJSEngineState::SetBreakThread(std::thread::id AThread) noexcept {
  FBreakStarted.store(std::chrono::steady_clock::now().time_since_epoch().count());
  FBreakThread.store(AThread);
}

void TJSEngineState::ClearBreakThread() noexcept {
  FBreakThread.store(std::thread::id());
  // The deadline moves on by the time the break lasted.
  const auto started = FBreakStarted.exchange(0);
  const auto deadline = FDeadline.load();
  if (started != 0 && deadline != 0)
    FDeadline.store(deadline + std::chrono::steady_clock::now().time_since_epoch().count() -
                    started);
}

bool TJSEngineState::ShouldStop() noexcept {
  if (Aborting()) return true;
  // Code the debugger evaluates in a break runs outside the limit.
  if (FBreakStarted.load() != 0) return false;
  const auto deadline = FDeadline.load(std::memory_order_relaxed);
  if (deadline == 0 || std::chrono::steady_clock::now().time_since_epoch().count() < deadline)
    return false;
  Abort();
  if (FOnTimeLimit) FOnTimeLimit();
  return true;
}

void TJSEngineState::QueueRelease(uint64_t ARefId) {
  std::lock_guard lock(FQueueLock);
  if (!Closed()) FReleaseQueue.push_back(ARefId);
}

void TJSEngineState::DropQueuedReleases() {
  std::vector<uint64_t> queued;
  {
    std::lock_guard lock(FQueueLock);
    queued.swap(FReleaseQueue);
  }
  if (queued.empty()) return;
  duk_context* ctx = FCtx;
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kHostRefsKey);
  for (uint64_t id : queued) {
    const std::string key = std::to_string(id);
    duk_del_prop_string(ctx, -1, key.c_str());
  }
  duk_pop_2(ctx);
}

TJSEntry::TJSEntry(TJSEngineState& AState) : FState(AState) {
  const std::thread::id breakThread = AState.FBreakThread.load();
  if (breakThread != std::thread::id() && breakThread != std::this_thread::get_id()) {
    FResult = E_UNEXPECTED;
    return;
  }
  if (AState.Closed()) {
    FResult = E_UNEXPECTED;
    return;
  }
  FLock = std::unique_lock(AState.FHeapLock);
  if (AState.Closed()) {
    FLock.unlock();
    FResult = E_UNEXPECTED;
    return;
  }
  if (AState.FEntryDepth++ == 0 && AState.FTimeLimit.count() > 0)
    AState.FDeadline =
        (std::chrono::steady_clock::now() + AState.FTimeLimit).time_since_epoch().count();
  AState.DropQueuedReleases();
  if (TJSDebug* debug = AState.FDebug.get(); debug && AState.FCtx) {
    FDebugEntry.emplace(debug->Application(), debug);
    debug->Cooperate();
  }
}

TJSEntry::~TJSEntry() {
  FDebugEntry.reset();
  if (FResult != S_OK || --FState.FEntryDepth > 0) return;
  FState.FDeadline = 0;
  if (FState.FFreeOnExit) FState.FreeHeap();
}

}  // namespace qob::jscript
