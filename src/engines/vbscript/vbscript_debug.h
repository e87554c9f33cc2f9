// TVBScriptDebug: the "VBScript" engine's debugging side. Its machine is
// opened with a machine debugger of its own, whose breaks become breaks of
// the debug application; while one lasts, the stopped thread serves the
// application's requests (variables and evaluation run on that thread only).
// While another engine's break stops the thread, the machine's activations
// on it are captured and inspected the same way.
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

  WideString LanguageName() override { return WideString(u"VBScript"); }
  int32_t StackDepth() override;
  void CaptureFrames(TDebugBreak& ABreak, int32_t ABase, int32_t ATop,
                     std::vector<TDebugFrame>& AFrames) override;
  ComPtr<IDebugProperty> GetLocals(const std::shared_ptr<TDebugBreak>& ABreak,
                                   const TDebugFrame& AFrame) override;
  void Evaluate(const std::shared_ptr<TDebugBreak>& ABreak, const TDebugFrame& AFrame,
                const WideString& AExpr, TEvalDone ADone) override;
  void BreakAtNextStatement(bool AReturning) override;
  void CancelStep() override;
  void OtherBreakEnded() override;
  void CauseBreak() override;
  bool StatementStartsOn(int32_t ALine) override;
  bool SetLineBreakpoint(int32_t ALine, bool AEnabled) override;

 private:
  TQOBVMResumeKind HandleBreak(TQOBVMBreakKind AKind, TQOBPasStackFrames& ACallStack);
  std::shared_ptr<TQOBVirtMachine> Machine();
  // The engine's frames of AStack at AIndex, as the manager lists them.
  TDebugFrame FrameOf(const std::shared_ptr<const TQOBPasStackFrames>& AStack, int32_t AIndex);

  ComPtr<TDebugApplication> FApp;
  TQOBVMDebugger FVMDebugger;
  std::mutex FLock;  // the fields below
  std::shared_ptr<TQOBVirtMachine> FVM;
  std::shared_ptr<TDebugBreak> FBreak;
  std::atomic<bool> FStepPending{false};
  std::atomic<bool> FStepReturning{false};
};

}  // namespace qob::vbscript
