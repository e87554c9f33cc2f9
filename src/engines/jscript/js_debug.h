// TJSDebug: the "JScript" engine's debugging side. Duktape's debugger is
// attached with an in-process transport: requests are bytes this object
// queues for the heap, replies and notifications are bytes the heap writes
// to it. While the heap is paused its thread waits in the transport's read
// and serves the debug application's break (conditions, frames, locals,
// evaluation) until it is resumed. While the thread is stopped in another
// engine, the heap waits in a call out to the host and its frames are
// inspected in place on that thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "activescript/process_debug_manager.h"
#include "engines/jscript/js_debug_protocol.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace qob::jscript {

class TJSEngineState;

class TJSDebug final : public IQOBEngineDebug {
 public:
  TJSDebug(TJSEngineState& AState, ComPtr<TDebugApplication> AApp);
  ~TJSDebug();

  TDebugApplication* Application() const noexcept { return FApp.get(); }
  // With the heap lock held: attaches Duktape's debugger and installs Debug.write.
  void Attach(duk_context* ACtx);
  // Before the heap closes: a break ends with abort, waiting requests fail.
  void Detach();
  // With the heap lock held: the lines the compiled function on the top has code on.
  void AddCodeLines(duk_context* ACtx, const std::string& AFile, int32_t AStartingLine);
  // With the heap lock held and no script running: the heap reads the
  // requests queued meanwhile (breakpoints placed before a start).
  void Cooperate();
  // From the heap's interrupt check: a request queued by another thread
  // while scripts run is read at once.
  void PollIfAsked();

  // With the heap lock held: the text of a chunk the heap compiles, so that
  // frames of text evaluated at run time can show it.
  void NoteText(const std::string& AFile, const WideString& AText);

  WideString LanguageName() override { return WideString(u"JScript"); }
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

  // The transport.
  size_t Read(char* ABuffer, size_t ALength);
  size_t Write(const char* AData, size_t ALength);
  size_t Peek();
  void Detached();

 private:
  using THandler = std::function<void(const TDukMessage&)>;
  // What a frame listed while the heap waits in a call out during another
  // engine's break carries: it is inspected in place on the stopped thread.
  struct TInCallFrame {
    uint64_t BreakId;
  };
  // Queues a request (under FLock).
  void Send(const TDukRequest& ARequest, THandler AHandler);
  // From another thread during the break: sends on the stopped thread and
  // waits for the reply; false when the break ends or the heap detaches first.
  bool Exchange(const std::shared_ptr<TDebugBreak>& ABreak, const TDukRequest& ARequest,
                TDukMessage& AReply);
  // On the heap's thread while it waits in a call out: the request served
  // in place; false when the heap cannot serve it now.
  bool ExchangeInCall(const TDukRequest& ARequest, TDukMessage& AReply);
  // A request about ABreak's frames: to the paused heap, or in place on the
  // stopped thread when the heap waits in a call out (AInCall).
  bool Ask(const std::shared_ptr<TDebugBreak>& ABreak, bool AInCall, const TDukRequest& ARequest,
           TDukMessage& AReply);
  // On the heap's thread: objects a reply names stay alive until the break
  // ends, so that an evaluation dropping the last reference to one cannot
  // leave a listed variable naming freed memory.
  void Pin(const TDukMessage& AReply);
  void Unpin();
  void EvalReplied(const std::shared_ptr<TDebugBreak>& ABreak, bool AInCall,
                   const std::string& AExpr, const TEvalDone& ADone, const TDukMessage& AReply);
  void StartBreak(std::unique_lock<std::mutex>& ALock);
  void ResumeHeap(BREAKRESUMEACTION AAction);
  ComPtr<IDebugProperty> PropertyOf(const std::string& AName, const TDukValue& AValue,
                                    const std::shared_ptr<TDebugBreak>& ABreak, bool AInCall);
  std::vector<ComPtr<IDebugProperty>> ObjectMembers(const std::string& APointer,
                                                    const std::shared_ptr<TDebugBreak>& ABreak,
                                                    bool AInCall);
  // Raises unless AFrame is one of the heap's frames of ABreak: of its own
  // current break, or of another engine's break while the heap waits in a
  // call out. Answers the latter.
  bool CheckBreak(const std::shared_ptr<TDebugBreak>& ABreak, const TDebugFrame& AFrame);
  TDebugFrame FrameOf(const std::string& AFile, const std::string& AName, int32_t ALine,
                      int32_t AHandle, bool AInspectable);
  // Without the heap lock: frames of evaluated text get their document's host.
  void AddDynamicDocuments(std::vector<TDebugFrame>& AFrames);
  // The heap's activations of script code, innermost first, with their
  // levels in the heap's call stack.
  void ForEachScriptEntry(
      duk_context* ACtx,
      const std::function<void(int32_t ALevel, int32_t ALine, const std::string& AName,
                               const std::string& AFile)>& AProc);

  TJSEngineState& FState;
  ComPtr<TDebugApplication> FApp;
  duk_context* FCtx = nullptr;
  std::mutex FLock;  // everything below
  std::condition_variable FEvent;
  std::string FInbound;  // bytes for the heap
  TDukReader FReader;
  std::deque<THandler> FHandlers;  // of the requests in flight, in order
  bool FAttached = false;
  bool FPaused = false;
  bool FResuming = false;
  bool FStackAsked = false;
  bool FStackReady = false;
  int32_t FPausedLine = -1;
  std::vector<TDebugFrame> FPauseFrames;
  std::shared_ptr<TDebugBreak> FBreak;
  std::string FFile;  // the chunk breakpoints go in
  int32_t FFileStartLine = 0;
  std::set<int32_t> FCodeLines;      // 0-based
  std::vector<int32_t> FBreakLines;  // 0-based, in the heap's order
  std::atomic<bool> FStepPending{false};
  std::atomic<bool> FStepReturning{false};
  std::atomic<bool> FHaltPending{false};
  std::atomic<bool> FPollAsked{false};
  std::mutex FDynamicLock;  // the fields below
  std::string FModuleFile;  // the first chunk: the module's code
  std::map<std::string, WideString> FDynamicTexts;
};

}  // namespace qob::jscript
