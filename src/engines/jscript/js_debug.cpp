/*
 * Bridges the JScript engine's Duktape heap to the debug application through an in-process byte
 * transport. Send queues request bytes in FInbound along with a reply handler. Write parses what
 * the heap writes back: status notifications update the pause state, and each reply goes to the
 * oldest handler. When the heap pauses, its thread sits in Read. There it asks for the call stack,
 * opens a break with the application, serves that break one item at a time, then resumes the heap.
 * Transport state is guarded by FLock; step, halt and poll requests from other threads travel
 * through atomics.
 */
#include "engines/jscript/js_debug.h"

#include "activescript/debug_document.h"
#include "duktape.h"
#include "engines/jscript/js_engine_state.h"
#include "engines/jscript/js_text.h"

// Appended to Duktape's source by the build (duk_code_lines.inc).
void qob_duk_code_lines(duk_context* ctx, duk_idx_t idx, void (*cb)(void* udata, duk_uint32_t line),
                        void* udata);
void qob_duk_debugger_poll_now(duk_context* ctx);
duk_size_t qob_duk_max_breakpoints();

namespace qob::jscript {

namespace {

// Only call-stack entries whose file name starts with this prefix count as script frames. Others
// are skipped, but they still take up a level number.
constexpr const char* kChunkPrefix = "script:";
constexpr const char* kGlobalCode = "Global code";
// What the heap calls program code.
constexpr const char* kProgramName = "global";

// An empty name or the heap's program name gives "Global code"; any other name is converted from
// CESU-8 as it stands.
WideString Describe(const std::string& AName) {
  return FromCesu8(AName.empty() || AName == kProgramName ? kGlobalCode : AName);
}
// The global stash key under which Attach stores this object's pointer, so that the plain C
// function DebugWrite can find its way back to it.
constexpr const char* kDebugSelfKey =
    "\xFF"
    "qobDebug";

// Each transport callback receives as udata the `this` that Attach passes to duk_debugger_attach,
// and forwards to the member of the same role.
duk_size_t ReadCb(void* AUdata, char* ABuffer, duk_size_t ALength) {
  return static_cast<TJSDebug*>(AUdata)->Read(ABuffer, ALength);
}
duk_size_t WriteCb(void* AUdata, const char* AData, duk_size_t ALength) {
  return static_cast<TJSDebug*>(AUdata)->Write(AData, ALength);
}
duk_size_t PeekCb(void* AUdata) {
  return static_cast<TJSDebug*>(AUdata)->Peek();
}
void DetachedCb(duk_context*, void* AUdata) {
  static_cast<TJSDebug*>(AUdata)->Detached();
}

// Debug.write and Debug.writeln: the text goes to the debugger's output.
duk_ret_t DebugWrite(duk_context* ACtx) {
  // Reads the owner back from the stash, then pops both the stash and the pointer, leaving only
  // the arguments on the stack.
  duk_push_global_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kDebugSelfKey);
  auto* self = static_cast<TJSDebug*>(duk_get_pointer(ACtx, -1));
  duk_pop_2(ACtx);
  std::string text;
  const duk_idx_t count = duk_get_top(ACtx);
  // Every argument is converted and appended without a separator: Debug.write("a", 1) gives "a1".
  for (duk_idx_t i = 0; i < count; ++i) text += duk_safe_to_string(ACtx, i);
  // The writeln function carries magic 1 and gets a newline; write carries the default magic 0.
  if (duk_get_current_magic(ACtx)) text += "\n";
  // If the stash held no pointer, the text is dropped.
  if (self) self->Application()->DebugOutput(FromCesu8(text));
  return 0;
}

}  // namespace

TJSDebug::TJSDebug(TJSEngineState& AState, ComPtr<TDebugApplication> AApp)
    : FState(AState), FApp(std::move(AApp)) {}

TJSDebug::~TJSDebug() {
  Detach();
}

