/*
 * Keeps the process-wide registry of machine slots and thread records, and each thread's stack of
 * Variant slots. TVMIndexes, a leaked singleton guarded by one critical section, gives machines
 * reusable slots (TQOBVMLock). It creates a thread's TQOBThread on first entry, plus one
 * TQOBThreadVM per slot, and remembers the record in a thread_local so later lookups take no lock.
 * Closing runs MarkClosing and then WaitUntilLeft, which uses compare-and-exchange to turn each
 * slot record's flag from free to closed and waits out entered ones; MarkOpened sets them free
 * again. A thread's exit only flags its record, and the next new thread's InitThread frees it.
 */
#include "vm/vm_threads.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <thread>

#include "vm/vm_globals.h"

namespace qob {

namespace {

// Native stack kept free below the deepest activation: room for the host
// calls, value operations and runtime routines an instruction may run.
constexpr uintptr_t kStackReserve = 64 * 1024;

}  // namespace

// The calling thread's record and how many slots it covers. Its destructor
// runs when the thread ends and flags the record for clean-up.
struct TThreadLocalRecord {
  // Stays null until InitThread runs on this thread; SlotCount mirrors the record's slot count so
  // CurrentThreadVM can test it without the section.
  TQOBThread* Thread = nullptr;
  int32_t SlotCount = 0;
  ~TThreadLocalRecord() {
    // Only flags the record: it is freed later, under the section, by FreeEndedThreads on another
    // thread.
    if (Thread) Thread->MarkEnded();
  }
};

namespace {
// One per OS thread, read by CurrentThreadVM and CurrentThread without locking.
thread_local TThreadLocalRecord tlsRecord;
}  // namespace

// ---------------------------------------------------------------- stack pool

namespace {

constexpr std::align_val_t kSlotAlignment{64};

}  // namespace

TQOBSlots QOBMakeSlots(size_t ACount) {
  // Raw storage from aligned operator new, so the Variants are not constructed yet and must be
  // released with the matching aligned delete.
  auto* slots = static_cast<Variant*>(::operator new(ACount * sizeof(Variant), kSlotAlignment));
  // Every slot starts Unassigned, which the pool relies on for free slots.
  std::uninitialized_value_construct_n(slots, ACount);
  // The deleter keeps the count, because the unique_ptr alone cannot tell how many Variants to
  // destroy.
  return TQOBSlots(slots, TQOBSlotsDeleter{ACount});
}

void TQOBSlotsDeleter::operator()(Variant* ASlots) const noexcept {
  // Destroys each Variant before freeing, and frees with the same alignment it was allocated with.
  std::destroy_n(ASlots, Count);
  ::operator delete(ASlots, kSlotAlignment);
}

TQOBStackPool::~TQOBStackPool() {
  while (FLast) delete std::exchange(FLast, FLast->FPrev);
  delete FSpare;
}

void TQOBStackPool::AddBlock(int32_t ASize) {
  TQOBStackItem* block;
  // The spare is reused only when it is big enough. For example, a 256-slot spare and a request
  // for 300 give a new 300-slot block, and the spare stays for later.
  if (FSpare && FSpare->FSize >= ASize) {
    block = std::exchange(FSpare, nullptr);
  } else {
    block = new TQOBStackItem;
    // Never smaller than kMinBlockSize: a request for 10 slots gets 256, so the next small calls
    // fit in the same block.
    block->FSize = std::max(kMinBlockSize, ASize);
    block->FData = QOBMakeSlots(static_cast<size_t>(block->FSize));
  }
  // Any room left in the old last block stays unused until the new block is dropped and the old
  // one is last again.
  block->FPrev = FLast;
  FLast = block;
}

void TQOBStackPool::DropLastBlock() noexcept {
  // Needs a non-empty chain. The block is empty here, and ReleaseStack has already cleared its
  // slots, so a spare is always empty and Unassigned.
  TQOBStackItem* empty = std::exchange(FLast, FLast->FPrev);
  empty->FPrev = nullptr;
  // At most one spare is kept; any further empty block is freed.
  if (!FSpare) {
    FSpare = empty;
  } else {
    delete empty;
  }
}

// Counts the chain only, so the spare is never included.
int32_t TQOBStackPool::BlockCount() const noexcept {
  int32_t count = 0;
  for (const TQOBStackItem* b = FLast; b; b = b->FPrev) ++count;
  return count;
}

// Sums each block's used count. Slots skipped at the end of a block that has a successor are not
// counted.
int32_t TQOBStackPool::UsedSlotCount() const noexcept {
  int32_t count = 0;
  for (const TQOBStackItem* b = FLast; b; b = b->FPrev) count += b->FUsedItemSize;
  return count;
}

// ------------------------------------------------------------ thread records

TQOBThreadVM::TQOBThreadVM(TQOBVMLock* AVMLock, TQOBThread* AThread, bool AInactiveOrClosing,
                           TQOBSteppingBase* ASteppingBase)
    : FVMLock(AVMLock),
      FThread(AThread),
      FFlag(AInactiveOrClosing ? -1 : 0),
      FSteppingBase(ASteppingBase) {
  // Runs inside InitThread under the index's section, which guards the slot's list.
  FVMLock->FVMDataList.push_back(this);
}

// Runs when FreeEndedThreads destroys the thread record, also under the section.
TQOBThreadVM::~TQOBThreadVM() {
  auto& list = FVMLock->FVMDataList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

TQOBThreadGlobals& TQOBThreadVM::Globals() {
  // Made on first use, so threads that never look up globals of a slot do not pay for them.
  if (!FGlobals) FGlobals = std::make_unique<TQOBThreadGlobals>(this);
  return *FGlobals;
}

// InitThread constructs the record on the thread it describes, so the id and the stack queried are
// that thread's own.
TQOBThread::TQOBThread() : FOSThreadId(CurrentThreadId()) {
  pthread_attr_t attr;
  // If the attributes or the stack cannot be read, FStackLimit stays 0 and HasStackRoom always
  // answers true.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0 && low) {
      // The stack grows down from base + size, so the limit lies above the lowest address. An 8
      // MiB stack gets base + 64 KiB; a 128 KiB stack gets base + 32 KiB.
      const uintptr_t base = reinterpret_cast<uintptr_t>(low);
      // Small stacks keep a quarter free rather than the full reserve.
      FStackLimit = base + std::min<uintptr_t>(kStackReserve, size / 4);
    }
    pthread_attr_destroy(&attr);
  }
}

