/*
 * Owns one Duktape heap together with its limits and the locking that lets several threads and
 * long-lived host objects share it. The heap allocates through hooks that put each block's size in
 * front of it, so FHeapBytes follows the live bytes and Affordable can refuse growth past the
 * memory budget. TJSEntry brackets each use of the heap. It refuses entry during another thread's
 * break or after Close, takes the recursive heap lock, starts the deadline on the outermost entry,
 * drops queued releases and brings in the debugger. Its destructor undoes this and frees the heap
 * if Close ran while the thread was inside. Duktape's interrupt and call-depth callbacks reach
 * ShouldStop and MaxCallDepth through the heap's user data.
 */
#include "engines/jscript/js_engine_state.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "duktape.h"
#include "engines/jscript/js_debug.h"

// Duktape asks this from its interrupt counter; the heap's user data is its state.
duk_bool_t QOBJSExecTimeoutCheck(void* udata) {
  auto* state = static_cast<qob::jscript::TJSEngineState*>(udata);
  // The debugger gets its chance to poll before the stop decision is made.
  if (state && state->Debug()) state->Debug()->PollIfAsked();
  return state && state->ShouldStop() ? 1 : 0;
}

// Duktape asks this on every call: the deepest nesting it allows.
duk_int_t QOBJSCallDepthLimit(void* udata) {
  return static_cast<qob::jscript::TJSEngineState*>(udata)->MaxCallDepth();
}

namespace qob::jscript {

namespace {

// Reached only for an error outside every protected call, which the engine
// never makes: nothing sound is left to do.
void FatalHandler(void*, const char* AMessage) {
  std::fprintf(stderr, "JScript engine: fatal error: %s\n", AMessage ? AMessage : "");
  std::abort();
}

// Each block starts with its size, in a header that keeps the block's
// alignment as malloc gives it.
constexpr size_t kBlockHeader = alignof(std::max_align_t);
// The header must hold the size and keep the data aligned; e.g. with a 16-byte max_align_t, the
// size sits at raw and the heap gets raw+16.
static_assert(kBlockHeader >= sizeof(size_t));

size_t BlockSize(void* ABlock) {
  // The size sits kBlockHeader bytes before the pointer the heap was given.
  return *reinterpret_cast<size_t*>(static_cast<char*>(ABlock) - kBlockHeader);
}

}  // namespace

TJSEngineState::TJSEngineState() {
  // This object is the user data, from which the allocation hooks and the interrupt callbacks
  // recover the state. The built-ins allocated while the heap is created are counted in
  // FHeapBytes, with no limit set yet.
  FCtx = duk_create_heap(Allocate, Reallocate, Free, this, FatalHandler);
  if (!FCtx) throw std::bad_alloc();
}

void TJSEngineState::SetLimits(const TQOBVMLimits& ALimits, std::function<void()> AOnTimeLimit) {
  FTimeLimit = ALimits.TimeLimit;
  FOnTimeLimit = std::move(AOnTimeLimit);
  FMaxCallDepth = std::max(ALimits.MaxCallDepth, 1);
  FMaxMemory = ALimits.MaxMemory;
  // The budget starts from what the heap holds now, so the built-ins are free; e.g. base 300000
  // and MaxMemory 1000000 let the heap hold up to 1300000 bytes.
  FMemoryBase = FHeapBytes;
}

bool TJSEngineState::Affordable(size_t AOldSize, size_t ANewSize) const noexcept {
  // FMaxMemory of zero or less means no limit; shrinking is always allowed, even above the budget.
  if (FMaxMemory <= 0 || ANewSize <= AOldSize) return true;
  const size_t budget = FMemoryBase + static_cast<size_t>(FMaxMemory);
  // E.g. FHeapBytes 1000, replacing a 100-byte block with 300 bytes, gives 1200, which is checked
  // against the budget.
  return FHeapBytes - AOldSize + ANewSize <= budget;
}

void* TJSEngineState::Allocate(void* AState, size_t ASize) {
  auto* state = static_cast<TJSEngineState*>(AState);
  // The second test keeps kBlockHeader + ASize from overflowing.
  if (!state->Affordable(0, ASize) || ASize > SIZE_MAX - kBlockHeader) return nullptr;
  auto* raw = static_cast<char*>(std::malloc(kBlockHeader + ASize));
  if (!raw) return nullptr;
  *reinterpret_cast<size_t*>(raw) = ASize;
  state->FHeapBytes += ASize;
  return raw + kBlockHeader;
}

void* TJSEngineState::Reallocate(void* AState, void* ABlock, size_t ASize) {
  if (!ABlock) return Allocate(AState, ASize);
  auto* state = static_cast<TJSEngineState*>(AState);
  const size_t old = BlockSize(ABlock);
  // A size of zero with a block frees it and answers null.
  if (ASize == 0) {
    Free(AState, ABlock);
    return nullptr;
  }
  if (!state->Affordable(old, ASize) || ASize > SIZE_MAX - kBlockHeader) return nullptr;
  auto* raw = static_cast<char*>(
      std::realloc(static_cast<char*>(ABlock) - kBlockHeader, kBlockHeader + ASize));
  // On failure the old block stays valid and stays counted.
  if (!raw) return nullptr;
  *reinterpret_cast<size_t*>(raw) = ASize;
  state->FHeapBytes = state->FHeapBytes - old + ASize;
  return raw + kBlockHeader;
}

void TJSEngineState::Free(void* AState, void* ABlock) {
  if (!ABlock) return;
  static_cast<TJSEngineState*>(AState)->FHeapBytes -= BlockSize(ABlock);
  std::free(static_cast<char*>(ABlock) - kBlockHeader);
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
  // The exchange makes every Close after the first do nothing. Abort runs before the lock, so code
  // running on another thread stops at its next interrupt check and lets the lock go.
  if (FClosed.exchange(true)) return;
  FEngine = nullptr;
  // With the lock held here, a positive depth can only be this thread's own entries; freeing now
  // would take the heap from under the code that is running.
  if (FEntryDepth > 0) {
    FFreeOnExit = true;
    return;
  }
  FreeHeap();
}

void TJSEngineState::FreeHeap() {
  // Finalizers release the host objects the heap held.
  if (duk_context* ctx = std::exchange(FCtx, nullptr)) duk_destroy_heap(ctx);
  FHostWrappers.clear();
}

void TJSEngineState::SetBreakThread(std::thread::id AThread) noexcept {
  FBreakThread.store(AThread);
  FBreakTime.emplace();
}

void TJSEngineState::ClearBreakThread() noexcept {
  FBreakTime.reset();
  FBreakThread.store(std::thread::id());
}

void TJSDeadlineHold::BreakBegan() noexcept {
  FState.FStopped.store(true);
}

void TJSDeadlineHold::BreakEnded(std::chrono::steady_clock::duration ALasted) noexcept {
  // The deadline moves on by the time the break lasted.
  const auto deadline = FState.FDeadline.load();
  // Zero means no deadline is running. Otherwise the deadline shifts by the break's length: 2 s
  // left before a 10 s break leaves 2 s after it.
  if (deadline != 0) FState.FDeadline.store(deadline + ALasted.count());
  FState.FStopped.store(false);
}

bool TJSEngineState::ShouldStop() noexcept {
  if (Aborting()) return true;
  // Code the debugger evaluates in a break runs outside the limit.
  if (FStopped.load()) return false;
  const auto deadline = FDeadline.load(std::memory_order_relaxed);
  if (deadline == 0 || std::chrono::steady_clock::now().time_since_epoch().count() < deadline)
    return false;
  // Abort makes the stop permanent; later checks return at the Aborting test, so FOnTimeLimit runs
  // on the first expiry this method sees.
  Abort();
  if (FOnTimeLimit) FOnTimeLimit();
  return true;
}

void* TJSEngineState::FindHostWrapper(IUnknown* AIdentity) const {
  auto found = FHostWrappers.find(AIdentity);
  return found == FHostWrappers.end() ? nullptr : found->second;
}

void TJSEngineState::ForgetHostWrapper(IUnknown* AIdentity, void* ATarget) {
  auto found = FHostWrappers.find(AIdentity);
  // Only an entry still pointing at ATarget is erased, so a finalized old wrapper cannot remove a
  // newer one for the same identity.
  if (found != FHostWrappers.end() && found->second == ATarget) FHostWrappers.erase(found);
}

void TJSEngineState::QueueRelease(uint64_t ARefId) {
  std::lock_guard lock(FQueueLock);
  // Once closed, ids are no longer queued.
  if (!Closed()) FReleaseQueue.push_back(ARefId);
}

void TJSEngineState::DropQueuedReleases() {
  std::vector<uint64_t> queued;
  {
    std::lock_guard lock(FQueueLock);
    // The queue is swapped out under its own lock and then worked on with that lock released, so
    // threads queueing releases never wait for heap work; the caller holds the heap lock.
    queued.swap(FReleaseQueue);
  }
  if (queued.empty()) return;
  duk_context* ctx = FCtx;
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kHostRefsKey);
  for (uint64_t id : queued) {
    const std::string key = std::to_string(id);
    // Deleting the stash entry keyed by the decimal id leaves the object to Duktape's garbage
    // collector.
    duk_del_prop_string(ctx, -1, key.c_str());
  }
  duk_pop_2(ctx);
}

