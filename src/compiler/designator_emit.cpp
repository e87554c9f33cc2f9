// Byte code of designators: values, references, assignments, and the
// copy-in and write-back of elements and properties (see designator.h).
#include <cassert>

#include "compiler/designator.h"

namespace qob {

namespace {

enum class TMode { Value, Reference, Assignment };

// The local access that replaces a call of the first item, when the name is
// a local variable, a parameter or the function result.
bool LocalAccess(const TQOBNameSearchRes& AFound, TMode AMode, TQOBInstrCode& ACode,
                 TQOBInstrData& AData) {
  const int mode = static_cast<int>(AMode);
  static constexpr TQOBInstrCode kLocalVar[] = {icPushLocalVar, icPushLocalVarRef,
                                                icAssignLocalVar};
  static constexpr TQOBInstrCode kParam[] = {icPushArg, icPushArgRef, icAssignArg};
  static constexpr TQOBInstrCode kResult[] = {icPushResult, icPushResultRef, icAssignResult};
  switch (AFound.ObjKind) {
    case srLocalVar:
      ACode = kLocalVar[mode];
      AData = TQOBInstrData(AFound.LocalVarIndex);
      return true;
    case srParam:
      ACode = kParam[mode];
      AData = TQOBInstrData(AFound.ParamInfo);
      return true;
    case srResult:
      ACode = kResult[mode];
      AData = TQOBInstrData();
      return true;
    default:
      return false;
  }
}

TQOBInstrCode CallCode(size_t AIndex, const TQOBDesignatorItem& AItem, TMode AMode) {
  switch (AMode) {
    case TMode::Value:
      return AIndex == 0 ? icGlobCall : AItem.IsNamed() ? icMemberCall : icUnnamedCall;
    case TMode::Reference:
      return AIndex == 0 ? icGlobCallRef : AItem.IsNamed() ? icMemberCallRef : icUnnamedCallRef;
    case TMode::Assignment:
      break;
  }
  return AIndex == 0       ? icAssignGlobCall
         : AItem.IsNamed() ? icAssignMemberCall
                           : icAssignUnnamedCall;
}

TQOBCall* AddCall(TQOBContext& C, size_t AIndex, const TQOBDesignatorItem& AItem, TMode AMode,
                  bool AIsResultUsed) {
  TQOBCall* call = C.Code->AddCall(AItem.FName, AItem.FStrName, AItem.FBracketType,
                                   static_cast<int32_t>(AItem.FArgs.size()), AIndex > 0,
                                   AMode == TMode::Assignment, AIsResultUsed);
  call->FExitLabel = C.CurEBC.ExitL;
  call->FBreakLabel = C.CurEBC.BreakL;
  call->FContinueLabel = C.CurEBC.ContinueL;
  return call;
}

// The instruction of an item's call: an element instruction where the item
// indexes a local variable, a parameter or the function result that the
// compiler binds (the record keeps the binding), else the name call.
// F(...) inside function F names the enclosing F, not the result, and a
// reference to an element is read as its value anyway.
TQOBInstrCode ItemCallCode(TQOBContext& C, size_t AIndex, const TQOBDesignatorItem& AItem,
                           TMode AMode, TQOBCall& ACall) {
  if (AIndex == 0 && AItem.IsIndex() && !AItem.FArgs.empty() && AMode != TMode::Reference) {
    const TQOBNameSearchRes found = C.CurNamespace->CompileTimeFind(AItem.FName);
    const bool bound = found.ObjKind == srLocalVar || found.ObjKind == srParam ||
                       (found.ObjKind == srResult && AItem.FBracketType == bkBlock);
    if (bound) {
      ACall.FBoundLocal = found;
      return AMode == TMode::Value ? icPushLocalElement : icAssignLocalElement;
    }
  }
  return CallCode(AIndex, AItem, AMode);
}

// The arguments of one item. Indexes are values; the arguments of a call
// bind to by-reference parameters, and those that need it are written back
// right after the call, which AEmitCall emits.
template <class F>
void EmitArgsAndCall(TQOBContext& C, TQOBDesignatorItem& AItem, F AEmitCall) {
  if (AItem.FBracketType == bkBlock) {
    for (auto& arg : AItem.FArgs) arg->EmitValue(C);
    AEmitCall();
    return;
  }
  TQOBWriteBacks writeBacks(C);
  for (auto& arg : AItem.FArgs) arg->EmitArgument(C);
  AEmitCall();
  writeBacks.EmitAfterCall();
}

// Items AFirst..ALast-1 in the given mode, the last one being the target of
// an assignment in TMode::Assignment. AFirst > 0 means the object of the
// first item is already on the stack.
void EmitItems(TQOBContext& C, std::vector<std::unique_ptr<TQOBDesignatorItem>>& AItems,
               size_t AFirst, size_t ALast, TMode AMode, IQOBArgumentExpr* AValue,
               size_t ANewItem = TQOBDesignator::kQOBNoNewItem) {
  TQOBByteCode& code = *C.Code;
  struct TItemInstr {
    TQOBInstrCode Code;
    TQOBInstrData Data;
  };
  std::vector<TItemInstr> instrs(ALast - AFirst);
  int32_t resultSlots = 0;
  for (size_t i = AFirst; i < ALast; ++i) {
    TQOBDesignatorItem& item = *AItems[i];
    const bool last = i + 1 == ALast;
    const TMode mode = last ? AMode : TMode::Value;
    TItemInstr& instr = instrs[i - AFirst];
    if (i == ANewItem) {
      TQOBCall* call = C.Code->AddCall(kQOBNoName, WideString(), bkVbRound,
                                       static_cast<int32_t>(item.FArgs.size()), true, false, true);
      instr = {icNewUnnamedCall, TQOBInstrData(call)};
      ++resultSlots;
      continue;
    }
    if (i == 0 && item.FBracketType == bkNon &&
        LocalAccess(C.CurNamespace->CompileTimeFind(item.FName), mode, instr.Code, instr.Data))
      continue;
    TQOBCall* call = AddCall(C, i, item, mode, item.FIsResultUsed);
    instr = {ItemCallCode(C, i, item, mode, *call), TQOBInstrData(call)};
    if (mode != TMode::Assignment) ++resultSlots;
  }
  if (resultSlots > 0) code.Emit(icPush, TQOBInstrData(resultSlots));
  for (size_t i = AFirst; i < ALast; ++i) {
    const TItemInstr& instr = instrs[i - AFirst];
    EmitArgsAndCall(C, *AItems[i], [&] {
      if (AValue && i + 1 == ALast) AValue->EmitValue(C);
      code.Emit(instr.Code, instr.Data);
    });
  }
}

// Temporaries: consecutive local slots of the code block, given back when
// the generator is done with them.
class TTempVars {
 public:
  TTempVars(TQOBByteCode& ACode, int32_t ACount)
      : FCode(ACode), FFirst(ACode.AcquireTempVars(ACount)), FCount(ACount) {}
  ~TTempVars() { FCode.ReleaseTempVars(FFirst, FCount); }
  TTempVars(const TTempVars&) = delete;
  TTempVars& operator=(const TTempVars&) = delete;

