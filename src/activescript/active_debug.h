// The debugging side of the engine interfaces: what an engine that can be
// debugged offers the process debug manager (IQOBEngineDebug), the stack
// frames and properties it describes, and the application debugger the
// manager calls when a thread stops (IApplicationDebugger).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ole/widestring.h"

namespace qob {

enum BREAKREASON : int32_t {
  BREAKREASON_STEP,
  BREAKREASON_BREAKPOINT,
  BREAKREASON_DEBUGGER_BLOCK,
  BREAKREASON_HOST_INITIATED,
  BREAKREASON_LANGUAGE_INITIATED,
  BREAKREASON_DEBUGGER_HALT,
  BREAKREASON_ERROR,
  BREAKREASON_JIT,
};

enum BREAKRESUMEACTION : int32_t {
  BREAKRESUMEACTION_ABORT,
  BREAKRESUMEACTION_CONTINUE,
  BREAKRESUMEACTION_STEP_INTO,
  BREAKRESUMEACTION_STEP_OVER,
  BREAKRESUMEACTION_STEP_OUT,
  BREAKRESUMEACTION_IGNORE,
};

enum ERRORRESUMEACTION : int32_t {
  ERRORRESUMEACTION_ReexecuteErrorStatement,
  ERRORRESUMEACTION_AbortCallAndReturnErrorToCaller,
  ERRORRESUMEACTION_SkipErrorStatement,
};

// Property attributes.
inline constexpr uint32_t DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE = 0x10;
inline constexpr uint32_t DBGPROP_ATTRIB_VALUE_READONLY = 0x800;
inline constexpr uint32_t DBGPROP_ATTRIB_ACCESS_PUBLIC = 0x1000;
inline constexpr uint32_t DBGPROP_ATTRIB_STORAGE_GLOBAL = 0x10000;
inline constexpr uint32_t DBGPROP_ATTRIB_STORAGE_FIELD = 0x40000;
// The attributes of the flags in their order, readonly first (each the next bit up).
inline constexpr uint32_t kDbgPropFlagAttribFirst = DBGPROP_ATTRIB_VALUE_READONLY;
inline constexpr int kDbgPropFlagAttribCount = 12;

class IDebugProperty;
class IQOBEngineDebug;

// What GetPropertyInfo delivers; Property answers the members of an
// expandable one.
struct TDebugPropertyInfo {
  WideString Name;
  WideString Type;
  WideString Value;
  uint32_t Attributes = 0;
  std::shared_ptr<IDebugProperty> Property;
};

class IDebugProperty {
 public:
  virtual ~IDebugProperty() = default;
  // Fails (raises) once the break the property belongs to has ended.
  virtual std::vector<TDebugPropertyInfo> EnumMembers() = 0;
};

// One frame of a stopped thread as an engine describes it (IDebugStackFrame's
// data). Engine is null for a frame of an engine this application does not
// debug: such a frame has a line and descriptions only.
struct TDebugFrame {
  IQOBEngineDebug* Engine = nullptr;
  int32_t Line = -1;  // 0-based, in the engine's document
  WideString ShortDescription;
  WideString LongDescription;
  // The engine's own handle of the frame within the break (an index).
  int32_t Handle = -1;
  bool Inspectable = false;
};

// An engine that can be debugged, as the manager and the runner see it.
class IQOBEngineDebug {
 public:
  // On the calling thread: how many of the engine's activations it runs.
  virtual int32_t StackDepth() = 0;
  // On the calling thread: its activations with depths in (ABase, ATop],
  // innermost first, as frames that are not inspected.
  virtual void CaptureFrames(int32_t ABase, int32_t ATop, std::vector<TDebugFrame>& AFrames) = 0;
  // During this engine's break, from any thread. False when the evaluation
  // failed (AResult.Value then holds the message).
  virtual bool GetLocals(const TDebugFrame& AFrame, TDebugPropertyInfo& AResult) = 0;
  virtual bool Evaluate(const TDebugFrame& AFrame, const WideString& AExpr,
                        TDebugPropertyInfo& AResult) = 0;
  // On the calling thread: its next statement in this engine stops (a step
  // that arrives here); CancelStep takes such a request back. AReturning: a
  // call out of the engine returns into the middle of a statement, and the
  // stop is at the next one.
  virtual void BreakAtNextStatement(bool AReturning) = 0;
  virtual void CancelStep() = 0;
  // On the calling thread: a break in another engine ended, so the steps
  // this engine was taking on the thread end too.
  virtual void ForgetSteps() = 0;
  // Any thread: the engine's running code stops at its next statement;
  // only a request is made, nothing calls back.
  virtual void CauseBreak() = 0;
  // Line validity and placement: true when the first statement the engine
  // finds in ALine's range starts on that line; the breakpoint is set there
  // (or removed with AEnabled false).
  virtual bool SetLineBreakpoint(int32_t ALine, bool AEnabled) = 0;

 protected:
  ~IQOBEngineDebug() = default;
};

class IRemoteDebugApplicationThread;

// What the debug manager calls on the debugger connected to an application.
class IApplicationDebugger {
 public:
  virtual ~IApplicationDebugger() = default;
  // Called on a break thread of the manager, never on the stopped thread;
  // the thread stays stopped until the application's ResumeFromBreakPoint.
  virtual void onHandleBreakPoint(IRemoteDebugApplicationThread& AThread, BREAKREASON AReason) = 0;
  virtual void onDebugOutput(const WideString& AText) = 0;
  // On the stopped thread as it goes on, however the break ended.
  virtual void onBreakEnded(IRemoteDebugApplicationThread&) {}
};

}  // namespace qob
