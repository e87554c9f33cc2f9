// The instruction set of the byte code and the records its instructions
// point to. Instructions are fixed-size records in one contiguous array; the
// interpreter advances by one record and jumps by pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "compiler/keyed_tables.h"
#include "compiler/name_search.h"
#include "ole/variant.h"
#include "ole/widestring.h"
#include "vm/bytecode_instr_table.h"
#include "vm/value_ops.h"

namespace qob {

class TQOBAbstractNamespace;
class TQOBGlobalObject;
class TQOBGlobalValuedObject;
struct TQOBInstr;

// The instruction codes, as listed in bytecode_instr_table.h.
#define QOB_INSTR_CODE(AName, ACode, ...) AName = ACode,
enum TQOBInstrCode : uint8_t { QOB_INSTRUCTIONS(QOB_INSTR_CODE) };
#undef QOB_INSTR_CODE

// One row of the instruction table.
struct TQOBInstrInfo {
  std::string_view Name;  // as written in the table ("icPushLiteral")
  uint8_t Code;
  TQOBOperandKind Operand;
  int8_t StackEffect;  // a fixed count, seComputed or seNotEmitted
  int8_t Operator;     // a TQOBOperator, or noOperator
};

#define QOB_INSTR_INFO(AName, ACode, AOperand, AStackEffect, AOperator) \
  {#AName, ACode, AOperand, AStackEffect, static_cast<int8_t>(AOperator)},
inline constexpr TQOBInstrInfo kQOBInstrInfo[] = {QOB_INSTRUCTIONS(QOB_INSTR_INFO)};
#undef QOB_INSTR_INFO

inline constexpr int kQOBInstrCodeCount = static_cast<int>(std::size(kQOBInstrInfo));
inline constexpr uint8_t kQOBMaxInstrCode = kQOBInstrCodeCount - 1;

// Row i describes code i, so the table is indexed by code.
constexpr bool QOBInstrTableInCodeOrder() {
  for (int i = 0; i < kQOBInstrCodeCount; ++i)
    if (kQOBInstrInfo[i].Code != i) return false;
  return true;
}
static_assert(QOBInstrTableInCodeOrder(), "the instruction table lists the codes 0, 1, 2, ...");
// The dispatch masks codes to 7 bits.
static_assert(kQOBInstrCodeCount <= 128, "instruction codes must stay below 128");

// The table row of a code; nullptr past the set.
constexpr const TQOBInstrInfo* QOBInstrInfo(uint8_t ACode) noexcept {
  return ACode < kQOBInstrCodeCount ? &kQOBInstrInfo[ACode] : nullptr;
}

// The instruction's name as written in the table ("icPushLiteral"); "?" past the set.
constexpr std::string_view QOBInstrCodeName(uint8_t ACode) noexcept {
  return ACode < kQOBInstrCodeCount ? kQOBInstrInfo[ACode].Name : std::string_view("?");
}

// Whether the instruction is a binary operator or comparison that applies a TQOBOperator.
constexpr bool QOBIsOperatorInstr(TQOBInstrCode ACode) noexcept {
  return ACode < kQOBInstrCodeCount && kQOBInstrInfo[ACode].Operator != noOperator;
}

// The operator code of a binary operator or comparison instruction
// (icGreater..icPower other than icIn and icIs); opAdd for the others.
constexpr TQOBOperator QOBInstrOperator(TQOBInstrCode ACode) noexcept {
  return QOBIsOperatorInstr(ACode) ? static_cast<TQOBOperator>(kQOBInstrInfo[ACode].Operator)
                                   : opAdd;
}

// The instruction a superinstruction starts with, as emitted: what a listing
// shows and what runs in place of a superinstruction a breakpoint displaced.
// Any other code is its own.
constexpr TQOBInstrCode QOBPlainCode(uint8_t ACode) noexcept {
  switch (ACode) {
    case icsPushLocalOperate:
    case icsPushLocalPush:
      return icPushLocalVar;
    case icsPushArgOperate:
      return icPushArg;
    case icsPushElement:
      return icPush;
    case icsPushLiteralStore:
    case icsPushLiteralOperate:
      return icPushLiteral;
    default:
      return static_cast<TQOBInstrCode>(ACode);
  }
}

// How the name of a call was written.
enum TQOBBracketType : uint8_t {
  bkNon,      // no brackets
  bkVbRound,  // VB-style parentheses: a call or an index
  bkRound,    // round brackets: a call
  bkBlock,    // square brackets: an index
};

// Base of the auxiliary records a byte code owns.
class TQOBByteCodeItem {
 public:
  TQOBByteCodeItem() = default;
  TQOBByteCodeItem(const TQOBByteCodeItem&) = delete;
  TQOBByteCodeItem& operator=(const TQOBByteCodeItem&) = delete;
  virtual ~TQOBByteCodeItem() = default;
};

// A jump target. While emitting it knows the index of the instruction it is
// bound to (-1 while unbound); EndEmit turns that into the instruction pointer.
class TQOBLabel : public TQOBByteCodeItem {
 public:
  TQOBInstr* Target() const noexcept { return FTarget; }
  int32_t BoundIndex() const noexcept { return FIndex; }
  bool IsBound() const noexcept { return FIndex >= 0; }

 private:
  friend class TQOBByteCode;
  int32_t FIndex = -1;
  TQOBInstr* FTarget = nullptr;
};

// Call descriptor. The offsets are distances in slots from the top slot S:
// first argument at S-FArgsOffset, object at S-FObjectOffset, result slot at
// S-FResOffset; an assign-call's value is at S.
class TQOBCall : public TQOBByteCodeItem {
 public:
  TQOBNameId FName = kQOBNoName;
  WideString FStrName;
  TQOBBracketType FBracketType = bkNon;
  int32_t FArgCount = 0;
  int32_t FArgsOffset = 0;
  int32_t FResOffset = 0;
  int32_t FObjectOffset = 0;
  uint32_t FResMask = 0;  // 0: result discarded; all ones: result used
  // An assignment that writes an argument back: a target that cannot be
  // assigned (a routine, a constant, a named object) leaves it alone.
  bool FIsWriteBack = false;
  // Targets of the Break, Continue and Exit pseudo-calls; nil where not allowed.
  TQOBLabel* FBreakLabel = nullptr;
  TQOBLabel* FContinueLabel = nullptr;
  TQOBLabel* FExitLabel = nullptr;
  // The module global the name was found to be, once found: see
  // TQOBInterpreter::ResolveName.
  mutable std::atomic<TQOBGlobalObject*> FResolvedGlobal{nullptr};
  // The local variable or parameter of the byte code's own scope that the
  // name was found to be: the search kind in the low byte, the slot index or
  // the packed TQOBParamInfo in the high word; 0 until found.
  mutable std::atomic<uint64_t> FResolvedLocal{0};
  // The built-in or host object the name was found to be, and the count of
  // host-object changes it was found at: a host object added later may hide
  // a built-in, so the answer holds while the count stays the same. The
  // count is written last (after -1) and read first, so that a reader that
  // sees a count never pairs it with an older answer.
  mutable std::atomic<TQOBGlobalObject*> FResolvedHostOrBuiltIn{nullptr};
  mutable std::atomic<int32_t> FHostChangeNumber{-1};
  // The dispatch id a member call found its name to have, with the name
  // scope of the object it asked (ole/name_scope.h): the scope in the high
  // 48 bits, the id in the low 16; 0 until found. Read and written whole.
  mutable std::atomic<uint64_t> FMemberId{0};
  // The local variable, parameter or function result the compiler bound the
  // name to, for icPushLocalElement and icAssignLocalElement; srNotFound for
  // every other call.
  TQOBNameSearchRes FBoundLocal;

  bool IsResUsed() const noexcept { return FResMask != 0; }
};

// For-loop descriptor; the slots are local slot indexes.
class TQOBFor : public TQOBByteCodeItem {
 public:
  TQOBLabel* FJmpLabel = nullptr;  // the loop body
  int32_t FToVar = -1;             // final value
  int32_t FStepVar = -1;           // step, -1 without an explicit step
  int32_t FLoopVarRef = -1;        // address of the loop variable
  int32_t FLoopLocalVar = -1;      // the loop variable when it is a local
};

// A protected block (try/finally or try/except).
class TQOBTry : public TQOBByteCodeItem {
 public:
  int32_t Index() const noexcept { return FIndex; }
  TQOBTry* Parent() const noexcept { return FParent; }
  TQOBLabel* FinallyLabel() const noexcept { return FFinallyLabel; }
  int32_t FinallyRetVar() const noexcept { return FFinallyRetVar; }
  int32_t ExceptionVar() const noexcept { return FExceptionVar; }
  TQOBLabel* HandlerLabel() const noexcept { return FHandlerLabel; }
  int32_t HdrHierLow() const noexcept { return FHdrHierLow; }
  int32_t HdrHierHigh() const noexcept { return FHdrHierHigh; }

  // Labels at which a finally call of this block may return.
  void AddKnownFinallyRet(TQOBLabel* ALabel) { FKnownFRets.push_back(ALabel); }
  int32_t KnownFinallyRetCount() const noexcept { return static_cast<int32_t>(FKnownFRets.size()); }
  TQOBLabel* KnownFinallyRets(int32_t AIndex) const { return FKnownFRets.at(AIndex); }
  // Whether the handler range of this block contains AHdrHierId.
  bool HandlerRangeContains(int32_t AHdrHierId) const noexcept {
    return FHdrHierLow <= AHdrHierId && AHdrHierId <= FHdrHierHigh;
  }

  int32_t FIndex = 0;  // creation index, the value stamped into TryIndex
  TQOBTry* FParent = nullptr;
  int32_t FFinallyRetVar = -1;  // local slot: where a finally call returns
  int32_t FExceptionVar = -1;   // first of two local slots: the exception state
  TQOBLabel* FFinallyLabel = nullptr;
  TQOBLabel* FHandlerLabel = nullptr;
  int32_t FHdrHierHigh = -1;
  int32_t FHdrHierLow = -1;
  std::vector<TQOBLabel*> FKnownFRets;  // the labels belong to the byte code
};

// One exception-type clause of an except block.
class TQOBExcJump : public TQOBByteCodeItem {
 public:
  TQOBTry* Try_() const noexcept { return FTry; }
  TQOBLabel* Label_() const noexcept { return FLabel; }

  TQOBTry* FTry = nullptr;
  TQOBLabel* FLabel = nullptr;
};

// Array creation: 2*FDimCount bounds (lower, upper per dimension, first
// dimension first), the first at S-FArgsOffset.
class TQOBArray : public TQOBByteCodeItem {
 public:
  int32_t FArgsOffset = 0;  // 2*FDimCount-1
  TVarType FElemVarType = varVariant;
  int32_t FDimCount = 0;
};

// Re-dimensioning; the array reference (icArrayRedimLValue) is at S-FArrayOffset.
class TQOBArrayRedim : public TQOBArray {
 public:
  bool FPreserve = false;
  int32_t FArrayOffset = 0;     // 2*FDimCount
  int32_t FArrayLocalVar = -1;  // local slot of the array (icArrayRedimLocal)
};

// icWriteBackSkip: the slot pair of a value and where to go when the value
// is what it was when read.
class TQOBWriteBack : public TQOBByteCodeItem {
 public:
  int32_t FVar = -1;
  TQOBLabel* FSkipLabel = nullptr;
};

// icClearLocalVars: consecutive local slots.
class TQOBLocalRange : public TQOBByteCodeItem {
 public:
  int32_t FFirst = 0;
  int32_t FCount = 0;
};

// The operand of an instruction: one pointer-sized value.
union TQOBInstrData {
  void* Ptr;
  intptr_t Int;  // a count or a local slot index
  TQOBParamInfo Param;
  TQOBLabel* Label;
  const Variant* Literal;
  TQOBCall* Call;
  TQOBFor* For;
  TQOBTry* Try;
  TQOBExcJump* ExcJump;
  TQOBArray* Array;
  TQOBArrayRedim* ArrayRedim;
  TQOBAbstractNamespace* Namespace;
  TQOBGlobalValuedObject* GlobalObject;
  const WideString* ProcName;
  TQOBInstr* Instr;
  TQOBWriteBack* WriteBack;
  TQOBLocalRange* LocalRange;

  constexpr TQOBInstrData() noexcept : Ptr(nullptr) {}
  constexpr TQOBInstrData(int32_t AInt) noexcept : Int(AInt) {}                           // NOLINT
  TQOBInstrData(TQOBParamInfo AParam) noexcept : Int(0) { Param = AParam; }               // NOLINT
  constexpr TQOBInstrData(TQOBLabel* ALabel) noexcept : Label(ALabel) {}                  // NOLINT
  constexpr TQOBInstrData(const Variant* ALiteral) noexcept : Literal(ALiteral) {}        // NOLINT
  constexpr TQOBInstrData(TQOBCall* ACall) noexcept : Call(ACall) {}                      // NOLINT
  constexpr TQOBInstrData(TQOBFor* AFor) noexcept : For(AFor) {}                          // NOLINT
  constexpr TQOBInstrData(TQOBTry* ATry) noexcept : Try(ATry) {}                          // NOLINT
  constexpr TQOBInstrData(TQOBExcJump* AJump) noexcept : ExcJump(AJump) {}                // NOLINT
  constexpr TQOBInstrData(TQOBArray* AArray) noexcept : Array(AArray) {}                  // NOLINT
  constexpr TQOBInstrData(TQOBArrayRedim* ARedim) noexcept : ArrayRedim(ARedim) {}        // NOLINT
  constexpr TQOBInstrData(TQOBAbstractNamespace* ANs) noexcept : Namespace(ANs) {}        // NOLINT
  constexpr TQOBInstrData(TQOBGlobalValuedObject* AObj) noexcept : GlobalObject(AObj) {}  // NOLINT
  constexpr TQOBInstrData(const WideString* AProcName) noexcept : ProcName(AProcName) {}  // NOLINT
  constexpr TQOBInstrData(TQOBInstr* AInstr) noexcept : Instr(AInstr) {}                  // NOLINT
  constexpr TQOBInstrData(TQOBWriteBack* AWriteBack) noexcept : WriteBack(AWriteBack) {}  // NOLINT
  constexpr TQOBInstrData(TQOBLocalRange* ARange) noexcept : LocalRange(ARange) {}        // NOLINT
};
static_assert(sizeof(TQOBInstrData) == sizeof(void*));

inline constexpr uint8_t kQOBNoTryIndex = 255;  // no protected block encloses it
inline constexpr uint32_t kQOBBreakableBit = 0x80000000u;
inline constexpr uint32_t kQOBSourcePosMask = 0x7FFFFFFFu;

// One instruction.
struct TQOBInstr {
  TQOBInstrData Data;
  uint32_t SourceInfo;  // bits 0..30 source position, bit 31 breakable
  uint8_t Code;         // a TQOBInstrCode
  uint8_t TryIndex;     // innermost enclosing protected block, kQOBNoTryIndex for none

  int32_t SourcePos() const noexcept {
    return static_cast<int32_t>(SourceInfo & kQOBSourcePosMask);
  }
  bool IsBreakable() const noexcept { return (SourceInfo & kQOBBreakableBit) != 0; }
};
static_assert(sizeof(TQOBInstr) == 16, "instructions are fixed-size 16-byte records");

}  // namespace qob