  int32_t First() const noexcept { return FFirst; }
  int32_t Count() const noexcept { return FCount; }

 private:
  TQOBByteCode& FCode;
  int32_t FFirst;
  int32_t FCount;
};

// Whether the item is a by-reference argument's last item that a reference
// cannot reach and that is not a call: an element, a property, or a name
// not bound at compile time (which may be a host value).
bool NeedsWriteBack(TQOBContext& C,
                    const std::vector<std::unique_ptr<TQOBDesignatorItem>>& AItems) {
  const TQOBDesignatorItem& last = *AItems.back();
  switch (last.FBracketType) {
    case bkRound:
      return false;
    case bkBlock:
    case bkVbRound:
      return true;
    case bkNon:
      break;
  }
  if (AItems.size() > 1) return true;
  const TQOBNameSearchRes found = C.CurNamespace->CompileTimeFind(last.FName);
  return found.ObjKind != srLocalVar && found.ObjKind != srParam && found.ObjKind != srResult;
}

// The first of the trailing index items before the last one: the rows that
// are copied and written back. Items before it are evaluated once into the
// object in front of the chain.
size_t FirstRow(const std::vector<std::unique_ptr<TQOBDesignatorItem>>& AItems) {
  size_t first = AItems.size() - 1;
  while (first > 0 && AItems[first - 1]->IsIndex()) --first;
  return first;
}

}  // namespace

// A chain of items AItems[FFirst..] whose last item is written: the object
// in front of it and the indexes are kept in temporaries, each row has a
// pair of slots (the copy and what it was when read) and the written value
// may have one pair too.
//
// Layout of the temporaries: [object] [indexes of each item] [row pairs]
// [value pair].
class TQOBWriteChain {
 public:
  TQOBWriteChain(TQOBContext& C, std::vector<std::unique_ptr<TQOBDesignatorItem>>& AItems,
                 bool AValuePair)
      : FItems(AItems),
        FFirst(FirstRow(AItems)),
        FTemps(*C.Code, TempCount(AItems, FirstRow(AItems), AValuePair)) {
    int32_t next = FTemps.First();
    if (FFirst > 0) FObjectVar = next++;
    for (size_t i = FFirst; i < FItems.size(); ++i) {
      FArgVars.push_back(next);
      next += static_cast<int32_t>(FItems[i]->FArgs.size());
    }
    FRowVars = next;
    next += 2 * static_cast<int32_t>(FItems.size() - 1 - FFirst);
    FValueVar = AValuePair ? next : -1;
  }

