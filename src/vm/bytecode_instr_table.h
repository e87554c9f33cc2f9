// The instruction set in one place. Each X(...) row gives an instruction's
// name, its code, the kind of its operand, its stack effect and, for binary
// operators and comparisons, the operator it applies. The code enumeration,
// the names, the interpreter's dispatch table, the stack-depth analysis and
// the disassembler are all generated from this list, so adding an
// instruction means adding a row here and a handler in interpreter.cpp.
#pragma once

#include <cstdint>

namespace qob {

// What an instruction's operand (TQOBInstrData) holds.
enum TQOBOperandKind : uint8_t {
  okNone,          // nothing
  okCount,         // Data.Int: a number of slots
  okLocalSlot,     // Data.Int: a local slot index
  okParam,         // Data.Param: parameter index and kind
  okLiteral,       // Data.Literal
  okLabel,         // Data.Label: a jump target
  okCall,          // Data.Call
  okFor,           // Data.For
  okTry,           // Data.Try
  okExcJump,       // Data.ExcJump
  okArray,         // Data.Array
  okArrayRedim,    // Data.ArrayRedim
  okNamespace,     // Data.Namespace
  okGlobalObject,  // Data.GlobalObject
  okProcName,      // Data.ProcName
  okInstr,         // Data.Instr
  okSlotPair,      // Data.Int: the first of two local slots
  okWriteBack,     // Data.WriteBack
  okLocalRange,    // Data.LocalRange
};

// Stack-effect column values other than a fixed number of slots. A fixed
// effect is the change of the operand depth when execution goes on with the
// next instruction (or leaves the activation).
inline constexpr int8_t seComputed = 100;     // depends on the operand; see bytecode_finish.cpp
inline constexpr int8_t seNotEmitted = -100;  // never part of emitted code
// Operator column of instructions that are not a binary operator or comparison.
inline constexpr int8_t noOperator = -1;

// Stack effects in the comments are listed as "consumes -> leaves"; S is the top slot.
// clang-format off
#define QOB_INSTRUCTIONS(X) \
  X(icBreak,                0, okNone,         seNotEmitted, noOperator)          /* breakpoint trap; never emitted */ \
  X(icBreakpointJmp,        1, okInstr,        seNotEmitted, noOperator)          /* Data.Instr: continue there (interpreter scratch only) */ \
  X(icRet,                  2, okNone,         0,            noOperator)          /* leave the activation */ \
  X(icJump,                 3, okLabel,        0,            noOperator)          /* Data.Label */ \
  X(icPop,                  4, okNone,         -1,           noOperator)          /* v -> */ \
  X(icPush,                 5, okCount,        seComputed,   noOperator)          /* Data.Int = N: -> N reserved slots */ \
  X(icPush0,                6, okNone,         +1,           noOperator)          /* -> Integer 0 */ \
  X(icPushUnassigned,       7, okNone,         +1,           noOperator)          /* -> Unassigned */ \
  X(icPushLiteral,          8, okLiteral,      +1,           noOperator)          /* Data.Literal: -> copy */ \
  X(icPushLocalVar,         9, okLocalSlot,    +1,           noOperator)          /* Data.Int = local slot: -> copy */ \
  X(icPushLocalConst,      10, okLiteral,      +1,           noOperator)          /* Data.Literal: -> copy */ \
  X(icPushArg,             11, okParam,        +1,           noOperator)          /* Data.Param: -> copy of the final value */ \
  X(icPushResult,          12, okNone,         +1,           noOperator)          /* -> copy of the result variable */ \
  X(icPushLocalVarRef,     13, okLocalSlot,    +1,           noOperator)          /* Data.Int = local slot: -> ref */ \
  X(icPushArgRef,          14, okParam,        +1,           noOperator)          /* Data.Param: -> ref (a copy for pkConst) */ \
  X(icPushResultRef,       15, okNone,         +1,           noOperator)          /* -> ref to the result variable */ \
  X(icGreater,             16, okNone,         -1,           opGreater)           /* a, b -> Boolean */ \
  X(icGreaterEqual,        17, okNone,         -1,           opGreaterEqual)      \
  X(icLess,                18, okNone,         -1,           opLess)              \
  X(icLessEqual,           19, okNone,         -1,           opLessEqual)         \
  X(icIn,                  20, okNone,         -1,           noOperator)          /* element, set -> Boolean */ \
  X(icIs,                  21, okNone,         -1,           noOperator)          /* object, type -> Boolean */ \
  X(icEqual,               22, okNone,         -1,           opEqual)             \
  X(icRefEqual,            23, okNone,         -1,           opIdentityEqual)     \
  X(icNotEqual,            24, okNone,         -1,           opNotEqual)          \
  X(icRefNotEqual,         25, okNone,         -1,           opIdentityNotEqual)  \
  X(icPlus,                26, okNone,         -1,           opAdd)               /* a, b -> r */ \
  X(icStrConcat,           27, okNone,         -1,           opConcat)            \
  X(icMinus,               28, okNone,         -1,           opSubtract)          \
  X(icImp,                 29, okNone,         -1,           opImp)               \
  X(icEqv,                 30, okNone,         -1,           opEqv)               \
  X(icOr,                  31, okNone,         -1,           opOr)                \
  X(icXor,                 32, okNone,         -1,           opXor)               \
  X(icMultiply,            33, okNone,         -1,           opMultiply)          \
  X(icDivide,              34, okNone,         -1,           opDivide)            \
  X(icIntDiv,              35, okNone,         -1,           opIntDivide)         \
  X(icMod,                 36, okNone,         -1,           opModulus)           \
  X(icAnd,                 37, okNone,         -1,           opAnd)               \
  X(icShl,                 38, okNone,         -1,           opShl)               \
  X(icShr,                 39, okNone,         -1,           opShr)               \
  X(icPower,               40, okNone,         -1,           opPower)             \
  X(icUnaryPlus,           41, okNone,         0,            noOperator)          /* v -> v */ \
  X(icUnaryMinus,          42, okNone,         0,            noOperator)          /* v -> r */ \
  X(icUnaryNot,            43, okNone,         0,            noOperator)          /* v -> r */ \
  X(icJmpIfTrue,           44, okLabel,        0,            noOperator)          /* Data.Label: v -> v */ \
  X(icJmpIfFalse,          45, okLabel,        0,            noOperator)          /* Data.Label: v -> v */ \
  X(icPopJmpIfTrue,        46, okLabel,        -1,           noOperator)          /* Data.Label: v -> */ \
  X(icPopJmpIfFalse,       47, okLabel,        -1,           noOperator)          /* Data.Label: v -> */ \
  X(icPopJmpIfEqual,       48, okLabel,        -2,           noOperator)          /* Data.Label: a, b -> */ \
  X(icPopJmpIfNotEqual,    49, okLabel,        -2,           noOperator)          /* Data.Label: a, b -> */ \
  X(icAddValToSet,         50, okNone,         -1,           noOperator)          /* set, e -> set' */ \
  X(icAddRangeToSet,       51, okNone,         -2,           noOperator)          /* set, lo, hi -> set' */ \
  X(icGlobCall,            52, okCall,         seComputed,   noOperator)          /* Data.Call: result slot, args -> result */ \
  X(icMemberCall,          53, okCall,         seComputed,   noOperator)          /* Data.Call: result slot, object, args -> result */ \
  X(icUnnamedCall,         54, okCall,         seComputed,   noOperator)          /* Data.Call: result slot, value, args -> result */ \
  X(icGlobCallRef,         55, okCall,         seComputed,   noOperator)          \
  X(icMemberCallRef,       56, okCall,         seComputed,   noOperator)          \
  X(icUnnamedCallRef,      57, okCall,         seComputed,   noOperator)          \
  X(icNewUnnamedCall,      58, okCall,         seComputed,   noOperator)          /* Data.Call: result slot, type, args -> result */ \
  X(icAssignGlobCall,      59, okCall,         seComputed,   noOperator)          /* Data.Call: args, value -> */ \
  X(icAssignMemberCall,    60, okCall,         seComputed,   noOperator)          /* Data.Call: object, args, value -> */ \
  X(icAssignUnnamedCall,   61, okCall,         seComputed,   noOperator)          /* Data.Call: target, args, value -> */ \
  X(icAssignLValue,        62, okNone,         -2,           noOperator)          /* ref, value -> */ \
  X(icAssignLocalVar,      63, okLocalSlot,    -1,           noOperator)          /* Data.Int = local slot: value -> */ \
  X(icAssignArg,           64, okParam,        -1,           noOperator)          /* Data.Param: value -> */ \
  X(icAssignResult,        65, okNone,         -1,           noOperator)          /* value -> */ \
  X(icAssignGlobalVar,     66, okGlobalObject, -1,           noOperator)          /* Data.GlobalObject: value -> */ \
  X(icAssignGlobalConst,   67, okGlobalObject, -1,           noOperator)          /* Data.GlobalObject: value -> */ \
  X(icForInitLValue,       68, okFor,          -2,           noOperator)          /* Data.For: ref, start -> */ \
  X(icForInitLocal,        69, okFor,          -1,           noOperator)          /* Data.For: start -> */ \
  X(icForInc,              70, okFor,          0,            noOperator)          /* Data.For */ \
  X(icForIncStep,          71, okFor,          0,            noOperator)          \
  X(icForDec,              72, okFor,          0,            noOperator)          \
  X(icForJmpIfLE,          73, okFor,          0,            noOperator)          /* Data.For: jumps to FJmpLabel */ \
  X(icForJmpIfGE,          74, okFor,          0,            noOperator)          \
  X(icForJmpStep,          75, okFor,          0,            noOperator)          \
  X(icCaseJmpIfEqual,      76, okLabel,        -1,           noOperator)          /* Data.Label: sel, v -> sel (no jump) or -> (jump) */ \
  X(icCaseJmpIfInRange,    77, okLabel,        -2,           noOperator)          /* Data.Label: sel, lo, hi -> sel (no jump) or -> (jump) */ \
  X(icRaise,               78, okNone,         -1,           noOperator)          /* v -> (does not continue) */ \
  X(isReraise,             79, okLocalSlot,    0,            noOperator)          /* Data.Int = FExceptionVar of the protected block */ \
  X(icRaiseEBCFromFinally, 80, okNone,         0,            noOperator)          \
  X(icCallFinally,         81, okTry,          0,            noOperator)          /* Data.Try */ \
  X(icFinallyRet,          82, okTry,          0,            noOperator)          /* Data.Try */ \
  X(icExceptJmpIfIs,       83, okExcJump,      -1,           noOperator)          /* Data.ExcJump: type -> */ \
  X(icExceptDone,          84, okNone,         0,            noOperator)          \
  X(icExceptToVar,         85, okLocalSlot,    +1,           noOperator)          /* Data.Int = FExceptionVar: -> value */ \
  X(icSetNamespace,        86, okNamespace,    0,            noOperator)          /* Data.Namespace */ \
  X(icArrayCreate,         87, okArray,        seComputed,   noOperator)          /* Data.Array: 2*d bounds -> array */ \
  X(icArrayRedimLValue,    88, okArrayRedim,   seComputed,   noOperator)          /* Data.ArrayRedim: ref, 2*d bounds -> */ \
  X(icArrayRedimLocal,     89, okArrayRedim,   seComputed,   noOperator)          /* Data.ArrayRedim: 2*d bounds -> */ \
  X(icEventHandlerMake,    90, okProcName,     +1,           noOperator)          /* Data.ProcName: -> handler */ \
  /* Copy-in and write-back (compiler/designator.h); a slot pair is a value and what it was when read. */ \
  X(icWriteBackArg,        91, okSlotPair,     0,            noOperator)          /* Data.Int: value -> reference to the kept copy (or the value's own reference) */ \
  X(icWriteBackInit,       92, okSlotPair,     -1,           noOperator)          /* Data.Int: value -> */ \
  X(icWriteBackSkip,       93, okWriteBack,    0,            noOperator)          /* Data.WriteBack: jumps when the value is unchanged */ \
  X(icPushLocalVarMove,    94, okLocalSlot,    +1,           noOperator)          /* Data.Int = local slot: -> value; the slot is emptied */ \
  X(icClearLocalVars,      95, okLocalRange,   0,            noOperator)          /* Data.LocalRange */ \
  /* Elements of a local variable, a parameter or the result the compiler bound (Data.Call->FBoundLocal); */ \
  /* what their in-line path does not cover runs as icGlobCall and icAssignGlobCall with the same record. */ \
  X(icPushLocalElement,    96, okCall,         seComputed,   noOperator)          /* Data.Call: result slot, indexes -> element */ \
  X(icAssignLocalElement,  97, okCall,         seComputed,   noOperator)          /* Data.Call: indexes, value -> */ \
  /* Superinstructions (bytecode_fuse.cpp): EndEmit gives the first instruction of a frequent sequence one of */ \
  /* these codes and leaves the rest in place; its handler runs the whole sequence or the first instruction. */ \
  X(icsPushLocalOperate,   98, okLocalSlot,    seNotEmitted, noOperator)          /* icPushLocalVar, a push, an operator[, its use] */ \
  X(icsPushArgOperate,     99, okParam,        seNotEmitted, noOperator)          /* icPushArg, a push, an operator[, its use] */ \
  X(icsPushLocalPush,     100, okLocalSlot,    seNotEmitted, noOperator)          /* icPushLocalVar, a push */ \
  X(icsPushElement,       101, okCount,        seNotEmitted, noOperator)          /* icPush 1, a local pushed, icPushLocalElement of it[, its use] */ \
  X(icsPushLiteralStore,  102, okLiteral,      seNotEmitted, noOperator)          /* icPushLiteral, icAssignLocalElement */ \
  X(icsPushLiteralOperate, 103, okLiteral,      seNotEmitted, noOperator)          /* icPushLiteral, an operator[, icAssignLocalVar] */
// clang-format on

}  // namespace qob
