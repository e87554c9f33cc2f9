// A breakpoint of the script debugger: a module and a zero-based line, with
// a condition, a pass count, a group and an action (stop, log a message, an
// expression or the call stack, switch groups). The debugger owns its
// breakpoints; Delete frees one.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "ole/widestring.h"

namespace qob {

class TQOBScriptDebugger;
class TQOBDebugModule;
class TQOBBreakpoint;

enum TQOBBreakpointState : uint8_t { bsNonactive, bsValid, bsInvalid };

// LogStackFrames with this value logs every frame.
inline constexpr int32_t kLogAllStackFrames = INT32_MAX;

class TQOBBreakpointAction {
 public:
  explicit TQOBBreakpointAction(TQOBBreakpoint& ABP) noexcept : FBP(ABP) {}

  bool Break() const noexcept { return FBreak; }
  void SetBreak(bool AValue);
  const WideString& LogMessage() const noexcept { return FLogMessage; }
  void SetLogMessage(const WideString& AValue);
  int32_t LogStackFrames() const noexcept { return FLogStackFrames; }
  void SetLogStackFrames(int32_t AValue);
  const WideString& EvalExpression() const noexcept { return FEvalExpression; }
  void SetEvalExpression(const WideString& AValue);
  const WideString& EnableGroup() const noexcept { return FEnableGroup; }
  void SetEnableGroup(const WideString& AValue);
  const WideString& DisableGroup() const noexcept { return FDisableGroup; }
  void SetDisableGroup(const WideString& AValue);

 private:
  void Changed();

  TQOBBreakpoint& FBP;
  bool FBreak = true;
  WideString FLogMessage;
  WideString FEvalExpression;
  WideString FDisableGroup;
  WideString FEnableGroup;
  int32_t FLogStackFrames = 0;
};

class TQOBBreakpoint {
 public:
  TQOBBreakpoint(const TQOBBreakpoint&) = delete;
  TQOBBreakpoint& operator=(const TQOBBreakpoint&) = delete;
  ~TQOBBreakpoint() = default;

  // The owning debugger; nil once the breakpoint was removed.
  TQOBScriptDebugger* Debugger() const noexcept { return FDebugger.load(); }
  int32_t Index() const;
  TQOBDebugModule* Module() const noexcept { return FModule; }
  int32_t Line() const noexcept { return FLine; }
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool AValue);
  const WideString& Condition() const noexcept { return FCondition; }
  void SetCondition(const WideString& AValue);
  int32_t PassCount() const noexcept { return FPassCount; }
  void SetPassCount(int32_t AValue);
  int32_t CurrentPassCount() const noexcept { return FCurrentPassCount.load(); }
  void SetCurrentPassCount(int32_t AValue);
  const WideString& Group() const noexcept { return FGroup; }
  void SetGroup(const WideString& AValue);
  TQOBBreakpointAction& Action() noexcept { return FAction; }
  const TQOBBreakpointAction& Action() const noexcept { return FAction; }
  TQOBBreakpointState State() const;
  void* Data() const noexcept { return FData; }
  void SetData(void* AValue) noexcept { FData = AValue; }
  // Frees the breakpoint (its patches go first).
  void Delete();

 private:
  friend class TQOBScriptDebugger;
  TQOBBreakpoint(TQOBScriptDebugger& ADebugger, TQOBDebugModule* AModule, int32_t ALine)
      : FDebugger(&ADebugger), FModule(AModule), FLine(ALine) {}
  void Changed();

  std::atomic<TQOBScriptDebugger*> FDebugger;
  TQOBDebugModule* FModule;
  int32_t FLine;
  bool FEnabled = true;
  WideString FCondition;
  int32_t FPassCount = 0;
  std::atomic<int32_t> FCurrentPassCount{0};
  WideString FGroup;
  TQOBBreakpointAction FAction{*this};
  std::atomic<bool> FValid{false};
  void* FData = nullptr;
};

}  // namespace qob
