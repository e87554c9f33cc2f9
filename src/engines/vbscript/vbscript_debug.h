// TVBScriptDebug: the "VBScript" engine's debugging side. Its machine is
// opened with a machine debugger of its own, whose breaks become breaks of
// the debug application; while one lasts, the stopped thread serves the
// application's requests (variables and evaluation run on that thread only).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "activescript/active_debug.h"
#include "activescript/process_debug_manager.h"
#include "vm/vm_debugger.h"

namespace qob {
class TQOBVirtMachine;
}

namespace qob::vbscript {

class TVBScriptDebug final : public IQOBEngineDebug {
 public:
  explicit TVBScriptDebug(ComPtr<TDebugApplication> AApp);
  ~TVBScriptDebug();

  TDebugApplication* Application() const noexcept { return FApp.get(); }
  TQOBVMDebugger& VMDebugger() noexcept { return FVMDebugger; }
  // The machine the engine runs; frames and breakpoints are its own.
  void SetMachine(std::shared_ptr<TQOBVirtMachine> AVM);
  // Before the machine closes: a break in it ends with abort, and the
  // application lets go of the engine.
  void Detach();

  int32_t StackDepth() override;
  void CaptureFrames(int32_t ABase, int32_t ATop, std::vector<TDebugFrame>& AFrames) override;
  bool GetLocals(const TDebugFrame& AFrame, TDebugPropertyInfo& AResult) override;
  bool Evaluate(const TDebugFrame& AFrame, const WideString& AExpr,
                TDebugPropertyInfo& AResult) override;
  void BreakAtNextStatement(bool AReturning) override;
  void CancelStep() override;
  void ForgetSteps() override;
  void CauseBreak() override;
  bool SetLineBreakpoint(int32_t ALine, bool AEnabled) override;

 private:
  TQOBVMResumeKind HandleBreak(TQOBVMBreakKind AKind, TQOBPasStackFrames& ACallStack);
  // Runs AWork with the frame of the current break on the stopped thread.
  bool InFrame(const TDebugFrame& AFrame,
               const std::function<void(const TQOBPasStackFrame&)>& AWork,
               std::shared_ptr<TDebugBreak>& ABreak);

  ComPtr<TDebugApplication> FApp;
  TQOBVMDebugger FVMDebugger;
  std::mutex FLock;  // the fields below
  std::shared_ptr<TQOBVirtMachine> FVM;
  std::shared_ptr<TDebugBreak> FBreak;
  TQOBPasStackFrames* FCallStack = nullptr;
  std::atomic<bool> FStepPending{false};
  std::atomic<bool> FStepReturning{false};
};

}  // namespace qob::vbscript