  // Evaluates the object in front of the chain and the indexes, once.
  void EmitOperands(TQOBContext& C) {
    TQOBByteCode& code = *C.Code;
    if (FFirst > 0) {
      EmitItems(C, FItems, 0, FFirst, TMode::Value, nullptr);
      code.Emit(icAssignLocalVar, TQOBInstrData(FObjectVar));
    }
    for (size_t i = FFirst; i < FItems.size(); ++i) {
      TQOBDesignatorItem& item = *FItems[i];
      // Kept arguments are values: a reference to them would outlive
      // nothing the callee could write back to.
      for (size_t a = 0; a < item.FArgs.size(); ++a) {
        item.FArgs[a]->EmitValue(C);
        code.Emit(icAssignLocalVar, TQOBInstrData(ArgVar(i, a)));
      }
    }
  }

  // Leaves the value of item AIndex, read with its kept operands; AReference
  // asks for a reference where the item is a name that has one.
  void EmitRead(TQOBContext& C, size_t AIndex, bool AReference) {
    const TMode mode = AReference ? TMode::Reference : TMode::Value;
    TQOBCall* call = AddCall(C, AIndex, *FItems[AIndex], mode, true);
    C.Code->Emit(icPush, TQOBInstrData(1));
    EmitObjectAndArgs(C, AIndex);
    C.Code->Emit(ItemCallCode(C, AIndex, *FItems[AIndex], mode, *call), call);
  }

  // Leaves the value of the last item, reading the rows on the way: a
  // reference where it is a name that has one, else a copy.
  void EmitReadLast(TQOBContext& C) {
    const size_t last = LastIndex();
    for (size_t i = FFirst; i < last; ++i) {
      EmitRead(C, i, false);
      C.Code->Emit(icAssignLocalVar, TQOBInstrData(RowVar(i)));
    }
    EmitRead(C, last, last == 0 && FItems[0]->FBracketType == bkNon);
  }

  // Writes the value that AEmitValue leaves into the last item: reads the
  // rows, writes the value into the innermost one and writes back each row
  // that is not an object (an object is changed in place).
  template <class F>
  void EmitWrite(TQOBContext& C, bool AIsWriteBack, F AEmitValue) {
    TQOBByteCode& code = *C.Code;
    const size_t last = FItems.size() - 1;
    for (size_t i = FFirst; i < last; ++i) {
      EmitRead(C, i, false);
      code.Emit(icWriteBackInit, TQOBInstrData(RowVar(i)));
    }
    EmitAssign(C, last, AIsWriteBack, AEmitValue);
    if (last == FFirst) return;
    TQOBLabel* done = code.CreateLabel();
    for (size_t i = last; i-- > FFirst;) {
      code.Emit(icWriteBackSkip, code.AddWriteBack(RowVar(i), done));
      EmitAssign(C, i, AIsWriteBack,
                 [&] { code.Emit(icPushLocalVarMove, TQOBInstrData(RowVar(i))); });
    }
    code.BindLabel(done);
  }

  void EmitClear(TQOBContext& C) {
    C.Code->Emit(icClearLocalVars, C.Code->AddLocalRange(FTemps.First(), FTemps.Count()));
  }

  int32_t ValueVar() const noexcept { return FValueVar; }
  size_t LastIndex() const noexcept { return FItems.size() - 1; }

 private:
  static int32_t TempCount(const std::vector<std::unique_ptr<TQOBDesignatorItem>>& AItems,
                           size_t AFirst, bool AValuePair) {
    int32_t count = AFirst > 0 ? 1 : 0;
    for (size_t i = AFirst; i < AItems.size(); ++i)
      count += static_cast<int32_t>(AItems[i]->FArgs.size());
    count += 2 * static_cast<int32_t>(AItems.size() - 1 - AFirst);
    return count + (AValuePair ? 2 : 0);
  }

  int32_t ArgVar(size_t AIndex, size_t AArg) const {
    return FArgVars[AIndex - FFirst] + static_cast<int32_t>(AArg);
  }
  int32_t RowVar(size_t AIndex) const {
    return FRowVars + 2 * static_cast<int32_t>(AIndex - FFirst);
  }

  // The object of item AIndex (the object in front of the chain, or a
  // reference to the row before it) and its kept arguments.
  void EmitObjectAndArgs(TQOBContext& C, size_t AIndex) {
    TQOBByteCode& code = *C.Code;
    if (AIndex == FFirst && FFirst > 0)
      code.Emit(icPushLocalVar, TQOBInstrData(FObjectVar));
    else if (AIndex > FFirst)
      code.Emit(icPushLocalVarRef, TQOBInstrData(RowVar(AIndex - 1)));
    for (size_t a = 0; a < FItems[AIndex]->FArgs.size(); ++a)
      code.Emit(icPushLocalVar, TQOBInstrData(ArgVar(AIndex, a)));
  }

