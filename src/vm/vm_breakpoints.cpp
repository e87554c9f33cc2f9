/*
 * Patches instruction code bytes to icBreak for user breakpoints and for per-thread step
 * breakpoints, keeping one record per patched instruction with the displaced code, a user flag and
 * the stepping threads. Patch creates a record and writes the byte; ReleaseIfUnused and
 * RemoveStepBps restore the byte and erase the record once neither the user flag nor any thread
 * remains. Step placement walks the byte code from a start instruction, following fall-through and
 * every jump target, and ends each path at the first breakable statement it reaches. Every public
 * method takes FSection, and the private helpers run under it. GetInfo later reads a record to
 * tell the trapping thread whether to stop.
 */
#include "vm/vm_breakpoints.h"

#include <algorithm>
#include <utility>

#include "vm/virt_machine.h"
#include "vm/vm_debugger.h"
#include "vm/vm_runtime_error.h"

namespace qob {

using enum TQOBVMBreakKind;

namespace {

// A relaxed atomic store, matching the relaxed load in QOBInstrCodeOf, so the byte can be
// rewritten while the dispatch loop reads it on another thread.
void StoreCode(TQOBInstr* AInstr, uint8_t ACode) noexcept {
  std::atomic_ref<uint8_t>(AInstr->Code).store(ACode, std::memory_order_relaxed);
}

// True for codes that WalkAndPlace treats as ending a linear scan; conditional jumps are absent
// because they may fall through to the next instruction.
bool EndsWalk(uint8_t ACode) noexcept {
  switch (ACode) {
    case icRet:
    case icJump:
    case icRaise:
    case isReraise:
    case icRaiseEBCFromFinally:
    case icCallFinally:
    case icFinallyRet:
    case icBreakpointJmp:
      return true;
    default:
      return false;
  }
}

// A null label or a label without a target yields nullptr, which the walk's add callback ignores.
const TQOBInstr* TargetOf(const TQOBLabel* ALabel) noexcept {
  return ALabel ? ALabel->Target() : nullptr;
}

// Every instruction execution may go on with besides the next one.
template <class AddProc>
void ForEachJumpTarget(const TQOBInstr* AInstr, uint8_t ACode, AddProc AAdd) {
  switch (ACode) {
    case icJump:
    case icJmpIfTrue:
    case icJmpIfFalse:
    case icPopJmpIfTrue:
    case icPopJmpIfFalse:
    case icPopJmpIfEqual:
    case icPopJmpIfNotEqual:
    case icCaseJmpIfEqual:
    case icCaseJmpIfInRange:
      AAdd(TargetOf(AInstr->Data.Label));
      break;
    case icForJmpIfLE:
    case icForJmpIfGE:
    case icForJmpStep:
      AAdd(TargetOf(AInstr->Data.For->FJmpLabel));
      break;
    case icExceptJmpIfIs:
      AAdd(TargetOf(AInstr->Data.ExcJump->FLabel));
      break;
    case icWriteBackSkip:
      AAdd(TargetOf(AInstr->Data.WriteBack->FSkipLabel));
      break;
    // A call may continue at its exit, break or continue label, so all three are candidates; unset
    // labels add nothing.
    case icGlobCall: {
      const TQOBCall& call = *AInstr->Data.Call;
      AAdd(TargetOf(call.FExitLabel));
      AAdd(TargetOf(call.FBreakLabel));
      AAdd(TargetOf(call.FContinueLabel));
      break;
    }
    case icCallFinally:
      AAdd(TargetOf(AInstr->Data.Try->FFinallyLabel));
      break;
    // Every known return point of the finally block is a possible continuation.
    case icFinallyRet: {
      const TQOBTry& block = *AInstr->Data.Try;
      for (int32_t i = 0; i < block.KnownFinallyRetCount(); ++i)
        AAdd(TargetOf(block.KnownFinallyRets(i)));
      break;
    }
    // This jump's target is an instruction rather than a label, so it is added directly.
    case icBreakpointJmp:
      AAdd(AInstr->Data.Instr);
      break;
    default:
      break;
  }
}

}  // namespace

// Creates the record on first use, saving the current code as Origin before writing icBreak; later
// calls return the existing record untouched, so Origin never captures icBreak itself. The caller
// holds FSection.
TQOBVMBreakpoints::TRecord& TQOBVMBreakpoints::Patch(TQOBInstr* AInstr) {
  auto [it, created] = FItems.try_emplace(AInstr);
  if (created) {
    it->second.Origin = QOBInstrCodeOf(AInstr);
    StoreCode(AInstr, icBreak);
  }
  return it->second;
}

// Restores the displaced code and erases the record only when no user breakpoint and no stepping
// thread remain; after an erase ARecord no longer refers to a live record.
void TQOBVMBreakpoints::ReleaseIfUnused(TQOBInstr* AInstr, TRecord& ARecord) {
  if (ARecord.IsUser || !ARecord.Threads.empty()) return;
  StoreCode(AInstr, ARecord.Origin);
  FItems.erase(AInstr);
}

void TQOBVMBreakpoints::SetUserBP(TQOBInstr* AInstr) {
  std::lock_guard guard(FSection);
  // Setting an existing user breakpoint again changes nothing.
  Patch(AInstr).IsUser = true;
}

void TQOBVMBreakpoints::RemoveUserBP(TQOBInstr* AInstr) {
  std::lock_guard guard(FSection);
  auto it = FItems.find(AInstr);
  // Removing a breakpoint that was never set does nothing.
  if (it == FItems.end()) return;
  // Clearing the flag keeps the patch while any thread still has a step breakpoint here.
  it->second.IsUser = false;
  ReleaseIfUnused(AInstr, it->second);
}

// Reads through a patch: an unpatched code is returned as is, a patched one from its record;
// icBreak with no record is treated as invalid byte code and raises.
uint8_t TQOBVMBreakpoints::OriginCode(const TQOBInstr* AInstr) const {
  const uint8_t code = QOBInstrCodeOf(AInstr);
  if (code != icBreak) return code;
  auto it = FItems.find(AInstr);
  if (it == FItems.end()) EQOBVMRuntime::RaiseError(retIEInvalidInstr);
  return it->second.Origin;
}

int32_t TQOBVMBreakpoints::LineOf(const TQOBInstr* AInstr) const {
  return FVM.Source().PosToLine(AInstr->SourcePos());
}

// Processes a worklist of (instruction, skip) pairs: each entry is scanned forward until a
// breakable statement is patched for AThread or a code ends the path, and jump targets met on the
// way become new entries.
void TQOBVMBreakpoints::WalkAndPlace(TQOBThread* AThread, const TQOBInstr* AStartFrom,
                                     bool ASkipStartLine) {
  struct TEntry {
    const TQOBInstr* Instr;
    bool SkipStartLine;
  };
  std::vector<TEntry> work{{AStartFrom, ASkipStartLine}};
  const int32_t startLine = LineOf(AStartFrom);
  auto add = [&](const TQOBInstr* ATarget) {
    if (!ATarget) return;
    // A jump back to the start or before it begins another pass of a loop:
    // the start line's statements count as next ones there.
    const bool skip = ASkipStartLine && ATarget > AStartFrom;
    // Each (target, skip) pair is queued once, so loops in the byte code cannot make the walk run
    // forever; the same instruction may still be queued twice with different skip values.
    for (const TEntry& entry : work)
      if (entry.Instr == ATarget && entry.SkipStartLine == skip) return;
    work.push_back({ATarget, skip});
  };
  // Indexed rather than iterated, because add appends to work during the scan and may reallocate
  // it.
  for (size_t i = 0; i < work.size(); ++i) {
    const bool skip = work[i].SkipStartLine;
    for (const TQOBInstr* ip = work[i].Instr;; ++ip) {
      // Uses the displaced code, so instructions already patched for other breakpoints are walked
      // as what they really are.
      const uint8_t code = OriginCode(ip);
      // A code beyond the instruction set means the scan has left valid byte code.
      if (code > kQOBMaxInstrCode) EQOBVMRuntime::RaiseError(retIEInvalidInstr);
      // Finally calls and returns never get a step stop; their targets are followed instead. With
      // skip, instructions still on the start line are passed over.
      if (ip->IsBreakable() && code != icCallFinally && code != icFinallyRet &&
          (!skip || LineOf(ip) != startLine)) {
        // The thread is listed at most once per record, so one RemoveStepBps releases it fully.
        TRecord& record = Patch(const_cast<TQOBInstr*>(ip));
        if (std::find(record.Threads.begin(), record.Threads.end(), AThread) ==
            record.Threads.end())
          record.Threads.push_back(AThread);
        // A stop ends this path; whatever follows the statement is reached by the next step.
        break;
      }
      // Targets are collected before the end check, so an unconditional jump still queues its
      // destination.
      ForEachJumpTarget(ip, code, add);
      if (EndsWalk(code)) break;
    }
  }
}

void TQOBVMBreakpoints::SetStepBPs(TQOBThread* AThread, const TQOBInstr* AStartFrom,
                                   bool ASkipStartLine) {
  std::lock_guard guard(FSection);
  WalkAndPlace(AThread, AStartFrom, ASkipStartLine);
}

void TQOBVMBreakpoints::SetExcStepBPs(TQOBThread* AThread, const TQOBTry* AHandler) {
  std::lock_guard guard(FSection);
  // Walks outward through the parent blocks, so whichever handler finally catches gets a stop;
  // blocks without a handler target are skipped.
  for (const TQOBTry* block = AHandler; block; block = block->Parent())
    if (const TQOBInstr* target = TargetOf(block->HandlerLabel()))
      WalkAndPlace(AThread, target, false);
}

void TQOBVMBreakpoints::RemoveStepBps(TQOBThread* AThread) {
  std::lock_guard guard(FSection);
  // Every record is scanned, since step breakpoints are not indexed by thread; records kept alive
  // only by AThread are unpatched and erased.
  for (auto it = FItems.begin(); it != FItems.end();) {
    TRecord& record = it->second;
    std::erase(record.Threads, AThread);
    if (!record.IsUser && record.Threads.empty()) {
      StoreCode(const_cast<TQOBInstr*>(it->first), record.Origin);
      it = FItems.erase(it);
    } else {
      ++it;
    }
  }
}

// A record means a live breakpoint; no record with a non-icBreak code means the patch was released
// after the trap; icBreak without a record is an internal error.
TQOBVMGetBPInfoResult TQOBVMBreakpoints::GetInfo(TQOBThread* AThread, TQOBVMDebugger* ADebugger,
                                                 TQOBSteppingBase AStepBase, int32_t ACurDepth,
                                                 const TQOBInstr* AInstr,
                                                 TQOBVMBreakKind& ABreakKind, TQOBInstr& AOrigin) {
  std::lock_guard guard(FSection);
  ABreakKind = bkBreakpoint;
  auto it = FItems.find(AInstr);
  if (it != FItems.end()) {
    const TRecord& record = it->second;
    // Field by field: the code byte is the record's, never the patched one.
    AOrigin.Data = AInstr->Data;
    AOrigin.SourceInfo = AInstr->SourceInfo;
    AOrigin.TryIndex = AInstr->TryIndex;
    AOrigin.Code = record.Origin;
    // Example: stepping with base 3, the thread traps at depth 4 inside a called routine; 4 <= 3
    // fails, so without the user flag it goes through.
    const bool stepping =
        std::find(record.Threads.begin(), record.Threads.end(), AThread) != record.Threads.end() &&
        ACurDepth <= AStepBase;
    // A step counts only where the step applies, so a user breakpoint met
    // while stepping elsewhere keeps its own kind (and its condition).
    if (stepping) {
      ABreakKind = bkStep;
    } else if (!record.IsUser) {
      return bpirGoThrough;
    }
    // A stop answers any pending break request as well.
    if (ADebugger) ADebugger->ConsumeCausingBreak();
    return bpirOk;
  }
  // The patch was released after this thread read icBreak; a pending break request still stops it,
  // otherwise the instruction is dispatched again.
  if (QOBInstrCodeOf(AInstr) != icBreak) {
    if (ADebugger && ADebugger->ConsumeCausingBreak()) {
      ABreakKind = bkCausedBreak;
      return bpirCausedBreak;
    }
    return bpirBPRemoved;
  }
  return bpirNoBPInfo;
}

void TQOBVMBreakpoints::Clear() {
  std::lock_guard guard(FSection);
  // Records go whatever their user flags or threads.
  FItems.clear();
}

bool TQOBVMBreakpoints::IsUserBP(const TQOBInstr* AInstr) {
  std::lock_guard guard(FSection);
  auto it = FItems.find(AInstr);
  return it != FItems.end() && it->second.IsUser;
}

bool TQOBVMBreakpoints::IsStepBP(const TQOBInstr* AInstr, const TQOBThread* AThread) {
  std::lock_guard guard(FSection);
  auto it = FItems.find(AInstr);
  return it != FItems.end() && std::find(it->second.Threads.begin(), it->second.Threads.end(),
                                         AThread) != it->second.Threads.end();
}

int32_t TQOBVMBreakpoints::Count() {
  std::lock_guard guard(FSection);
  return static_cast<int32_t>(FItems.size());
}

}  // namespace qob
