// The in-process debug manager: one per process, created on first use. It
// makes debug applications, to which engines attach while they debug and a
// debugger connects; it keeps, per operating-system thread, the chain of
// engine entries (which engine was entered, at which of its stack depths),
// so that a stopped thread shows one call stack across engines and a step
// that leaves an engine stops in the engine that called it.
//
// A break: the engine's stopped thread calls BeginBreak, serves the break
// (Serve) until the debugger resumes it, and ends it (EndBreak). The
// debugger is told on a break thread of the application, never on the
// stopped thread, so that whatever it asks of the stopped thread (frames,
// evaluation for conditions and log actions) is served and never waits for
// itself. Breaks are one at a time per application. The stopped thread's
// frames are handed out as debug stack frames (debug_stack_frame.h) whose
// code contexts lie in the documents the engines attached with
// (debug_document.h).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "activescript/active_debug.h"
#include "activescript/active_script.h"
#include "ole/dispatch_object.h"

namespace qob {

class TDebugApplication;

inline constexpr IID IID_IDebugApplication = {
    0x6A1F0C29, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};

// The stopped thread of one break. Frames and tasks are valid while the
// break lasts; afterwards every request fails (EDebugBreakEnded, E_ABORT).
class IRemoteDebugApplicationThread {
 public:
  virtual ~IRemoteDebugApplicationThread() = default;
  virtual TDebugApplication& GetApplication() = 0;
  // The merged call stack, innermost first.
  virtual HRESULT EnumStackFrames(IEnumDebugStackFrames** AFrames) = 0;
  virtual uint64_t BreakId() const noexcept = 0;
};

class TDebugBreak final : public IRemoteDebugApplicationThread,
                          public std::enable_shared_from_this<TDebugBreak> {
 public:
  TDebugBreak(TDebugApplication& AApp, IQOBEngineDebug& AEngine, uint64_t AId);

  TDebugApplication& GetApplication() override { return FApp; }
  HRESULT EnumStackFrames(IEnumDebugStackFrames** AFrames) override;
  uint64_t BreakId() const noexcept override { return FId; }
  IQOBEngineDebug& Engine() const noexcept { return FEngine; }
  uint64_t ThreadId() const noexcept { return FThreadId; }

  // On the stopped thread: runs posted tasks until resumed; answers how to go on.
  BREAKRESUMEACTION Serve();
  // Serves at most one task or returns the resumption: for engines that
  // wait in their own loop. False while neither came before the wait ends.
  bool ServeOne(BREAKRESUMEACTION& AAction);
  // Runs ATask on the stopped thread (in place on it) and waits for it;
  // raises EDebugBreakEnded when the break ends first.
  void Run(const std::function<void()>& ATask);
  // Queues ATask for the stopped thread without waiting (runs it in place
  // on that thread); raises EDebugBreakEnded when the break has ended. A
  // task the break ends before is destroyed unrun.
  void Post(std::function<void()> ATask);
  void Resume(BREAKRESUMEACTION AAction);
  bool Ended() const;
  // Whether the thread breaks for a task of the debugger right now.
  static bool EvaluatingForDebugger() noexcept;

 private:
  friend class TDebugApplication;
  struct TTask {
    std::function<void()> Work;
    bool Done = false;
  };
  void Finish();

  TDebugApplication& FApp;
  IQOBEngineDebug& FEngine;
  std::vector<TDebugFrame> FFrames;
  uint64_t FId;
  uint64_t FThreadId;
  mutable std::mutex FLock;
  std::condition_variable FEvent;
  std::vector<std::shared_ptr<TTask>> FTasks;
  bool FResumed = false;
  bool FEnded = false;
  BREAKRESUMEACTION FAction = BREAKRESUMEACTION_CONTINUE;
};

class TDebugApplication final : public ComObject<IDebugApplication, IID_IDebugApplication> {
 public:
  TDebugApplication() = default;

  void SetName(const WideString& AName);
  WideString Name() const;
  void ConnectDebugger(IApplicationDebugger* ADebugger);
  // Lets go of a break with abort and waits for the break thread.
  void DisconnectDebugger();
  // Every engine of the application stops at its next statement.
  void CauseBreak();
  void ResumeFromBreakPoint(IRemoteDebugApplicationThread& AThread, BREAKRESUMEACTION AAction,
                            ERRORRESUMEACTION AErrorAction);
  void DebugOutput(const WideString& AText);

  // Documents: an engine attaches while it debugs in this application, with
  // the document its code is in.
  void AddEngine(IQOBEngineDebug* AEngine, ComPtr<IDebugDocumentText> ADocument);
  // The engine closes: a break that involves it ends with abort.
  void RemoveEngine(IQOBEngineDebug* AEngine);
  ComPtr<IDebugDocumentText> DocumentOf(const IQOBEngineDebug* AEngine) const;
  // The breakpoint of AEngine's statement on ALine: S_OK, E_UNEXPECTED when
  // the engine has left the application, E_FAIL when it holds no more.
  HRESULT SetEngineBreakpoint(IQOBEngineDebug* AEngine, int32_t ALine, bool AEnabled);

  // For engines, on the stopped thread. Null: no break (no debugger, or the
  // thread is evaluating for the debugger); else serve and end it.
  // AOnBegun sees the break before the debugger is told of it.
  std::shared_ptr<TDebugBreak> BeginBreak(
      IQOBEngineDebug& AEngine, BREAKREASON AReason, const std::vector<TDebugFrame>& AOwnFrames,
      const std::function<void(const std::shared_ptr<TDebugBreak>&)>& AOnBegun);
  void EndBreak(const std::shared_ptr<TDebugBreak>& ABreak);
  // Whether a CauseBreak awaits its stop (the next stop is a halt).
  bool TakeHalt() noexcept;
  std::shared_ptr<TDebugBreak> CurrentBreak() const;

 private:
  ~TDebugApplication() override;
  void JoinBreakThread();
  std::vector<TDebugFrame> MergedFrames(TDebugBreak& ABreak,
                                        const std::vector<TDebugFrame>& AOwnFrames);

  mutable std::mutex FLock;
  std::condition_variable FGate;
  WideString FName;
  IApplicationDebugger* FDebugger = nullptr;
  int FCallsOut = 0;  // calls into FDebugger in progress outside the break thread
  std::vector<std::pair<IQOBEngineDebug*, ComPtr<IDebugDocumentText>>> FEngines;
  std::shared_ptr<TDebugBreak> FBreak;
  uint64_t FNextBreakId = 1;
  bool FHalt = false;
  std::mutex FThreadLock;
  std::thread FBreakThread;
};

class TProcessDebugManager {
 public:
  // The process's manager, created on first use.
  static TProcessDebugManager& Instance();
  ComPtr<TDebugApplication> CreateApplication();

 private:
  TProcessDebugManager() = default;
};

// One engine entry of the calling thread, for an engine debugging in AApp
// (nothing happens without one): parse, start and every call into the engine.
class TDebugEntryScope {
 public:
  TDebugEntryScope(TDebugApplication* AApp, IQOBEngineDebug* AEngine);
  ~TDebugEntryScope();
  TDebugEntryScope(const TDebugEntryScope&) = delete;
  TDebugEntryScope& operator=(const TDebugEntryScope&) = delete;

 private:
  TDebugApplication* FApp;
};

}  // namespace qob