TJSEntry::TJSEntry(TJSEngineState& AState) : FState(AState) {
  const std::thread::id breakThread = AState.FBreakThread.load();
  // Checked before locking, so other threads fail at once instead of blocking on the lock the
  // stopped thread holds.
  if (breakThread != std::thread::id() && breakThread != std::this_thread::get_id()) {
    FResult = E_UNEXPECTED;
    return;
  }
  if (AState.Closed()) {
    FResult = E_UNEXPECTED;
    return;
  }
  FLock = std::unique_lock(AState.FHeapLock);
  // Checked again because Close may have finished while this thread waited for the lock.
  if (AState.Closed()) {
    FLock.unlock();
    FResult = E_UNEXPECTED;
    return;
  }
  // Only the outermost entry with a time limit sets the deadline; nested entries run under the
  // outer one.
  if (AState.FEntryDepth++ == 0 && AState.FTimeLimit.count() > 0) {
    AState.FDeadline =
        (std::chrono::steady_clock::now() + AState.FTimeLimit).time_since_epoch().count();
    FDeadlineHold.emplace(AState);
  }
  AState.DropQueuedReleases();
  // The debugger is brought in only while the heap still exists.
  if (TJSDebug* debug = AState.FDebug.get(); debug && AState.FCtx) {
    FDebugEntry.emplace(debug->Application(), debug);
    debug->Cooperate();
  }
}

TJSEntry::~TJSEntry() {
  FDebugEntry.reset();
  FDeadlineHold.reset();
  // A failed entry never raised the depth, so it leaves the depth and deadline alone.
  if (FResult != S_OK || --FState.FEntryDepth > 0) return;
  FState.FDeadline = 0;
  // The last exit frees a heap whose Close was deferred.
  if (FState.FFreeOnExit) FState.FreeHeap();
}

}  // namespace qob::jscript
