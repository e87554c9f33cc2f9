// The script activations a thread is running, as error reports and the
// debugger describe them: innermost first, across every machine the
// thread has entered.
#pragma once

#include <cstdint>
#include <vector>

#include "ole/widestring.h"

namespace qob {

class TQOBVirtMachine;
struct TQOBCallStackFrame;

struct TQOBScriptFrameInfo {
  TQOBVirtMachine* VM = nullptr;
  bool InDynamicCode = false;
  int32_t Line = -1;       // 0-based, in the module source or the dynamic code's text
  WideString Description;  // "Global code", a procedure's name, or the dynamic code's text
};

// The 0-based line of the instruction the activation is executing.
int32_t QOBFrameLine(const TQOBCallStackFrame& F);
// The calling thread's activations; empty outside every machine.
std::vector<TQOBScriptFrameInfo> QOBCurrentScriptFrames();

}  // namespace qob