// FAttached is set before the debugger attaches, because Read returns 0 whenever it is false.
void TJSDebug::Attach(duk_context* ACtx) {
  FCtx = ACtx;
  {
    std::lock_guard guard(FLock);
    FAttached = true;
  }
  duk_debugger_attach(ACtx, ReadCb, WriteCb, PeekCb, nullptr, nullptr, nullptr, DetachedCb, this);
  // The heap starts paused; the scripts run until a breakpoint or a request stops them.
  {
    std::lock_guard guard(FLock);
    // Send needs FLock. This queued resume is the first thing the heap reads.
    Send(TDukRequest(dcResume), nullptr);
  }
  // Makes the heap read the queued resume now instead of waiting for its next check.
  duk_debugger_cooperate(ACtx);
  duk_push_global_stash(ACtx);
  duk_push_pointer(ACtx, this);
  duk_put_prop_string(ACtx, -2, kDebugSelfKey);
  duk_pop(ACtx);
  // Stack: global, new object, function. Each put stores into the object just below and pops the
  // value, and the last put stores the object as global "Debug".
  duk_push_global_object(ACtx);
  duk_push_object(ACtx);
  duk_push_c_function(ACtx, DebugWrite, DUK_VARARGS);
  duk_put_prop_string(ACtx, -2, "write");
  duk_push_c_function(ACtx, DebugWrite, DUK_VARARGS);
  duk_set_magic(ACtx, -1, 1);
  duk_put_prop_string(ACtx, -2, "writeln");
  duk_put_prop_string(ACtx, -2, "Debug");
  duk_pop(ACtx);
}

// The engine leaves the application before the lock is taken. The break is then aborted, and the
// notify wakes Read and any Exchange waiting for a reply so they can see the new state.
void TJSDebug::Detach() {
  FApp->RemoveEngine(this);
  std::lock_guard guard(FLock);
  if (FBreak) FBreak->Resume(BREAKRESUMEACTION_ABORT);
  FEvent.notify_all();
}

void TJSDebug::AddCodeLines(duk_context* ACtx, const std::string& AFile, int32_t AStartingLine) {
  struct TCollect {
    TJSDebug* Self;
    int32_t Start;
  } collect{this, AStartingLine};
  {
    std::lock_guard guard(FLock);
    if (FFile.empty()) {
      FFile = AFile;
      FFileStartLine = AStartingLine;
    }
    // Statements run later count their lines in their own text.
    if (AFile != FFile) return;
  }
  qob_duk_code_lines(
      ACtx, -1,
      [](void* AUdata, duk_uint32_t ALine) {
        auto* c = static_cast<TCollect*>(AUdata);
        // Line 0: code the compiler made without a place (the implicit return).
        if (ALine == 0) return;
        std::lock_guard guard(c->Self->FLock);
        c->Self->FCodeLines.insert(c->Start + static_cast<int32_t>(ALine) - 1);
      },
      &collect);
}

// ---------------------------------------------------------------- transport

void TJSDebug::Send(const TDukRequest& ARequest, THandler AHandler) {
  // Caller holds FLock. Replies arrive in request order, so FHandlers, which may hold a null
  // handler, lines up with the requests in flight.
  FInbound += ARequest.Bytes();
  FHandlers.push_back(std::move(AHandler));
  FEvent.notify_all();
}

size_t TJSDebug::Peek() {
  std::lock_guard guard(FLock);
  return FInbound.size();
}

// Always accepts all ALength bytes. Partial messages stay in FReader until the rest arrives.
size_t TJSDebug::Write(const char* AData, size_t ALength) {
  std::lock_guard guard(FLock);
  FReader.Append(AData, ALength);
  while (std::optional<TDukMessage> message = FReader.Next()) {
    if (message->Marker == dmNotify) {
      const int64_t command = message->Values.empty() ? -1 : message->Values[0].Int;
      // Value 1 is the paused state, and value 4 is the heap's 1-based line, stored 0-based. Any
      // status ends FResuming.
      if (command == dcStatus && message->Values.size() >= 5) {
        FPaused = message->Values[1].Int == 1;
        FResuming = false;
        if (FPaused) FPausedLine = static_cast<int32_t>(message->Values[4].Int) - 1;
      } else if (command == dcDetaching) {
        FAttached = false;
      }
    } else if (!FHandlers.empty()) {
      if (message->Marker == dmReply) Pin(*message);
      THandler handler = std::move(FHandlers.front());
      FHandlers.pop_front();
      if (handler) handler(*message);
    }
  }
  FEvent.notify_all();
  return ALength;
}

// Pending handlers are dropped without being called; waiters see FAttached false and give up.
void TJSDebug::Detached() {
  std::lock_guard guard(FLock);
  FAttached = false;
  FHandlers.clear();
  FEvent.notify_all();
}

