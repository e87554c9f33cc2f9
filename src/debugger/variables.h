// TQOBVariables and TQOBVariable: a variable tree filled by a stack frame's
// GetVariables or Eval, one root whose children are fetched from the
// family's bridge on first access. The tree stays readable as text after
// the break; fetching children needs the break in which it was filled.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/runner_debug.h"
#include "ole/com.h"
#include "ole/widestring.h"

namespace qob {

class TQOBScriptDebugger;
class TQOBVariables;

class TQOBVariable {
 public:
  TQOBVariable(TQOBVariables& AOwner, TQOBVariable* AParent, IUnknown* ARunnerVar,
               const WideString& AName, const WideString& AType, const WideString& AValue,
               TQOBVariableFlags AFlags, bool AExpandable);
  TQOBVariable(const TQOBVariable&) = delete;
  TQOBVariable& operator=(const TQOBVariable&) = delete;
  ~TQOBVariable();

  // Process-wide serial number: a fresh fetch makes new variables.
  int32_t Id() const noexcept { return FId; }
  const WideString& Name() const noexcept { return FName; }
  const WideString& Type_() const noexcept { return FType_; }
  const WideString& Value() const noexcept { return FValue; }
  TQOBVariableFlags Flags() const noexcept { return FFlags; }
  bool Expandable() const noexcept { return FExpandable; }
  TQOBVariable* Parent() const noexcept { return FParent; }
  // These fetch the children first; a failed fetch raises and is tried
  // again on the next access.
  int32_t Count();
  TQOBVariable* Items(int32_t AIndex);
  int32_t IndexOfId(int32_t AId);

 private:
  void FetchChildren();

  int32_t FId;
  TQOBVariables& FOwner;
  TQOBVariable* FParent;
  bool FItemsFilled = false;
  std::vector<std::unique_ptr<TQOBVariable>> FItems;
  ComPtr<IUnknown> FRunnerVar;
  WideString FValue;
  WideString FType_;
  WideString FName;
  TQOBVariableFlags FFlags;
  bool FExpandable;
};

class TQOBVariables {
 public:
  TQOBVariables() = default;
  TQOBVariables(const TQOBVariables&) = delete;
  TQOBVariables& operator=(const TQOBVariables&) = delete;
  virtual ~TQOBVariables();

  TQOBVariable* Root() const noexcept { return FRoot.get(); }
  std::function<void(TQOBVariables* Sender)> OnChange;

  void Changed();
  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate();
  void Clear();

  // Used by stack frames: the tree's debugger and break, and the callback
  // that creates the root ("Variables already has root." for a second one).
  void Attach(TQOBScriptDebugger* ADebugger, uint64_t ABreakSerial) noexcept;
  TVarProc RootCallback();

 protected:
  virtual void DoChange();

 private:
  friend class TQOBVariable;

  bool FChanged = false;
  int32_t FUpdateCount = 0;
  std::unique_ptr<TQOBVariable> FRoot;
  TQOBScriptDebugger* FDebugger = nullptr;
  uint64_t FBreakSerial = 0;
};

}  // namespace qob
