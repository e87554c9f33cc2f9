// TQOBVMBreakpoints: the patched instructions of one machine. A user
// breakpoint and the step breakpoints of any number of threads share one
// record per instruction; the instruction's Code byte is icBreak exactly as
// long as its record exists, and the interpreter asks GetInfo what a trap
// at a patched instruction means for the thread that took it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vm/bytecode.h"
#include "vm/vm_threads.h"

namespace qob {

class TQOBVirtMachine;
class TQOBVMDebugger;

// What a trap at an instruction means (see GetInfo).
enum TQOBVMGetBPInfoResult : uint8_t {
  bpirOk,           // stop here: notify the debugger, then run the displaced instruction
  bpirCausedBreak,  // a break request from outside: notify, then dispatch the instruction again
  bpirGoThrough,    // a breakpoint that does not apply: run the displaced instruction
  bpirBPRemoved,    // no breakpoint (any more): dispatch the instruction again
  bpirNoBPInfo,     // patched without a record: an internal error
};

// Scoped: the script debugger's own kinds share these names.
enum class TQOBVMBreakKind : uint8_t { bkBreakpoint, bkStep, bkCausedBreak };

class TQOBVMBreakpoints {
 public:
  explicit TQOBVMBreakpoints(TQOBVirtMachine& AVM) noexcept : FVM(AVM) {}
  TQOBVMBreakpoints(const TQOBVMBreakpoints&) = delete;
  TQOBVMBreakpoints& operator=(const TQOBVMBreakpoints&) = delete;
  ~TQOBVMBreakpoints() = default;

  void SetUserBP(TQOBInstr* AInstr);
  void RemoveUserBP(TQOBInstr* AInstr);
  // Step breakpoints for AThread on the statements reachable from AStartFrom
  // (an instruction of module code, never a frame's scratch). With
  // ASkipStartLine the walk passes over the rest of AStartFrom's line, except
  // where a jump leads back to it (the next iteration of a loop).
  void SetStepBPs(TQOBThread* AThread, const TQOBInstr* AStartFrom, bool ASkipStartLine);
  // Step breakpoints at the handlers of AHandler and of every enclosing block.
  void SetExcStepBPs(TQOBThread* AThread, const TQOBTry* AHandler);
  // AThread's step breakpoints go; records left without a use are released.
  void RemoveStepBps(TQOBThread* AThread);
  // What a trap at AInstr means for AThread standing in a frame of depth
  // ACurDepth with stepping base AStepBase. For a breakpoint record,
  // AOrigin receives the instruction as it was before the patch.
  TQOBVMGetBPInfoResult GetInfo(TQOBThread* AThread, TQOBVMDebugger* ADebugger,
                                TQOBSteppingBase AStepBase, int32_t ACurDepth,
                                const TQOBInstr* AInstr, TQOBVMBreakKind& ABreakKind,
                                TQOBInstr& AOrigin);
  // Drops every record without restoring codes: the byte code is being discarded.
  void Clear();

  // Inspection, for tests.
  bool IsUserBP(const TQOBInstr* AInstr);
  bool IsStepBP(const TQOBInstr* AInstr, const TQOBThread* AThread);
  int32_t Count();

 private:
  struct TRecord {
    bool IsUser = false;
    std::vector<TQOBThread*> Threads;
    uint8_t Origin = 0;
  };

  TRecord& Patch(TQOBInstr* AInstr);
  void ReleaseIfUnused(TQOBInstr* AInstr, TRecord& ARecord);
  // The code the instruction had before a patch (under FSection).
  uint8_t OriginCode(const TQOBInstr* AInstr) const;
  void WalkAndPlace(TQOBThread* AThread, const TQOBInstr* AStartFrom, bool ASkipStartLine);
  int32_t LineOf(const TQOBInstr* AInstr) const;

  TQOBVirtMachine& FVM;
  std::mutex FSection;
  std::unordered_map<const TQOBInstr*, TRecord> FItems;
};

// The instruction code as the dispatch loop reads it: a breakpoint may patch
// it from another thread at any time.
inline uint8_t QOBInstrCodeOf(const TQOBInstr* AInstr) noexcept {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(AInstr->Code))
      .load(std::memory_order_relaxed);
}

}  // namespace qob