  template <class F>
  void EmitAssign(TQOBContext& C, size_t AIndex, bool AIsWriteBack, F AEmitValue) {
    TQOBCall* call = AddCall(C, AIndex, *FItems[AIndex], TMode::Assignment, true);
    call->FIsWriteBack = AIsWriteBack;
    EmitObjectAndArgs(C, AIndex);
    AEmitValue();
    C.Code->Emit(ItemCallCode(C, AIndex, *FItems[AIndex], TMode::Assignment, *call), call);
  }

  std::vector<std::unique_ptr<TQOBDesignatorItem>>& FItems;
  size_t FFirst;
  TTempVars FTemps;
  int32_t FObjectVar = -1;
  std::vector<int32_t> FArgVars;
  int32_t FRowVars = -1;
  int32_t FValueVar = -1;
};

// --- TQOBDesignator ----------------------------------------------------------------

void TQOBDesignator::EmitDesignatorValue(TQOBContext& C, bool AResultUsed) {
  if (!AResultUsed) FItems.back()->FIsResultUsed = false;
  EmitItems(C, FItems, 0, FItems.size(), TMode::Value, nullptr, FNewItem);
}

void TQOBDesignator::EmitDesignatorReference(TQOBContext& C) {
  // A new object is a value: there is no variable to refer to.
  if (FNewItem != kQOBNoNewItem) {
    EmitItems(C, FItems, 0, FItems.size(), TMode::Value, nullptr, FNewItem);
    return;
  }
  EmitItems(C, FItems, 0, FItems.size(), TMode::Reference, nullptr);
}

void TQOBDesignator::EmitDesignatorAssignment(TQOBContext& C, IQOBArgumentExpr& AValue) {
  // Only an element of a row needs the chain; everything else is one call.
  if (FItems.size() < 2 || !FItems[FItems.size() - 2]->IsIndex()) {
    EmitItems(C, FItems, 0, FItems.size(), TMode::Assignment, &AValue);
    return;
  }
  // The value is computed before any row is read, so that nothing it does
  // to the rows is lost when they are written back.
  TQOBWriteChain chain(C, FItems, true);
  chain.EmitOperands(C);
  AValue.EmitValue(C);
  C.Code->Emit(icAssignLocalVar, TQOBInstrData(chain.ValueVar()));
  chain.EmitWrite(C, false,
                  [&] { C.Code->Emit(icPushLocalVarMove, TQOBInstrData(chain.ValueVar())); });
  chain.EmitClear(C);
}

// --- Write-back of arguments -------------------------------------------------------

// One argument's write-back: the chain keeps its temporaries until the
// write-back code is emitted after the call.
struct TQOBWriteBacks::TEntry {
  TEntry(TQOBContext& C, TQOBDesignator& ADesignator) : Chain(C, ADesignator.FItems, true) {}

  TQOBWriteChain Chain;
};

void TQOBDesignator::EmitDesignatorArgument(TQOBContext& C) {
  if (!C.WriteBacks || FNewItem != kQOBNoNewItem || !NeedsWriteBack(C, FItems)) {
    EmitDesignatorReference(C);
    return;
  }
  auto entry = std::make_unique<TQOBWriteBacks::TEntry>(C, *this);
  TQOBWriteChain& chain = entry->Chain;
  chain.EmitOperands(C);
  // The rows are read here and again at write-back.
  chain.EmitReadLast(C);
  C.Code->Emit(icWriteBackArg, TQOBInstrData(chain.ValueVar()));
  C.WriteBacks->Add(std::move(entry));
}

TQOBWriteBacks::TQOBWriteBacks(TQOBContext& C) : FContext(C), FOuter(C.WriteBacks) {
  C.WriteBacks = this;
}

TQOBWriteBacks::~TQOBWriteBacks() {
  FContext.WriteBacks = FOuter;
}

void TQOBWriteBacks::Add(std::unique_ptr<TEntry> AEntry) {
  FEntries.push_back(std::move(AEntry));
}

void TQOBWriteBacks::EmitAfterCall() {
  TQOBContext& C = FContext;
  TQOBByteCode& code = *C.Code;
  for (auto& entry : FEntries) {
    TQOBWriteChain& chain = entry->Chain;
    TQOBLabel* unchanged = code.CreateLabel();
    code.Emit(icWriteBackSkip, code.AddWriteBack(chain.ValueVar(), unchanged));
    chain.EmitWrite(C, true,
                    [&] { code.Emit(icPushLocalVarMove, TQOBInstrData(chain.ValueVar())); });
    code.BindLabel(unchanged);
    chain.EmitClear(C);
  }
  // The temporaries go back in the reverse order they were taken.
  while (!FEntries.empty()) FEntries.pop_back();
}

}  // namespace qob