// The heap's thread lives here while paused. Queued bytes always go out first, so requests sent
// from within this loop are read by the heap on this same thread.
size_t TJSDebug::Read(char* ABuffer, size_t ALength) {
  std::unique_lock lock(FLock);
  for (;;) {
    if (!FInbound.empty()) {
      const size_t count = std::min(ALength, FInbound.size());
      FInbound.copy(ABuffer, count);
      FInbound.erase(0, count);
      return count;
    }
    if (!FAttached) return 0;
    // After a resume has been sent, FPaused may still be stale until the next status arrives, so
    // the loop waits.
    if (!FPaused || FResuming) {
      FEvent.wait(lock);
      continue;
    }
    if (!FBreak) {
      if (!FStackReady) {
        // The call stack is requested only once per pause. Later passes wait until the reply's
        // handler sets FStackReady.
        if (!FStackAsked) {
          FStackAsked = true;
          Send(TDukRequest(dcGetCallStack), [this](const TDukMessage& AReply) {
            FPauseFrames.clear();
            int32_t raw = 0;
            // Values come in groups of four: file, function name, line, and one more the loop does
            // not read. raw counts every entry, so the first is -1 and the second -2, whether or
            // not it was kept.
            for (size_t i = 0; i + 3 < AReply.Values.size(); i += 4, ++raw) {
              const std::string& file = AReply.Values[i].Bytes;
              if (file.rfind(kChunkPrefix, 0) != 0) continue;
              FPauseFrames.push_back(FrameOf(file, AReply.Values[i + 1].Bytes,
                                             static_cast<int32_t>(AReply.Values[i + 2].Int) - 1,
                                             -(raw + 1), true));
            }
            FStackReady = true;
          });
        } else {
          FEvent.wait(lock);
        }
        continue;
      }
      StartBreak(lock);
      continue;
    }
    // The shared pointer keeps the break alive while it is served without the lock. Posted
    // requests it runs can then take FLock.
    std::shared_ptr<TDebugBreak> brk = FBreak;
    lock.unlock();
    BREAKRESUMEACTION action = BREAKRESUMEACTION_CONTINUE;
    const bool resumed = brk->ServeOne(action);
    lock.lock();
    // Not resumed yet: the loop returns to send any bytes the served item queued.
    if (!resumed) continue;
    FBreak.reset();
    lock.unlock();
    // The break is finished and the pins dropped while the heap is still paused on this thread.
    // Only then is the resume queued under the lock.
    FState.ClearBreakThread();
    FApp->EndBreak(brk);
    Unpin();
    lock.lock();
    ResumeHeap(action);
  }
}

// Clearing the stack flags makes the next pause fetch a fresh call stack.
void TJSDebug::StartBreak(std::unique_lock<std::mutex>& ALock) {
  std::vector<TDebugFrame> frames = std::move(FPauseFrames);
  FStackReady = false;
  FStackAsked = false;
  const bool stepping = FStepPending.exchange(false);
  if (stepping && FStepReturning.exchange(false)) {
    // Back from a call out of the engine, mid-statement: on to the next one.
    FPauseFrames.clear();
    FStepPending.store(true);
    ResumeHeap(BREAKRESUMEACTION_STEP_OVER);
    return;
  }
  // The halt flag is consumed even while stepping. A pause that is neither a step, a halt nor a
  // breakpoint line is reported as a step.
  const bool halt = FHaltPending.exchange(false);
  BREAKREASON reason = BREAKREASON_STEP;
  if (!stepping && halt) {
    reason = BREAKREASON_DEBUGGER_HALT;
  } else if (!stepping &&
             std::find(FBreakLines.begin(), FBreakLines.end(), FPausedLine) != FBreakLines.end()) {
    reason = BREAKREASON_BREAKPOINT;
  }
  // The lock is released around the application calls, because BeginBreak's callback takes FLock.
  ALock.unlock();
  AddDynamicDocuments(frames);
  if (reason == BREAKREASON_DEBUGGER_HALT) FApp->TakeHalt();
  FState.SetBreakThread(std::this_thread::get_id());
  std::shared_ptr<TDebugBreak> brk =
      FApp->BeginBreak(*this, reason, frames, [&](const std::shared_ptr<TDebugBreak>& ABreak) {
        std::lock_guard guard(FLock);
        FBreak = ABreak;
        // An engine closing meanwhile has been missed: the break ends at once.
        if (!FAttached || FState.Aborting()) ABreak->Resume(BREAKRESUMEACTION_ABORT);
      });
  ALock.lock();
  // When no break was opened, the heap is resumed at once.
  if (!brk) {
    FState.ClearBreakThread();
    ResumeHeap(BREAKRESUMEACTION_CONTINUE);
  }
}

