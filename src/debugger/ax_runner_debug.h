// TActiveXRunnerDebug: the debugger's bridge to scripts that run on engines.
// It owns one debug application of the process debug manager, in which
// every engine runner of its debugger debugs, and the application debugger
// (TAXAppDebugger) the manager tells of breaks. Frames, variables and
// evaluation go to the engines through the break's stopped thread.
#pragma once

#include <memory>
#include <mutex>

#include "activescript/process_debug_manager.h"
#include "host/runner_debug.h"

namespace qob {

class TQOBScriptDebugger;
class TActiveXRunnerDebug;

// What the manager calls: break processing for the debugger.
class TAXAppDebugger final : public IApplicationDebugger {
 public:
  explicit TAXAppDebugger(TActiveXRunnerDebug& ARunnerDebug) : FRunnerDebug(ARunnerDebug) {}
  void onHandleBreakPoint(IRemoteDebugApplicationThread& AThread, BREAKREASON AReason) override;
  void onDebugOutput(const WideString& AText) override;
  void onBreakEnded(IRemoteDebugApplicationThread& AThread) override;

 private:
  TActiveXRunnerDebug& FRunnerDebug;
};

class TActiveXRunnerDebug final : public TRunnerDebugBase {
 public:
  explicit TActiveXRunnerDebug(TQOBScriptDebugger& ADebugger);
  ~TActiveXRunnerDebug() override;

  TQOBScriptLangKind GetLangKind() override { return slkActiveX; }
  void CauseBreak() override;
  void GetStackFrames(const TGetFrameProc& AProc) override;
  void Eval(TObject* ARunnerFrame, const WideString& AExpr, const TVarProc& AProc) override;
  WideString Eval(TObject* ARunnerFrame, const WideString& AExpr) override;
  void GetVars(TObject* ARunnerFrame, const TVarProc& AProc) override;
  void GetVarChildren(IUnknown* ARunnerVar, const TVarProc& AProc) override;
  WideString GetLongDescription(TObject* ARunnerFrame) override;
  WideString GetShortDescription(TObject* ARunnerFrame) override;
  void ResumeFromBreak(TQOBBreakResumeKind AKind) override;
  TDebugApplication* DebugApplication() override { return FApplication.get(); }

 private:
  friend class TAXAppDebugger;
  class TBreakEvaluator;

  void HandleBreak(TDebugBreak& ABreak, BREAKREASON AReason);
  void BreakEnded(TDebugBreak& ABreak);
  // The control whose runner's engine is AEngine; null for none attached.
  TQOBScriptControl* ControlOf(const IQOBEngineDebug* AEngine);
  // The current break's shared record, or "not in break".
  std::shared_ptr<TDebugBreak> CurrentBreak();

  TQOBScriptDebugger& FDebugger;
  std::unique_ptr<TAXAppDebugger> FAppDebugger;
  ComPtr<TDebugApplication> FApplication;
  std::mutex FLock;                           // the fields below
  std::shared_ptr<TDebugBreak> FBreakThread;  // the stopped thread of the current break
  bool FBreakTaken = false;                   // the debugger entered it
};

}  // namespace qob
