/*
 * Builds a tree of variables that expands lazily from the values the bridge reports. TQOBVariables
 * owns the root, set once through the callback from RootCallback, and records the debugger and
 * break serial attached by the code that fills it. Each TQOBVariable asks the bridge for its
 * children on the first Count, Items or IndexOfId, and only while that same break lasts. Change
 * notices are batched: while an update is open, Changed only marks the tree, and the closing
 * EndUpdate fires OnChange.
 */
#include "debugger/variables.h"

#include "debugger/debugger_errors.h"
#include "debugger/script_debugger.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace qob {

namespace {

// Variables are made by one thread at a time; atomic all the same.
std::atomic<int32_t> gNextVariableId{0};

}  // namespace

// ----------------------------------------------------------------- variable

TQOBVariable::TQOBVariable(TQOBVariables& AOwner, TQOBVariable* AParent, IUnknown* ARunnerVar,
                           const WideString& AName, const WideString& AType,
                           const WideString& AValue, TQOBVariableFlags AFlags, bool AExpandable)
    : FId(gNextVariableId.fetch_add(1)),
      FOwner(AOwner),
      FParent(AParent),
      FRunnerVar(ARunnerVar),
      FValue(AValue),
      FType_(AType),
      FName(AName),
      FFlags(AFlags),
      FExpandable(AExpandable) {}

TQOBVariable::~TQOBVariable() = default;

void TQOBVariable::FetchChildren() {
  // Children are fetched at most once; a failed fetch leaves FItemsFilled false, so a later call
  // retries.
  if (FItemsFilled) return;
  // Without a runner reference there is nothing to ask the bridge for, so the list stays empty and
  // counts as filled.
  if (!FRunnerVar) {
    FItemsFilled = true;
    return;
  }
  // The debugger is null when the tree was never attached.
  TQOBScriptDebugger* debugger = FOwner.FDebugger;
  // The children reference belongs to the break in which the tree was filled.
  if (!debugger || !debugger->InBreak() || debugger->BreakSerial() != FOwner.FBreakSerial)
    throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
  try {
    debugger->RunnerDebug()->GetVarChildren(
        FRunnerVar.get(),
        [this](IUnknown* ARunnerVar, const WideString& AName, const WideString& AType,
               const WideString& AValue, TQOBVariableFlags AFlags, bool AExpandable) {
          // Each child takes the next id from the process-wide counter and points back to this
          // variable as its parent.
          FItems.push_back(std::make_unique<TQOBVariable>(FOwner, this, ARunnerVar, AName, AType,
                                                          AValue, AFlags, AExpandable));
        });
  } catch (...) {
    // Partly added children are dropped so that a retry starts from an empty list.
    FItems.clear();
    throw;
  }
  FItemsFilled = true;
}

int32_t TQOBVariable::Count() {
  FetchChildren();
  return static_cast<int32_t>(FItems.size());
}

TQOBVariable* TQOBVariable::Items(int32_t AIndex) {
  FetchChildren();
  if (AIndex < 0 || AIndex >= static_cast<int32_t>(FItems.size()))
    throw EListError(Format(SListIndexError, {AIndex}));
  return FItems[static_cast<size_t>(AIndex)].get();
}

// Because children are fetched first, this can raise outside the break; it returns -1 when no
// child has the id.
int32_t TQOBVariable::IndexOfId(int32_t AId) {
  FetchChildren();
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Id() == AId) return static_cast<int32_t>(i);
  return -1;
}

// ---------------------------------------------------------------- variables

TQOBVariables::~TQOBVariables() {
  // The tree is freed before the remaining members are destroyed.
  FRoot.reset();
}

void TQOBVariables::DoChange() {
  if (OnChange) OnChange(this);
}

void TQOBVariables::Changed() {
  // Inside an update it only marks the change; with the count at 1, EndUpdate brings it to 0,
  // calls Changed again, and OnChange fires once.
  if (FUpdateCount <= 0) {
    FChanged = false;
    DoChange();
  } else {
    FChanged = true;
  }
}

void TQOBVariables::EndUpdate() {
  --FUpdateCount;
  if (FUpdateCount <= 0 && FChanged) Changed();
}

void TQOBVariables::Clear() {
  // Clearing an empty tree neither fires OnChange nor detaches the debugger.
  if (!FRoot) return;
  FRoot.reset();
  FDebugger = nullptr;
  Changed();
}

void TQOBVariables::Attach(TQOBScriptDebugger* ADebugger, uint64_t ABreakSerial) noexcept {
  FDebugger = ADebugger;
  FBreakSerial = ABreakSerial;
}

TVarProc TQOBVariables::RootCallback() {
  return [this](IUnknown* ARunnerVar, const WideString& AName, const WideString& AType,
                const WideString& AValue, TQOBVariableFlags AFlags, bool AExpandable) {
    // The bridge may report only one root per fill.
    if (FRoot) throw EQOBScriptControl(WideString(SVariablesHasRoot));
    FRoot = std::make_unique<TQOBVariable>(*this, nullptr, ARunnerVar, AName, AType, AValue, AFlags,
                                           AExpandable);
    Changed();
  };
}

}  // namespace qob
