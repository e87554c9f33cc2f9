// TQOBStackFrame: one frame of the stopped thread's call stack as the
// debugger's cache holds it, naming the script control it runs in. Its
// descriptions, variables and evaluations come from the family's bridge and
// are available only during the break that listed it.
#pragma once

#include <cstdint>
#include <memory>

#include "ole/widestring.h"
#include "rtl/object.h"

namespace qob {

class TQOBScriptDebugger;
class TQOBScriptControl;
class TQOBDebugModule;
class TQOBVariables;

class TQOBStackFrame {
 public:
  TQOBStackFrame(TQOBScriptDebugger& ADebugger, TObject* ARunnerFrame, bool AOwnRunnerFrame,
                 TQOBScriptControl* AScriptControl, int32_t ALine, bool AInDynamicCode,
                 int32_t AIndex, uint64_t ABreakSerial) noexcept;
  TQOBStackFrame(const TQOBStackFrame&) = delete;
  TQOBStackFrame& operator=(const TQOBStackFrame&) = delete;
  ~TQOBStackFrame();

  int32_t Index() const noexcept { return FIndex; }  // 0: the innermost frame
  TQOBScriptControl* ScriptControl() const noexcept { return FScriptControl; }
  TQOBDebugModule* Module() const noexcept;
  int32_t Line() const noexcept { return FLine; }  // 0-based
  // The frame runs code its control prepared at run time (an expression or
  // statement run on its own), not its module source: Line counts in that
  // code's text.
  bool InDynamicCode() const noexcept { return FInDynamicCode; }

  WideString LongDescription() const;
  WideString ShortDescription() const;
  // AResult's root becomes the expression's value (an "Error" variable when
  // it fails); OnChange fires once.
  void Eval(const WideString& AExpression, TQOBVariables& AResult) const;
  WideString Eval(const WideString& AExpression) const;
  // AResult's root lists the frame's variables.
  void GetVariables(TQOBVariables& AResult) const;

 private:
  // Raises "Script debugger is not in Break." unless the break that listed
  // this frame still lasts.
  void CheckCurrent() const;

  TQOBScriptDebugger& FDebugger;
  TObject* FRunnerFrame;
  bool FOwnRunnerFrame;
  TQOBScriptControl* FScriptControl;
  int32_t FLine;
  bool FInDynamicCode;
  int32_t FIndex;
  uint64_t FBreakSerial;
};

}  // namespace qob
