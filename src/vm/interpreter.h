// The interpreter: one activation of a byte code on the calling thread, the
// dispatch loop, and the instruction families that do not fit in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>

#include "ole/variant.h"
#include "rtl/exceptions.h"
#include "vm/bytecode.h"
#include "vm/virt_machine.h"
#include "vm/vm_threads.h"

namespace qob {

// One running activation, on its thread's call stack while it runs. The
// debugger reads IP, Stack and CurNS while the activation is stopped.
struct TQOBCallStackFrame {
  TQOBCallStackFrame* Next = nullptr;  // the caller's frame
  TQOBVirtMachine* VM = nullptr;
  const TQOBVMInterpretContext* Ctx = nullptr;
  TQOBAbstractNamespace* CurNS = nullptr;
  const TQOBInstr* IP = nullptr;  // the instruction being executed
  Variant* Stack = nullptr;       // first slot of the activation's slot block
  // The activation's exception-state chain is the thread's entries from here
  // on; the last one is its head.
  size_t ExcBase = 0;
  int32_t Depth = 0;  // nesting depth on the thread, 1 for the outermost
  // Room for a displaced instruction and the jump back (breakpoints).
  TQOBInstr Scratch[2] = {};
};

// The slots of an activation.
// - Arguments and the result are not the activation's own: Ctx->Args points
//   at the caller's argument slots (for a script call the arguments on the
//   caller's operand stack, a variable argument as a reference to it; for a
//   host call slots borrowed from the thread's stack pool), Ctx->Result at
//   the slot that receives a function result (nil for the global code).
// - Execute takes Code->StackSize() slots from the thread's stack pool: the
//   block F.Stack points to. Its first LocalVarCount slots are the locals,
//   addressed by local slot index: variables, for-loop bounds and the
//   bound loop variable, exception states, finally return points.
// - The operand stack follows the locals. S, the top slot, starts at
//   Stack + StackLocalsOffset (the last local: the operand stack is empty)
//   and a push moves it up; EndEmit's stack-depth analysis sized the block so
//   that S stays below Stack + StackSize(). Handlers are entered with the
//   operand stack empty again.
class TQOBInterpreter {
 public:
  static void Execute(TQOBVirtMachine& AVM, TQOBThread& AThread,
                      const TQOBVMInterpretContext& AContext);
  // Execute for a caller that is itself an activation: false when an
  // exception left the activation, which is then in AThread.RaisedError
  // rather than thrown, so that a script error caught by a script caller
  // never unwinds the C++ stack.
  static bool Activate(TQOBVirtMachine& AVM, TQOBThread& AThread,
                       const TQOBVMInterpretContext& AContext);

 private:
  // Where execution goes after an instruction: Next (nil when the activation
  // returns) with S as the top slot; Raised when the instruction raised
  // T.RaisedError without a throw instead.
  struct TStep {
    const TQOBInstr* Next;
    Variant* S;
    bool Raised = false;
  };

  // Runs from F.IP until the activation returns (true), or until an error
  // raised without a throw (T.RaisedError) finds no handler in it (false).
  static bool Run(TQOBCallStackFrame& F, TQOBThread& T, Variant* S);
  // Decides whether the exception that escaped F.IP enters a handler of the
  // activation; when it does, F.IP is the handler's first instruction.
  static bool EnterHandler(TQOBCallStackFrame& F, TQOBThread& T, Exception* E,
                           const std::exception_ptr& AObject);
  // EnterHandler for T.RaisedError; when no handler takes it, it stays there.
  static bool EnterRaisedError(TQOBCallStackFrame& F, TQOBThread& T);
  // The interrupt instruction: raises the abort, or tells which instruction
  // to dispatch instead.
  static const TQOBInstr* Interrupt(TQOBCallStackFrame& F, TQOBThread& T, const TQOBInstr* AIP);

  // Name, member, unnamed and object-creation calls (interpreter_calls.cpp).
  static TQOBNameSearchRes ResolveName(TQOBCallStackFrame& F, TQOBThread& T, const TQOBCall& C);
  static TStep GlobCall(TQOBCallStackFrame& F, TQOBThread& T, const TQOBInstr* AIP, Variant* S,
                        bool ARef);
  static Variant* MemberCall(TQOBCallStackFrame& F, TQOBThread& T, const TQOBCall& C, Variant* S);
  static Variant* UnnamedCall(const TQOBCall& C, Variant* S);
  static Variant* NewCall(TQOBCallStackFrame& F, const TQOBCall& C, Variant* S);
  static Variant* AssignGlobCall(TQOBCallStackFrame& F, TQOBThread& T, const TQOBCall& C,
                                 Variant* S);
  static Variant* AssignMemberCall(TQOBThread& T, const TQOBCall& C, Variant* S);
  static Variant* AssignUnnamedCall(const TQOBCall& C, Variant* S);

  // Calls a script procedure from this activation; false when an error left
  // it, as Activate.
  static bool CallProcedure(TQOBVirtMachine& AVM, TQOBThread& T, TQOBProcObject* AProc,
                            const TQOBCall& C, Variant* S);

  // Raising and handling (interpreter_handlers.cpp).
  // The exception object `raise` with AValue raises: the host's, or the
  // run-time error that refuses it.
  static std::exception_ptr Raise(TQOBCallStackFrame& F, TQOBThread& T, const Variant& AValue);
  static TQOBExceptionState& StateOf(TQOBCallStackFrame& F, TQOBThread& T, int32_t AExceptionVar);
  static void ExceptDone(TQOBCallStackFrame& F, TQOBThread& T);
  static bool ExceptionIs(TQOBCallStackFrame& F, TQOBThread& T, const TQOBExcJump& AClause,
                          const Variant& AType);
  static void ExceptToVar(TQOBCallStackFrame& F, TQOBThread& T, int32_t AExceptionVar,
                          Variant& ATarget);
};

}  // namespace qob
