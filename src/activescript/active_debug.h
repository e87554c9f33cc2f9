// The debugging side of the engine interfaces: what an engine that can be
// debugged offers the process debug manager (IQOBEngineDebug), the frames it
// describes, and the application debugger the manager calls when a thread
// stops (IApplicationDebugger).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "activescript/debug_interfaces.h"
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

class IQOBEngineDebug;
class TDebugBreak;

// A request about a break that has ended (or an engine that has left it).
class EDebugBreakEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "the break has ended"; }
};

// One frame of a stopped thread as an engine describes it; the manager
// makes IDebugStackFrame objects of them. Engine is null for a frame of an
// engine this application does not debug: such a frame has a place and
// descriptions only.
struct TDebugFrame {
  IQOBEngineDebug* Engine = nullptr;
  int32_t Line = -1;  // 0-based, in Document
  WideString ShortDescription;
  WideString LongDescription;
  // The engine's own handle of the frame within the break.
  int32_t Handle = -1;
  bool Inspectable = false;
  // Runs text evaluated at run time; Document then holds that text.
  bool InDynamicCode = false;
  ComPtr<IDebugDocumentText> Document;  // null: the engine's document in the application
  // What the engine needs to inspect the frame later in the break.
  std::shared_ptr<const void> Native;
};

// The long description of a frame: its short one and the engine's language.
inline WideString LongFrameDescription(const WideString& AShort, const WideString& ALanguage) {
  return AShort + u" (" + ALanguage + u")";
}

// The completion of an evaluation: the first call wins; when every copy is
// gone without a call (the break ended, the engine detached, a task was
// dropped) it completes with E_ABORT, so that nobody waits for ever.
class TEvalDone {
 public:
  using TProc = std::function<void(HRESULT AStatus, ComPtr<IDebugProperty> AResult)>;
  explicit TEvalDone(TProc AProc);
  void operator()(HRESULT AStatus, ComPtr<IDebugProperty> AResult) const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};

// An engine that can be debugged, as the manager and its debug objects see it.
class IQOBEngineDebug {
 public:
  // "JScript", "VBScript".
  virtual WideString LanguageName() = 0;
  // On the calling thread: how many of the engine's activations it runs.
  virtual int32_t StackDepth() = 0;
  // On the stopped thread of ABreak, another engine's: its activations with
  // depths in (ABase, ATop], innermost first.
  virtual void CaptureFrames(TDebugBreak& ABreak, int32_t ABase, int32_t ATop,
                             std::vector<TDebugFrame>& AFrames) = 0;
  // During ABreak, from any thread: the frame's locals as one expandable
  // property. Raises EDebugBreakEnded when the break has ended.
  virtual ComPtr<IDebugProperty> GetLocals(const std::shared_ptr<TDebugBreak>& ABreak,
                                           const TDebugFrame& AFrame) = 0;
  // During ABreak, from any thread: evaluates AExpr in AFrame on the stopped
  // thread; ADone gets the result (a failing status with the message as the
  // value when the evaluation fails).
  virtual void Evaluate(const std::shared_ptr<TDebugBreak>& ABreak, const TDebugFrame& AFrame,
                        const WideString& AExpr, TEvalDone ADone) = 0;
  // On the calling thread: its next statement in this engine stops (a step
  // that arrives here); CancelStep takes such a request back. AReturning: a
  // call out of the engine returns into the middle of a statement, and the
  // stop is at the next one.
  virtual void BreakAtNextStatement(bool AReturning) = 0;
  virtual void CancelStep() = 0;
  // On the calling thread: a break in another engine ended, so the steps
  // this engine was taking on the thread end too, and whatever it kept
  // alive for the break's inspection is let go.
  virtual void OtherBreakEnded() = 0;
  // Any thread: the engine's running code stops at its next statement;
  // only a request is made, nothing calls back.
  virtual void CauseBreak() = 0;
  // Whether a statement of the engine's code starts on ALine of its document.
  virtual bool StatementStartsOn(int32_t ALine) = 0;
  // Sets the breakpoint of the statement on ALine (or removes it); false
  // when the engine holds no further breakpoint.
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