// Caller holds FLock. Abort sends a plain resume after marking the state, and FResuming keeps Read
// waiting until the heap reports its new status.
void TJSDebug::ResumeHeap(BREAKRESUMEACTION AAction) {
  TDukCommand command = dcResume;
  switch (AAction) {
    case BREAKRESUMEACTION_STEP_INTO:
      command = dcStepInto;
      break;
    case BREAKRESUMEACTION_STEP_OVER:
      command = dcStepOver;
      break;
    case BREAKRESUMEACTION_STEP_OUT:
      command = dcStepOut;
      break;
    case BREAKRESUMEACTION_ABORT:
      // The heap's interrupt check stops the script from here on.
      FState.Abort();
      break;
    default:
      break;
  }
  FResuming = true;
  Send(TDukRequest(command), nullptr);
}

TDebugFrame TJSDebug::FrameOf(const std::string& AFile, const std::string& AName, int32_t ALine,
                              int32_t AHandle, bool AInspectable) {
  const WideString description = Describe(AName);
  TDebugFrame frame;
  frame.Engine = this;
  frame.Line = ALine;
  frame.ShortDescription = description;
  frame.LongDescription = LongFrameDescription(description, LanguageName());
  frame.Handle = AHandle;
  frame.Inspectable = AInspectable;
  // Code evaluated at run time (not the module's chunk) counts lines in its own text.
  std::lock_guard guard(FDynamicLock);
  // Until a module file has been noted, every frame counts as the module's. A dynamic frame with
  // no noted text gets no document.
  if (FModuleFile.empty() || AFile == FModuleFile) return frame;
  frame.InDynamicCode = true;
  const auto it = FDynamicTexts.find(AFile);
  // The document's host is added without the heap's lock (AddDynamicDocuments).
  if (it != FDynamicTexts.end())
    frame.Document = ComPtr<IDebugDocumentText>(
        new TDebugDocument(WideString(u"Dynamic code"), it->second, nullptr, true));
  return frame;
}

// Rebuilds each dynamic frame's document with the host of this engine's own document, keeping the
// text FrameOf found (empty if none). Frames of other engines are left alone.
void TJSDebug::AddDynamicDocuments(std::vector<TDebugFrame>& AFrames) {
  const ComPtr<IDebugDocumentText> document = FApp->DocumentOf(this);
  const TDebugDocument* own = document ? TDebugDocument::Of(document.get()) : nullptr;
  for (TDebugFrame& frame : AFrames) {
    if (!frame.InDynamicCode || frame.Engine != this) continue;
    WideString text;
    if (frame.Document) frame.Document->GetText(0, UINT32_MAX, &text);
    frame.Document = ComPtr<IDebugDocumentText>(
        new TDebugDocument(WideString(u"Dynamic code"), text, own ? own->Host() : nullptr, true));
  }
}

void TJSDebug::NoteText(const std::string& AFile, const WideString& AText) {
  std::lock_guard guard(FDynamicLock);
  // Texts of later files are stored, and a second text under the same name replaces the first.
  if (FModuleFile.empty()) FModuleFile = AFile;
  if (AFile != FModuleFile) FDynamicTexts[AFile] = AText;
}

void TJSDebug::ForEachScriptEntry(
    duk_context* ACtx,
    const std::function<void(int32_t ALevel, int32_t ALine, const std::string& AName,
                             const std::string& AFile)>& AProc) {
  // Walks levels -1, -2 and so on until the heap returns undefined past the outermost entry.
  // Non-script entries still use up a level.
  for (duk_int_t level = -1;; --level) {
    duk_inspect_callstack_entry(ACtx, level);
    if (duk_is_undefined(ACtx, -1)) {
      duk_pop(ACtx);
      return;
    }
    duk_get_prop_string(ACtx, -1, "function");
    duk_get_prop_string(ACtx, -1, "fileName");
    const char* fileName = duk_get_string(ACtx, -1);
    const std::string file = fileName ? fileName : "";
    const bool script = file.rfind(kChunkPrefix, 0) == 0;
    // Pops fileName; the next pop_2 removes name and function, and the last removes lineNumber and
    // the entry, leaving the stack as it was.
    duk_pop(ACtx);
    duk_get_prop_string(ACtx, -1, "name");
    const char* name = duk_get_string(ACtx, -1);
    const std::string text = name ? name : "";
    duk_pop_2(ACtx);
    duk_get_prop_string(ACtx, -1, "lineNumber");
    const auto line = static_cast<int32_t>(duk_get_int(ACtx, -1)) - 1;
    duk_pop_2(ACtx);
    if (script) AProc(level, line, text, file);
  }
}

int32_t TJSDebug::StackDepth() {
  if (!FCtx || FState.Closed()) return 0;
  int32_t depth = 0;
  ForEachScriptEntry(FCtx,
                     [&](int32_t, int32_t, const std::string&, const std::string&) { ++depth; });
  return depth;
}

