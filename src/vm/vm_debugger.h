// TQOBVMDebugger: the machine-level debugger. Machines opened with it report
// their breaks to it on the thread that stopped; it answers how the thread
// goes on. While a thread is stopped, its call stack (TQOBPasStackFrames)
// lists the frames of every machine attached to the same debugger, and each
// frame answers its variables and evaluates expressions, on that thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ole/widestring.h"
#include "vm/vm_breakpoints.h"
#include "vm/vm_debug_vars.h"

namespace qob {

class TQOBVirtMachine;
class TQOBPasStackFrames;
class TQOBVMDebugger;
struct TQOBCallStackFrame;

// Scoped: the script debugger's own kinds share these names.
enum class TQOBVMResumeKind : uint8_t { rkStepOver, rkStepInto, rkContinue, rkIgnore, rkAbort };

inline constexpr char16_t kDebugEvalThreadMsg[] =
    u"Debug evaluation is only allowed from the breaked thread.";

// One frame of a stopped thread's call stack, valid while the break lasts.
class TQOBPasStackFrame {
 public:
  TQOBPasStackFrame(const TQOBPasStackFrames& AOwner, const TQOBCallStackFrame& AFrame);

  TQOBVirtMachine* VM() const noexcept { return FVM; }
  int32_t Line() const noexcept { return FLine; }  // 0-based
  // Runs dynamic code (an expression or statement prepared at run time):
  // Line counts in its text, not in the module source.
  bool InDynamicCode() const noexcept { return FInDynamicCode; }
  // "Global code", a procedure's name, or the text of dynamic code.
  const WideString& Description() const noexcept { return FDescription; }

  // A root "Globals" or "Locals" whose children are the frame's variables.
  void GetVariables(TQOBPasDebugVar& AVars) const;
  // The value of AExpr in the frame's scope; an error gives a variable of
  // type "Error" whose value is the message.
  void Eval(const WideString& AExpr, TQOBPasDebugVar& AVar) const;
  // False when the evaluation failed.
  bool Eval(const WideString& AExpr, Variant& AValue) const;

 private:
  void CheckThread() const;

  const TQOBPasStackFrames& FOwner;
  const TQOBCallStackFrame& FFrame;
  TQOBVirtMachine* FVM;
  int32_t FLine;
  bool FInDynamicCode;
  WideString FDescription;
};

// The call stack of a stopped thread, innermost frame first.
class TQOBPasStackFrames {
 public:
  TQOBPasStackFrames() = default;
  TQOBPasStackFrames(const TQOBPasStackFrames&) = delete;
  TQOBPasStackFrames& operator=(const TQOBPasStackFrames&) = delete;

  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  TQOBPasStackFrame& Items(int32_t AIndex) const { return *FItems.at(static_cast<size_t>(AIndex)); }
  uint64_t BreakedThreadId() const noexcept { return FBreakedThreadId; }

 private:
  friend class TQOBVMDebugger;
  std::vector<std::unique_ptr<TQOBPasStackFrame>> FItems;
  uint64_t FBreakedThreadId = 0;
};

using TQOBOnBreak = std::function<void(
    TQOBVMDebugger* Sender, TQOBVMBreakKind ABreakKind, TQOBVirtMachine* AVM, int32_t ALine,
    TQOBPasStackFrames& ACallStack, TQOBVMResumeKind& AResumeKind)>;

class TQOBVMDebugger {
 public:
  TQOBVMDebugger();
  TQOBVMDebugger(const TQOBVMDebugger&) = delete;
  TQOBVMDebugger& operator=(const TQOBVMDebugger&) = delete;
  // Machines still attached lose their debugger (they should be closed first).
  virtual ~TQOBVMDebugger();

  int64_t Id() const noexcept { return FId; }
  // The next instruction any attached machine runs stops one thread. The
  // request lapses when the last attached machine closes untaken.
  void CauseBreak();
  // Takes a pending break request; true for exactly one caller per request.
  bool ConsumeCausingBreak() noexcept { return FCausingBreak.exchange(false); }
  // AThread's step breakpoints go in every attached machine.
  void RemoveStepBreakpoints(TQOBThread* AThread);
  // The calling thread's activations in this debugger's machines, innermost
  // first, for inspecting them while the thread is stopped elsewhere (in
  // another engine's break); valid until the thread goes on.
  std::shared_ptr<TQOBPasStackFrames> CaptureStack() const;

  // Called on the stopped thread; the answer decides how it goes on.
  TQOBOnBreak OnBreak;
  // Called when an attached machine begins to close, before it waits for
  // its threads, so that a thread stopped in a break can be let go.
  std::function<void(TQOBVirtMachine& AVM)> OnMachineClosing;

  virtual TQOBVMResumeKind DoBreak(TQOBVMBreakKind ABreakKind, TQOBVirtMachine* AVM, int32_t ALine,
                                   TQOBPasStackFrames& ACallStack);

  // What the interpreter calls when a thread stops (bpirOk, bpirCausedBreak):
  // the break notification and the resumption it answers.
  static void NotifyBreak(TQOBCallStackFrame& F, TQOBThread& T, TQOBVMBreakKind AKind);

 private:
  friend class TQOBVirtMachine;
  void Attach(TQOBVirtMachine* AVM);
  void Detach(TQOBVirtMachine* AVM);

  int64_t FId;
  std::mutex FSection;  // FVMs
  std::vector<TQOBVirtMachine*> FVMs;
  std::atomic<bool> FCausingBreak{false};
};

// Stepping as the interpreter drives it; each runs only while the frame is
// at or outside the thread's stepping base.
// Entering an activation: step breakpoints from its first statement.
void QOBStepOnEntry(TQOBCallStackFrame& F, TQOBThread& T);
// Leaving the base frame ends the base; the caller gets step breakpoints
// at its next statements (stepping out of a procedure).
void QOBStepOnLeave(TQOBCallStackFrame& F, TQOBThread& T, TQOBSteppingBase& ABase) noexcept;
// Entering a handler: step breakpoints at the handlers that may run.
void QOBStepOnHandler(TQOBCallStackFrame& F, TQOBThread& T, const TQOBTry* ABlock);

}  // namespace qob