TQOBThread::~TQOBThread() = default;

void TQOBThread::MarkEnded() noexcept {
  // Values left in the pool belong to this thread; release them here.
  FExceptionStates.clear();
  V.Clear();
  // The release store pairs with the acquire load in IsThreadClosed, so the clearing above is done
  // before another thread frees the record.
  FEnded.store(true, std::memory_order_release);
}

// ------------------------------------------------------------------- index

TVMIndexes& TVMIndexes::Instance() {
  // Never destroyed: threads may still run scripts while statics go away.
  static TVMIndexes* instance = new TVMIndexes();
  return *instance;
}

// Under the section: takes the first slot with no machine, or appends one. Slots added by
// InitThread count as free too.
void TVMIndexes::AsquireId(TQOBVirtMachine* AVM, std::atomic<uint8_t>* AInterruptMask,
                           TQOBVMId& AId) {
  std::lock_guard guard(FSection);
  size_t slot = 0;
  while (slot < FLocks.size() && FLocks[slot]->FVM.load(std::memory_order_relaxed)) ++slot;
  if (slot == FLocks.size()) FLocks.push_back(std::make_unique<TQOBVMLock>());
  TQOBVMLock* lock = FLocks[slot].get();
  // Only FVM is set here. FInactiveOrClosing is true for a new slot and is left as it was after a
  // close, so threads cannot enter until MarkOpened.
  lock->FVM.store(AVM, std::memory_order_release);
  lock->FInterruptMask = AInterruptMask;
  // Ids come from a counter that never goes back; a reused slot gets a new Id.
  AId.Id = FNextVMId++;
  AId.Index = static_cast<int32_t>(slot);
  AId.Lock = lock;
}

