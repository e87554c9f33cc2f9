// TActiveXRunnerDebug: the debugger's bridge to scripts that run on engines.
// It owns one debug application of the process debug manager, in which
// every engine runner of its debugger debugs, and the application debugger
// (TAXAppDebugger) the manager tells of breaks. Frames, variables and
// evaluation go to the engines through the break's stopped thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "activescript/process_debug_manager.h"
#include "host/runner_debug.h"

namespace qob {

class TQOBScriptDebugger;
class TActiveXRunnerDebug;
struct TDebugPlace;

// Waits for an expression's completion; not reference counted (it lives on
// its creator's stack while the expression runs).
class TAXExprCallBack final : public IDebugExpressionCallBack {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HRESULT onComplete() override;
  // Without a time-out: every expression completes, with an error when its
  // break or engine goes first.
  void WaitFor();

 private:
  std::mutex FLock;
  std::condition_variable FEvent;
  bool FSignalled = false;  // auto-reset
};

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
  // The control whose script ADocument is (or text evaluated in it: ADynamic);
  // null for none attached.
  TQOBScriptControl* ControlOf(IDebugDocument* ADocument, bool& ADynamic);
  static void PlaceOf(IDebugStackFrame& AFrame, TDebugPlace& APlace);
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
