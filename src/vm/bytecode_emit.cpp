// The emitter side of TQOBByteCode: everything the code generators call
// between construction and EndEmit, and the queries on finished code.
#include <algorithm>
#include <cstring>

#include "compiler/compile_error.h"
#include "rtl/exceptions.h"
#include "vm/bytecode.h"

namespace qob {

TQOBByteCode::TQOBByteCode() = default;
TQOBByteCode::~TQOBByteCode() = default;

// Throws EAssertionFailed rather than returning; ComputeStackSize also hands this function to the
// stack-depth analysis, so its failures surface as the same exception.
void TQOBByteCode::AssertionFailure(const char* AReason) {
  throw EAssertionFailed(u"Assertion failure (" + Utf8ToUtf16(AReason) + u")");
}

void TQOBByteCode::RequireOpen() const {
  if (FFinished) AssertionFailure("the byte code is finished");
}

// Every auxiliary record is owned by FItems and lives as long as the byte code; the returned raw
// pointer stays valid while the vector grows, because only the unique_ptr moves.
template <class T>
T* TQOBByteCode::AddItem() {
  auto item = std::make_unique<T>();
  T* result = item.get();
  FItems.push_back(std::move(item));  // on failure the item is freed by its owner
  return result;
}

void TQOBByteCode::BeginEmit(const WideString& ADescription,
                             TQOBAbstractNamespace* AInitialNamespace, int32_t ASourcePos) {
  RequireOpen();
  FDescription = ADescription;
  FInitialNamespace = AInitialNamespace;
  // Emit rejects a negative current position, so the default of -1 makes emitting before BeginEmit
  // fail.
  FCurSourcePos = ASourcePos;
}

void TQOBByteCode::BeginSourcePos(int32_t ASourcePos, int32_t& AOldSourcePos) {
  AOldSourcePos = FCurSourcePos;
  FCurSourcePos = ASourcePos;
}

void TQOBByteCode::EndSourcePos(int32_t AOldSourcePos) {
  FCurSourcePos = AOldSourcePos;
}

TQOBLabel* TQOBByteCode::CreateLabel() {
  RequireOpen();
  TQOBLabel* label = AddItem<TQOBLabel>();
  FLabels.push_back(label);
  return label;
}

void TQOBByteCode::BindLabel(TQOBLabel* ALabel) {
  RequireOpen();
  if (ALabel->IsBound()) AssertionFailure("label bound twice");
  // The label takes the index the next Emit will use; if nothing is emitted after it, the index
  // equals the final FCount and ResolveLabels leaves its target null.
  ALabel->FIndex = FCount;
}

void TQOBByteCode::Emit(TQOBInstrCode ACode, TQOBInstrData AData) {
  RequireOpen();
  if (FCurSourcePos < 0) AssertionFailure("instruction emitted without a source position");
  // Capacity doubles from a minimum of 4 (4, 8, 16, ...), and the old records are copied bytewise
  // into the new array.
  if (FCount == FCodeLength) {
    const int32_t capacity = std::max(4, FCodeLength * 2);
    auto code = std::make_unique<TQOBInstr[]>(static_cast<size_t>(capacity));
    if (FCount > 0) std::memcpy(code.get(), FCode.get(), sizeof(TQOBInstr) * FCount);
    FCode = std::move(code);
    FCodeLength = capacity;
  }
  // The range covers every emitted instruction, breakable or not; GetFirstBreakInstr uses it only
  // for a quick reject.
  FMinSourcePos = std::min(FMinSourcePos, FCurSourcePos);
  FMaxSourcePos = std::max(FMaxSourcePos, FCurSourcePos);

  TQOBInstr& instr = FCode[FCount];
  instr.Data = AData;
  instr.Code = ACode;
  instr.TryIndex =
      FCurrentProtBlock ? static_cast<uint8_t>(FCurrentProtBlock->FIndex) : kQOBNoTryIndex;
  instr.SourceInfo = static_cast<uint32_t>(FCurSourcePos) & kQOBSourcePosMask;
  // The flag marks only the one instruction emitted next and is then cleared.
  if (FNextInstrBreakable) {
    instr.SourceInfo |= kQOBBreakableBit;
    FNextInstrBreakable = false;
  }
  ++FCount;
}

TQOBCall* TQOBByteCode::AddCall(TQOBNameId AName, const WideString& AStrName,
                                TQOBBracketType ABracketType, int32_t AArgCount, bool AHasObject,
                                bool AHasValue, bool AIsResUsed) {
  RequireOpen();
  TQOBCall* call = AddItem<TQOBCall>();
  call->FName = AName;
  call->FStrName = AStrName;
  call->FBracketType = ABracketType;
  call->FArgCount = AArgCount;
  // Example: two arguments, a value and an object give FArgsOffset 2, FObjectOffset 3 and
  // FResOffset 4, so the first argument is at S-2, the value at S, the object at S-3 and the
  // result slot at S-4. With no arguments and no value, FArgsOffset is -1 and the object sits at
  // S.
  call->FResMask = AIsResUsed ? 0xFFFFFFFFu : 0u;
  call->FArgsOffset = AArgCount - 1 + (AHasValue ? 1 : 0);
  call->FObjectOffset = call->FArgsOffset + 1;
  call->FResOffset = call->FObjectOffset + (AHasObject ? 1 : 0);
  return call;
}

int32_t TQOBByteCode::AddLocalVar() {
  return AddLocalVarArray(1);
}

int32_t TQOBByteCode::AddLocalVarArray(int32_t ALength) {
  RequireOpen();
  const int32_t first = FLocalVarCount;
  FLocalVarCount += ALength;
  return first;
}

int32_t TQOBByteCode::AcquireTempVars(int32_t ACount) {
  RequireOpen();
  // Only a free run of exactly ACount slots is reused; a released run of three cannot serve a
  // request for two, and runs are never merged, so such a request takes new slots.
  for (auto it = FFreeTempVars.begin(); it != FFreeTempVars.end(); ++it)
    if (it->second == ACount) {
      const int32_t first = it->first;
      FFreeTempVars.erase(it);
      return first;
    }
  return AddLocalVarArray(ACount);
}

void TQOBByteCode::ReleaseTempVars(int32_t AFirst, int32_t ACount) {
  FFreeTempVars.emplace_back(AFirst, ACount);
}

TQOBWriteBack* TQOBByteCode::AddWriteBack(int32_t AVar, TQOBLabel* ASkipLabel) {
  RequireOpen();
  TQOBWriteBack* writeBack = AddItem<TQOBWriteBack>();
  writeBack->FVar = AVar;
  writeBack->FSkipLabel = ASkipLabel;
  return writeBack;
}

TQOBLocalRange* TQOBByteCode::AddLocalRange(int32_t AFirst, int32_t ACount) {
  RequireOpen();
  TQOBLocalRange* range = AddItem<TQOBLocalRange>();
  range->FFirst = AFirst;
  range->FCount = ACount;
  return range;
}

TQOBFor* TQOBByteCode::AddFor(TQOBLabel* AJmpLabel, bool AIsStepUsed) {
  RequireOpen();
  TQOBFor* loop = AddItem<TQOBFor>();
  loop->FJmpLabel = AJmpLabel;
  // The descriptor's slots are consecutive new locals in the order step, final value,
  // loop-variable reference; with five locals already and a step, they are 5, 6 and 7.
  loop->FStepVar = AIsStepUsed ? AddLocalVar() : -1;
  loop->FToVar = AddLocalVar();
  loop->FLoopVarRef = AddLocalVar();
  return loop;
}

TQOBFor* TQOBByteCode::AddFor(TQOBLabel* AJmpLabel, int32_t ALoopLocalVar, bool AIsStepUsed) {
  TQOBFor* loop = AddFor(AJmpLabel, AIsStepUsed);
  loop->FLoopLocalVar = ALoopLocalVar;
  return loop;
}

TQOBArray* TQOBByteCode::AddArray(int32_t ADimCount, TVarType AElemVarType) {
  RequireOpen();
  TQOBArray* array = AddItem<TQOBArray>();
  array->FDimCount = ADimCount;
  array->FElemVarType = AElemVarType;
  // Example: two dimensions push four bounds, the first at S-3; for a redim, FArrayOffset 4 puts
  // the array reference just below them.
  array->FArgsOffset = 2 * ADimCount - 1;
  return array;
}

TQOBArrayRedim* TQOBByteCode::AddArrayRedim(int32_t ADimCount, TVarType AElemVarType,
                                            bool APreserve) {
  RequireOpen();
  TQOBArrayRedim* redim = AddItem<TQOBArrayRedim>();
  redim->FDimCount = ADimCount;
  redim->FElemVarType = AElemVarType;
  redim->FArgsOffset = 2 * ADimCount - 1;
  redim->FArrayOffset = 2 * ADimCount;
  redim->FPreserve = APreserve;
  return redim;
}

TQOBArrayRedim* TQOBByteCode::AddArrayRedim(int32_t ADimCount, TVarType AElemVarType,
                                            int32_t AArrayLocalVar, bool APreserve) {
  TQOBArrayRedim* redim = AddArrayRedim(ADimCount, AElemVarType, APreserve);
  redim->FArrayLocalVar = AArrayLocalVar;
  return redim;
}

TQOBTry* TQOBByteCode::BeginProtectedBlock() {
  RequireOpen();
  // TryIndex is one byte and 255 means "no block": refuse rather than wrap.
  if (FTryCount >= kQOBMaxProtectedBlocks)
    throw EQOBCompileBase(
        u"Too many protected blocks (try statements) in one routine; at most 255 are allowed",
        FCurSourcePos);
  // FIndex is the creation count, so FTryArray's position for each block equals its FIndex, the
  // value Emit stamps into TryIndex.
  TQOBTry* block = AddItem<TQOBTry>();
  block->FIndex = FTryCount;
  block->FParent = FCurrentProtBlock;
  FTryArray.push_back(block);
  FCurrentProtBlock = block;
  ++FTryCount;
  return block;
}

void TQOBByteCode::EndProtectedBlock() {
  RequireOpen();
  if (!FCurrentProtBlock) AssertionFailure("no protected block is open");
  // Blocks close in reverse order of opening; instructions emitted afterwards get the parent's
  // index, or kQOBNoTryIndex at the outermost level.
  FCurrentProtBlock = FCurrentProtBlock->FParent;
}

TQOBExcJump* TQOBByteCode::AddExcJmp(TQOBTry* ATry, TQOBLabel* ALabel) {
  RequireOpen();
  TQOBExcJump* jump = AddItem<TQOBExcJump>();
  jump->FTry = ATry;
  jump->FLabel = ALabel;
  return jump;
}

TQOBInstr* TQOBByteCode::GetFirstBreakInstr(int32_t AStartPos, int32_t ALength) const noexcept {
  if (ALength <= 0 || FCount == 0) return nullptr;
  // The bounds are widened to 64 bits so that AStartPos+ALength-1 cannot overflow; for example, a
  // start of 10 and a length of 5 covers positions 10 through 14.
  const int64_t first = AStartPos;
  const int64_t last = first + ALength - 1;
  if (last < FMinSourcePos || first > FMaxSourcePos) return nullptr;
  // A linear scan in code order, so the instruction returned is the earliest in the array, not the
  // one with the lowest source position.
  for (int32_t i = 0; i < FCount; ++i) {
    TQOBInstr& instr = FCode[i];
    if (!instr.IsBreakable()) continue;
    const int64_t pos = instr.SourcePos();
    if (pos >= first && pos <= last) return &instr;
  }
  return nullptr;
}

}  // namespace qob