void TVMIndexes::ReleaseId(const TQOBVMId& AId) {
  std::lock_guard guard(FSection);
  // The slot becomes free for AsquireId. The thread records in its list stay and keep their flags.
  AId.Lock->FVM.store(nullptr, std::memory_order_release);
  AId.Lock->FInterruptMask = nullptr;
}

void TVMIndexes::MarkOpened(const TQOBVMId& AId, int64_t ADebuggerId) {
  std::lock_guard guard(FSection);
  TQOBVMLock* lock = AId.Lock;
  // New records made from now on start free and with this debugger's stepping base.
  lock->FInactiveOrClosing = false;
  lock->FDebuggerId = ADebuggerId;
  for (TQOBThreadVM* record : lock->FVMDataList) {
    record->FSteppingBase = SteppingBaseFor(record->FThread, ADebuggerId);
    // Sets flags left at -1 by WaitUntilLeft or by construction on a closed slot back to free.
    record->FFlag.store(0, std::memory_order_release);
  }
}

void TVMIndexes::MarkClosing(const TQOBVMId& AId) {
  TQOBVMLock* lock = AId.Lock;
  std::lock_guard guard(FSection);
  // Only the first call after an open does anything; thread flags are left to WaitUntilLeft.
  if (!lock->FInactiveOrClosing) {
    lock->FInactiveOrClosing = true;
    // With -1, records created from now on get the no-stepping base.
    lock->FDebuggerId = -1;
    if (lock->FInterruptMask) lock->FInterruptMask->store(0, std::memory_order_relaxed);
  }
}

