// TNativeRunnerDebug: the debugger's bridge to the library's own languages.
// It owns the machine debugger every native runner of its debugger opens
// its machine with, turns the machine's breaks into the debugger's break
// processing, and carries requests for variables and evaluation to the
// stopped script thread, the only thread a machine evaluates on.
//
// Synchronous mode (the debugger's IsSynchBreaks): the script thread runs
// the break processing and the application's OnBreak itself. Asynchronous
// mode (default): a break thread runs them while the script thread waits
// and serves requests (including the break's own conditions and action
// expressions) until it is resumed. Breaks of several threads are served
// one after the other; a machine that closes lets go of a break in it (and
// of threads waiting to break) with abort.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "host/runner_debug.h"
#include "vm/vm_debugger.h"

namespace qob {

class TQOBScriptDebugger;

class TNativeRunnerDebug final : public TRunnerDebugBase {
 public:
  explicit TNativeRunnerDebug(TQOBScriptDebugger& ADebugger);
  ~TNativeRunnerDebug() override;

  // The machine debugger the native runners open their machines with.
  TQOBVMDebugger& PasDebugger() noexcept { return FPasDebugger; }

  TQOBScriptLangKind GetLangKind() override { return slkNative; }
  void CauseBreak() override;
  void GetStackFrames(const TGetFrameProc& AProc) override;
  void Eval(TObject* ARunnerFrame, const WideString& AExpr, const TVarProc& AProc) override;
  WideString Eval(TObject* ARunnerFrame, const WideString& AExpr) override;
  void GetVars(TObject* ARunnerFrame, const TVarProc& AProc) override;
  void GetVarChildren(IUnknown* ARunnerVar, const TVarProc& AProc) override;
  WideString GetLongDescription(TObject* ARunnerFrame) override;
  WideString GetShortDescription(TObject* ARunnerFrame) override;
  void ResumeFromBreak(TQOBBreakResumeKind AKind) override;

 private:
  struct TNativeBreakData;
  enum TNativeBreakTask : uint8_t { btResume, btGetVars, btEval, btEvalValue };
  class TBreakEvaluator;

  TQOBVMResumeKind HandleBreak(TQOBVMBreakKind AKind, TQOBVirtMachine* AVM, int32_t ALine,
                               TQOBPasStackFrames& ACallStack);
  void Process(const std::shared_ptr<TNativeBreakData>& AData, TQOBVMBreakKind AKind,
               TQOBScriptControl* AControl, int32_t ALine);
  void ServeTasks(TNativeBreakData& AData);
  static void RunTask(TNativeBreakData& AData);
  // Runs a task on the stopped thread (directly when the caller is that
  // thread or the break is synchronous) and waits for it.
  // ABreakId names the break AFrame belongs to; another break raises
  // "Script debugger is not in Break.".
  void Request(uint64_t ABreakId, TNativeBreakTask ATask, const TQOBPasStackFrame* AFrame,
               const WideString& AExpr, TQOBPasDebugVar* AVar, Variant* AValue, bool* AOk);
  // The frame of the current break behind ARunnerFrame (under FLock).
  const TQOBPasStackFrame* CurrentFrame(TObject* ARunnerFrame, uint64_t& ABreakId);
  TQOBPasDebugVar EvalVar(TObject* ARunnerFrame, TNativeBreakTask ATask, const WideString& AExpr);
  // Ends the waiting of the script thread with AKind.
  void Release(TNativeBreakData& AData, TQOBVMResumeKind AKind);
  void MachineClosing(TQOBVirtMachine& AVM);
  void JoinBreakThread();

  TQOBScriptDebugger& FDebugger;
  TQOBVMDebugger FPasDebugger;
  std::mutex FLock;               // FBreakData and the fields of the record it points to
  std::condition_variable FGate;  // a break ended: the next thread may break
  TNativeBreakData* FBreakData = nullptr;
  uint64_t FNextBreakId = 1;
  std::mutex FRequestLock;  // one request at a time
  std::mutex FThreadLock;
  std::thread FBreakThread;
};

}  // namespace qob