void TJSDebug::CaptureFrames(TDebugBreak& ABreak, int32_t ABase, int32_t ATop,
                             std::vector<TDebugFrame>& AFrames) {
  if (!FCtx || FState.Closed()) return;
  struct TEntry {
    int32_t Level, Line;
    std::string Name, File;
  };
  std::vector<TEntry> own;
  ForEachScriptEntry(
      FCtx, [&](int32_t ALevel, int32_t ALine, const std::string& AName, const std::string& AFile) {
        own.push_back({ALevel, ALine, AName, AFile});
      });
  const auto inCall = std::make_shared<const TInCallFrame>(TInCallFrame{ABreak.BreakId()});
  const auto count = static_cast<int32_t>(own.size());
  std::vector<TDebugFrame> frames;
  for (int32_t k = 0; k < count; ++k) {
    // Depth counts from the outermost frame. With 3 entries, a base of 1 and a top of 3, the two
    // innermost are kept and the outermost is skipped.
    const int32_t depth = count - k;
    if (depth <= ABase || depth > ATop) continue;
    const TEntry& entry = own[static_cast<size_t>(k)];
    // The heap waits in a call out on the stopped thread, where it is inspected.
    frames.push_back(FrameOf(entry.File, entry.Name, entry.Line, entry.Level, true));
    frames.back().Native = inCall;
  }
  AddDynamicDocuments(frames);
  AFrames.insert(AFrames.end(), frames.begin(), frames.end());
}

void TJSDebug::BreakAtNextStatement(bool AReturning) {
  if (!FCtx) return;
  // The flags are stored before the pause so that StartBreak finds them when the heap stops.
  FStepReturning.store(AReturning);
  FStepPending.store(true);
  duk_debugger_pause(FCtx);
}

void TJSDebug::CancelStep() {
  FStepPending.store(false);
  if (!FCtx) return;
  // A step that ran out of the engine has left the heap paused; it goes on.
  {
    std::lock_guard guard(FLock);
    // No resume while detached or while a break is already serving the pause.
    if (!FAttached || FBreak) return;
    Send(TDukRequest(dcResume), nullptr);
  }
  duk_debugger_cooperate(FCtx);
}

void TJSDebug::PollIfAsked() {
  // The exchange clears the flag, so each request triggers one poll.
  if (FCtx && FPollAsked.exchange(false)) qob_duk_debugger_poll_now(FCtx);
}

void TJSDebug::Cooperate() {
  if (FCtx && Peek() > 0) duk_debugger_cooperate(FCtx);
}

void TJSDebug::OtherBreakEnded() {
  FStepPending.store(false);
  FStepReturning.store(false);
  Unpin();
}

// The halt flag is set regardless, so a pause already under way is still reported as a halt. A
// pause is sent only if the heap is running.
void TJSDebug::CauseBreak() {
  FHaltPending.store(true);
  std::lock_guard guard(FLock);
  if (FAttached && !FPaused) {
    Send(TDukRequest(dcPause), nullptr);
    FPollAsked.store(true);
  }
}

bool TJSDebug::StatementStartsOn(int32_t ALine) {
  std::lock_guard guard(FLock);
  return FAttached && FCodeLines.contains(ALine);
}

bool TJSDebug::SetLineBreakpoint(int32_t ALine, bool AEnabled) {
  std::unique_lock lock(FLock);
  // Only lines AddCodeLines recorded can take a breakpoint. Setting an already enabled line, or
  // clearing an absent one, sends nothing and still returns true.
  if (!FCodeLines.contains(ALine) || !FAttached) return false;
  auto it = std::find(FBreakLines.begin(), FBreakLines.end(), ALine);
  // Placed while the heap waits for its start (or stops in a break): the
  // requests are read before its next instruction.
  if (AEnabled && it == FBreakLines.end()) {
    // The heap's table is full: the line gets no breakpoint.
    if (FBreakLines.size() >= qob_duk_max_breakpoints()) return false;
    FBreakLines.push_back(ALine);
    Send(TDukRequest(dcAddBreak).String(FFile).Int(ALine - FFileStartLine + 1), nullptr);
  } else if (!AEnabled && it != FBreakLines.end()) {
    // The heap removes a breakpoint by its index, and FBreakLines keeps the heap's order, so the
    // index here is the heap's.
    Send(TDukRequest(dcDelBreak).Int(it - FBreakLines.begin()), nullptr);
    FBreakLines.erase(it);
  }
  // A script running on another thread reads the change at its next interrupt.
  FPollAsked.store(true);
  return true;
}

}  // namespace qob::jscript