// A record that is free goes from 0 to -1 at once, so its thread's next Lock fails. A record at 1
// is inside and forces another round; once its thread unlocks to 0, a later round closes it.
// Records already at -1 are skipped.
void TVMIndexes::WaitUntilLeft(const TQOBVMId& AId) {
  TQOBVMLock* lock = AId.Lock;
  // Close every thread's record once it is outside; the list is read afresh
  // under the section on every round, since records of ended threads may be
  // freed and new threads may appear meanwhile.
  for (int round = 0;; ++round) {
    bool someInside = false;
    {
      std::lock_guard guard(FSection);
      for (TQOBThreadVM* record : lock->FVMDataList) {
        int32_t expected = 0;
        if (!record->FFlag.compare_exchange_strong(expected, -1, std::memory_order_acq_rel) &&
            expected == 1)
          someInside = true;
      }
      // Every record is closed now, so no thread can be using the globals caches or stepping bases
      // being reset.
      if (!someInside) {
        for (TQOBThreadVM* record : lock->FVMDataList) {
          if (record->FGlobals) record->FGlobals->Clear();
          record->FSteppingBase = &FNoSteppingBase;
        }
        return;
      }
    }
    // The section is released between rounds so that entering threads can leave and InitThread can
    // run. The first 64 rounds only yield, later rounds sleep 1 ms.
    if (round < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool TVMIndexes::IsInactiveOrClosing(const TQOBVMId& AId) {
  std::lock_guard guard(FSection);
  return AId.Lock->FInactiveOrClosing;
}

// Under the section, because it changes FThreadDatas, FLocks and slot lists shared with other
// threads.
TQOBThread* TVMIndexes::InitThread(const TQOBVMId& AId) {
  std::lock_guard guard(FSection);
  TThreadLocalRecord& local = tlsRecord;
  if (!local.Thread) {
    // Only a thread's first entry frees ended threads, so the cleanup runs at most once for each
    // new thread.
    FreeEndedThreads();
    FThreadDatas.push_back(std::make_unique<TQOBThread>());
    local.Thread = FThreadDatas.back().get();
  }
  TQOBThread* thread = local.Thread;
  const int32_t oldCount = thread->SlotCount();
  if (AId.Index >= oldCount) {
    // The count at least doubles: 0 slots and index 0 give 4; 4 slots and index 9 give max(8, 10)
    // = 10.
    const int32_t newCount = std::max(oldCount == 0 ? 4 : oldCount * 2, AId.Index + 1);
    // Adds free slots so every index below the new count has a lock for its thread record.
    while (static_cast<int32_t>(FLocks.size()) < newCount)
      FLocks.push_back(std::make_unique<TQOBVMLock>());
    thread->FVMData.reserve(static_cast<size_t>(newCount));
    for (int32_t slot = oldCount; slot < newCount; ++slot) {
      TQOBVMLock* lock = FLocks[static_cast<size_t>(slot)].get();
      // Each new record starts closed or free as its slot is now, with the stepping base for the
      // slot's current debugger.
      thread->FVMData.push_back(std::make_unique<TQOBThreadVM>(
          lock, thread, lock->FInactiveOrClosing, SteppingBaseFor(thread, lock->FDebuggerId)));
    }
  }
  // The cached count lets CurrentThreadVM skip the section until a higher index turns up.
  local.SlotCount = thread->SlotCount();
  return thread;
}

int64_t TVMIndexes::GetNextDebuggerId() {
  std::lock_guard guard(FSection);
  return FNextDebuggerId++;
}

TQOBThreadVM& TVMIndexes::CurrentThreadVM(const TQOBVMId& AId) {
  TThreadLocalRecord& local = tlsRecord;
  // A thread that never entered has count 0, so any index of 0 or more takes the locked path once.
  if (AId.Index >= local.SlotCount) Instance().InitThread(AId);
  return *local.Thread->VMData(AId.Index);
}

TQOBThread* TVMIndexes::CurrentThread() noexcept {
  // Null until InitThread has run on this thread.
  return tlsRecord.Thread;
}

int32_t TVMIndexes::ThreadCount() {
  std::lock_guard guard(FSection);
  return static_cast<int32_t>(FThreadDatas.size());
}

// Callers hold the section. There is one item per thread and debugger pair, and each item sits in
// its own allocation, so the returned pointer stays valid as the vector grows.
TQOBSteppingBase* TVMIndexes::SteppingBaseFor(TQOBThread* AThread, int64_t ADebuggerId) {
  if (ADebuggerId == -1) return &FNoSteppingBase;
  for (auto& item : FSteppingItems)
    if (item->Thread == AThread && item->DebuggerId == ADebuggerId) return &item->Base;
  FSteppingItems.push_back(
      std::make_unique<TVMSteppingItem>(TVMSteppingItem{AThread, ADebuggerId}));
  TQOBSteppingBase* base = &FSteppingItems.back()->Base;
  // Pruning starts once items exceed ten per slot, for example at the 21st item with 2 slots. The
  // item just made is always kept.
  if (FSteppingItems.size() > 10 * FLocks.size()) {
    // Drop the items of debuggers that no slot uses any more.
    std::erase_if(FSteppingItems, [this, base](const std::unique_ptr<TVMSteppingItem>& item) {
      if (&item->Base == base) return false;
      return std::none_of(FLocks.begin(), FLocks.end(),
                          [&](const std::unique_ptr<TQOBVMLock>& lock) {
                            return lock->FDebuggerId == item->DebuggerId;
                          });
    });
  }
  return base;
}

// Stepping items go first, because their predicate reads item->Thread, which the second erase
// frees.
void TVMIndexes::FreeEndedThreads() {
  std::erase_if(FSteppingItems, [](const std::unique_ptr<TVMSteppingItem>& item) {
    return item->Thread->IsThreadClosed();
  });
  // Destroying a thread record destroys its slot records, which remove themselves from the slot
  // lists.
  std::erase_if(FThreadDatas,
                [](const std::unique_ptr<TQOBThread>& thread) { return thread->IsThreadClosed(); });
}

}  // namespace qob
