/*
 * Coordinates breaks in script engines across threads. Each thread records, in thread-local state,
 * the engines it has entered through TDebugEntryScope and any step that has not stopped yet.
 * BeginBreak lets one break per application be current, merges the frames of all engines on the
 * thread's stack, and calls the debugger on a separate break thread. Other threads reach the
 * break's own thread through Post and Run, which queue tasks that Serve runs there until Resume.
 * EndBreak finishes the break, tells the debugger, arms any step and frees the application for the
 * next break.
 */
#include "activescript/process_debug_manager.h"

#include <algorithm>

#include "activescript/debug_stack_frame.h"
#include "rtl/threads.h"

namespace qob {

namespace {

// One entry of the calling thread into an engine.
struct TEngineEntry {
  TDebugApplication* App;
  IQOBEngineDebug* Engine;
  int32_t BaseDepth;      // the engine's depth when entered
  int32_t TopDepth = -1;  // its depth when the next entry was made
};

// A step of this thread that has not stopped yet: the entry it was asked in.
struct TPendingStep {
  TDebugApplication* App = nullptr;
  // The index in tEntries of the entry the step belongs to; it moves outward as entries are left.
  size_t EntryIndex = 0;
  bool Into = false;  // the next engine entered stops as well
};

// This thread's entries into engines, outermost first.
thread_local std::vector<TEngineEntry> tEntries;
thread_local TPendingStep tStep;
// Nesting count of debugger tasks running on this thread; while it is above zero no break begins.
thread_local int tEvaluating = 0;
// Calls of this thread into an application debugger that are in progress.
thread_local int tCallsOutHere = 0;

struct TEvaluatingScope {
  TEvaluatingScope() noexcept { ++tEvaluating; }
  ~TEvaluatingScope() { --tEvaluating; }
};

// Exceptions are swallowed so that a failing task neither stops Serve nor escapes Post.
void RunTask(const std::function<void()>& AWork) noexcept {
  TEvaluatingScope scope;
  try {
    AWork();
  } catch (...) {
    // A task reports its own failures through what it captured.
  }
}

}  // namespace

// ------------------------------------------------------------------ breaks

TDebugBreak::TDebugBreak(TDebugApplication& AApp, IQOBEngineDebug& AEngine, uint64_t AId)
    : FApp(AApp), FEngine(AEngine), FId(AId), FThreadId(CurrentThreadId()) {}

// Frames are copied under the lock and wrapped outside it; each frame object shares ownership of
// the break, so the break stays alive while frames are held. After the break has ended this fails
// with E_ABORT.
HRESULT TDebugBreak::EnumStackFrames(IEnumDebugStackFrames** AFrames) {
  if (!AFrames) return E_POINTER;
  std::vector<TDebugFrame> frames;
  {
    std::lock_guard guard(FLock);
    if (FEnded) return E_ABORT;
    frames = FFrames;
  }
  std::vector<DebugStackFrameDescriptor> items;
  for (TDebugFrame& frame : frames) {
    DebugStackFrameDescriptor item;
    item.Frame =
        ComPtr<IDebugStackFrame>(new TDebugStackFrame(shared_from_this(), std::move(frame)));
    items.push_back(std::move(item));
  }
  *AFrames = ComPtr<IEnumDebugStackFrames>(new TEnumDebugStackFrames(std::move(items))).Detach();
  return S_OK;
}

bool TDebugBreak::EvaluatingForDebugger() noexcept {
  return tEvaluating > 0;
}

// Queued tasks are served before a resume is honoured: only when the queue is empty does a resume
// return true with its action. The lock is released while the task runs, so other threads can
// queue tasks or resume meanwhile.
bool TDebugBreak::ServeOne(BREAKRESUMEACTION& AAction) {
  std::unique_lock lock(FLock);
  FEvent.wait(lock, [&] { return !FTasks.empty() || FResumed; });
  if (FTasks.empty()) {
    AAction = FAction;
    return true;
  }
  std::shared_ptr<TTask> task = FTasks.front();
  FTasks.erase(FTasks.begin());
  lock.unlock();
  RunTask(task->Work);
  lock.lock();
  // Done is set under the lock and waiters are woken, which is how Run learns that its task has
  // finished.
  task->Done = true;
  FEvent.notify_all();
  return false;
}

BREAKRESUMEACTION TDebugBreak::Serve() {
  BREAKRESUMEACTION action = BREAKRESUMEACTION_CONTINUE;
  while (!ServeOne(action)) {
  }
  return action;
}

void TDebugBreak::Post(std::function<void()> ATask) {
  // On the break's own thread the task runs at once, since queuing it would wait on the very
  // thread that serves the queue.
  if (CurrentThreadId() == FThreadId) {
    if (Ended()) throw EDebugBreakEnded();
    RunTask(ATask);
    return;
  }
  std::lock_guard guard(FLock);
  // After a resume no task is accepted, because Serve may already have returned.
  if (FEnded || FResumed) throw EDebugBreakEnded();
  auto task = std::make_shared<TTask>();
  task->Work = std::move(ATask);
  FTasks.push_back(std::move(task));
  FEvent.notify_all();
}

void TDebugBreak::Run(const std::function<void()>& ATask) {
  if (CurrentThreadId() == FThreadId) {
    {
      std::lock_guard guard(FLock);
      if (FEnded) throw EDebugBreakEnded();
    }
    TEvaluatingScope scope;
    ATask();
    return;
  }
  std::unique_lock lock(FLock);
  if (FEnded || FResumed) throw EDebugBreakEnded();
  auto task = std::make_shared<TTask>();
  std::exception_ptr failure;
  // The wrapper keeps any exception so that Run can rethrow it on the calling thread instead of
  // RunTask swallowing it.
  task->Work = [&ATask, &failure] {
    try {
      ATask();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  FTasks.push_back(task);
  FEvent.notify_all();
  // A task queued before a resume is still served, so this waits for it unless the break ends
  // first.
  FEvent.wait(lock, [&] { return task->Done || FEnded; });
  if (!task->Done) {
    // Never served: the stopped thread is gone; it must not run later.
    std::erase(FTasks, task);
    throw EDebugBreakEnded();
  }
  // The task's own exception reaches the caller of Run.
  if (failure) std::rethrow_exception(failure);
}

void TDebugBreak::Resume(BREAKRESUMEACTION AAction) {
  std::lock_guard guard(FLock);
  // Only the first resume counts; later ones, and any after Finish, are ignored.
  if (FEnded || FResumed) return;
  FResumed = true;
  FAction = AAction;
  FEvent.notify_all();
}

bool TDebugBreak::Ended() const {
  std::lock_guard guard(FLock);
  return FEnded;
}

void TDebugBreak::Finish() {
  std::vector<std::shared_ptr<TTask>> dropped;
  {
    std::lock_guard guard(FLock);
    // Marking the break both ended and resumed stops Serve and makes waiting Run calls throw
    // EDebugBreakEnded.
    FEnded = true;
    FResumed = true;
    dropped.swap(FTasks);
    FEvent.notify_all();
  }
  // Unrun tasks go outside the lock: what they hold may complete a waiter.
  dropped.clear();
}

// ------------------------------------------------------------ application

TDebugApplication::~TDebugApplication() {
  DisconnectDebugger();
}

void TDebugApplication::SetName(const WideString& AName) {
  std::lock_guard guard(FLock);
  FName = AName;
}

WideString TDebugApplication::Name() const {
  std::lock_guard guard(FLock);
  return FName;
}

void TDebugApplication::ConnectDebugger(IApplicationDebugger* ADebugger) {
  std::lock_guard guard(FLock);
  FDebugger = ADebugger;
}

// Clears the debugger so that no new break begins, aborts the current break, joins the break
// thread, and then waits for calls into the debugger made on other threads. Comparing with
// tCallsOutHere lets a thread that disconnects from inside a debugger call skip waiting for
// itself: FCallsOut 1 with tCallsOutHere 1 returns at once.
void TDebugApplication::DisconnectDebugger() {
  std::shared_ptr<TDebugBreak> current;
  {
    std::lock_guard guard(FLock);
    FDebugger = nullptr;
    current = FBreak;
    // Wakes BeginBreak calls that are waiting, so they see that there is no debugger and return.
    FGate.notify_all();
  }
  if (current) current->Resume(BREAKRESUMEACTION_ABORT);
  JoinBreakThread();
  // Calls already made on other threads finish before the debugger may go.
  std::unique_lock lock(FLock);
  FGate.wait(lock, [&] { return FCallsOut <= tCallsOutHere; });
}

void TDebugApplication::JoinBreakThread() {
  std::thread thread;
  {
    std::lock_guard guard(FThreadLock);
    thread = std::move(FBreakThread);
  }
  // The break thread itself may end the debugger (from its break handler).
  JoinUnlessSelf(std::move(thread));
}

void TDebugApplication::CauseBreak() {
  // Under the lock, so that no engine leaves meanwhile; an engine's
  // CauseBreak only sets a request and never calls back.
  std::lock_guard guard(FLock);
  FHalt = true;
  for (const auto& [engine, document] : FEngines) engine->CauseBreak();
}

bool TDebugApplication::TakeHalt() noexcept {
  std::lock_guard guard(FLock);
  // Returns the pending halt and clears it, so one CauseBreak is taken once.
  return std::exchange(FHalt, false);
}

void TDebugApplication::ResumeFromBreakPoint(IRemoteDebugApplicationThread& AThread,
                                             BREAKRESUMEACTION AAction, ERRORRESUMEACTION) {
  // The break itself is the thread object handed to the debugger in onHandleBreakPoint, so the
  // cast recovers it; the error action is ignored.
  static_cast<TDebugBreak&>(AThread).Resume(AAction);
}

void TDebugApplication::DebugOutput(const WideString& AText) {
  IApplicationDebugger* debugger;
  {
    std::lock_guard guard(FLock);
    debugger = FDebugger;
    // The count is raised together with reading the debugger, so a disconnect cannot slip between
    // the read and the call.
    if (debugger) ++FCallsOut;
  }
  if (!debugger) return;
  ++tCallsOutHere;
  try {
    // Exceptions are swallowed so that the counts are always lowered afterwards.
    debugger->onDebugOutput(AText);
  } catch (...) {
  }
  --tCallsOutHere;
  std::lock_guard guard(FLock);
  --FCallsOut;
  FGate.notify_all();
}

void TDebugApplication::AddEngine(IQOBEngineDebug* AEngine, ComPtr<IDebugDocumentText> ADocument) {
  std::lock_guard guard(FLock);
  FEngines.emplace_back(AEngine, std::move(ADocument));
}

HRESULT TDebugApplication::SetEngineBreakpoint(IQOBEngineDebug* AEngine, int32_t ALine,
                                               bool AEnabled) {
  // Under the lock, so that the engine cannot leave meanwhile.
  std::lock_guard guard(FLock);
  for (const auto& [engine, document] : FEngines)
    if (engine == AEngine) return engine->SetLineBreakpoint(ALine, AEnabled) ? S_OK : E_FAIL;
  // An engine that is not registered gives E_UNEXPECTED.
  return E_UNEXPECTED;
}

void TDebugApplication::RemoveEngine(IQOBEngineDebug* AEngine) {
  std::shared_ptr<TDebugBreak> current;
  {
    std::lock_guard guard(FLock);
    std::erase_if(FEngines, [&](const auto& AItem) { return AItem.first == AEngine; });
    // Wakes BeginBreak calls waiting on this engine, which now find it unregistered.
    FGate.notify_all();
    current = FBreak;
  }
  if (!current) return;
  // The current break is aborted only if the leaving engine stopped it or has a frame in it;
  // otherwise the break goes on.
  bool involved = &current->Engine() == AEngine;
  {
    std::lock_guard guard(current->FLock);
    for (const TDebugFrame& frame : current->FFrames)
      involved = involved || frame.Engine == AEngine;
  }
  if (involved) current->Resume(BREAKRESUMEACTION_ABORT);
}

ComPtr<IDebugDocumentText> TDebugApplication::DocumentOf(const IQOBEngineDebug* AEngine) const {
  std::lock_guard guard(FLock);
  for (const auto& [engine, document] : FEngines)
    if (engine == AEngine) return document;
  return nullptr;
}

std::shared_ptr<TDebugBreak> TDebugApplication::CurrentBreak() const {
  std::lock_guard guard(FLock);
  return FBreak;
}

// Walks this thread's entries from innermost to outermost, listing frames innermost first. For the
// stopped engine, with ownCount 5 and an innermost entry of BaseDepth 2, d runs 5, 4, 3 and takes
// indices 0, 1, 2: its three frames made since that entry.
std::vector<TDebugFrame> TDebugApplication::MergedFrames(
    TDebugBreak& ABreak, const std::vector<TDebugFrame>& AOwnFrames) {
  IQOBEngineDebug& AEngine = ABreak.Engine();
  std::vector<TDebugFrame> frames;
  const auto ownCount = static_cast<int32_t>(AOwnFrames.size());
  bool ownListed = false;
  for (size_t i = tEntries.size(); i-- > 0;) {
    const TEngineEntry& entry = tEntries[i];
    const bool innermost = i + 1 == tEntries.size();
    if (entry.Engine == &AEngine) {
      // The stopped engine's own frames: depth d is index ownCount - d.
      const int32_t top = innermost ? ownCount : entry.TopDepth;
      for (int32_t d = std::min(top, ownCount); d > entry.BaseDepth && d > 0; --d)
        frames.push_back(AOwnFrames[static_cast<size_t>(ownCount - d)]);
      ownListed = true;
      continue;
    }
    // Another engine gives the frames between its depth on entry and its depth when the next entry
    // was made, or its current depth if it is innermost.
    const int32_t top = innermost ? entry.Engine->StackDepth() : entry.TopDepth;
    const size_t first = frames.size();
    entry.Engine->CaptureFrames(ABreak, entry.BaseDepth, top, frames);
    for (size_t k = first; k < frames.size(); ++k) {
      if (!frames[k].Document) frames[k].Document = entry.App->DocumentOf(entry.Engine);
      // An engine of another application is described, never inspected.
      if (entry.App != this) {
        frames[k].Engine = nullptr;
        frames[k].Inspectable = false;
        frames[k].Native.reset();
      }
    }
  }
  // If the stopped engine has no entry on this thread, all of its frames go first, as the
  // innermost.
  if (!ownListed) frames.insert(frames.begin(), AOwnFrames.begin(), AOwnFrames.end());
  const ComPtr<IDebugDocumentText> own = DocumentOf(&AEngine);
  for (TDebugFrame& frame : frames)
    if (!frame.Document && frame.Engine == &AEngine) frame.Document = own;
  return frames;
}

std::shared_ptr<TDebugBreak> TDebugApplication::BeginBreak(
    IQOBEngineDebug& AEngine, BREAKREASON AReason, const std::vector<TDebugFrame>& AOwnFrames,
    const std::function<void(const std::shared_ptr<TDebugBreak>&)>& AOnBegun) {
  // Code that runs for the debugger never starts a break of its own.
  if (TDebugBreak::EvaluatingForDebugger()) return nullptr;
  auto registered = [&] {
    return std::any_of(FEngines.begin(), FEngines.end(),
                       [&](const auto& AItem) { return AItem.first == &AEngine; });
  };
  std::shared_ptr<TDebugBreak> brk;
  IApplicationDebugger* debugger;
  {
    std::unique_lock lock(FLock);
    // The thread of the current break runs code for the debugger: no break in it.
    if (FBreak && FBreak->ThreadId() == CurrentThreadId()) return nullptr;
    // One break per application: a break from another thread waits here until the current one
    // ends, unless the debugger or the engine goes away meanwhile.
    FGate.wait(lock, [&] { return !FBreak || !FDebugger || !registered(); });
    if (!FDebugger || !registered()) return nullptr;
    debugger = FDebugger;
    brk = std::make_shared<TDebugBreak>(*this, AEngine, FNextBreakId++);
    FBreak = brk;
  }
  // A new break takes the place of any pending step.
  tStep = TPendingStep();
  try {
    std::vector<TDebugFrame> frames = MergedFrames(*brk, AOwnFrames);
    std::lock_guard guard(brk->FLock);
    brk->FFrames = std::move(frames);
  } catch (...) {
    // If merging fails the break is ended at once, and the debugger is never told of it.
    EndBreak(brk);
    return nullptr;
  }
  AOnBegun(brk);
  // Only one break thread is kept, so the previous one is joined first.
  JoinBreakThread();
  std::lock_guard guard(FThreadLock);
  // The debugger runs on its own thread, leaving the stopped thread free to serve tasks; the
  // lambda holds brk, so the break lives until the handler returns.
  FBreakThread = std::thread([this, brk, debugger, AReason] {
    try {
      debugger->onHandleBreakPoint(*brk, AReason);
    } catch (const std::exception& e) {
      // Nothing may keep the stopped thread waiting: it goes on.
      brk->Resume(BREAKRESUMEACTION_IGNORE);
      DebugOutput(WideString(u"Break processing failed: ") + WideString::FromUtf8(e.what()));
    } catch (...) {
      brk->Resume(BREAKRESUMEACTION_IGNORE);
    }
  });
  return brk;
}

// The resume action is read first, and FBreak is cleared only at the end, so the next break cannot
// begin before the debugger has been told this one ended.
void TDebugApplication::EndBreak(const std::shared_ptr<TDebugBreak>& ABreak) {
  BREAKRESUMEACTION action;
  {
    std::lock_guard guard(ABreak->FLock);
    action = ABreak->FAction;
  }
  ABreak->Finish();
  // Steps the thread took before belong to the break that just ended.
  for (const TEngineEntry& entry : tEntries)
    if (entry.App == this && entry.Engine != &ABreak->Engine()) entry.Engine->OtherBreakEnded();
  IApplicationDebugger* debugger;
  {
    std::lock_guard guard(FLock);
    debugger = FDebugger;
    if (debugger) ++FCallsOut;
  }
  if (debugger) {
    ++tCallsOutHere;
    try {
      debugger->onBreakEnded(*ABreak);
    } catch (...) {
    }
    --tCallsOutHere;
    std::lock_guard guard(FLock);
    --FCallsOut;
    FGate.notify_all();
  }
  // A step arms on the innermost entry: with three entries, STEP_OVER gives EntryIndex 2 and Into
  // false.
  if ((action == BREAKRESUMEACTION_STEP_INTO || action == BREAKRESUMEACTION_STEP_OVER ||
       action == BREAKRESUMEACTION_STEP_OUT) &&
      !tEntries.empty())
    tStep = TPendingStep{this, tEntries.size() - 1, action == BREAKRESUMEACTION_STEP_INTO};
  std::lock_guard guard(FLock);
  // A break that is no longer current leaves FBreak unchanged.
  if (FBreak == ABreak) FBreak.reset();
  FGate.notify_all();
}

// ---------------------------------------------------------------- manager

TProcessDebugManager& TProcessDebugManager::Instance() {
  // Created on first use; never destroyed, since engines may outlive statics.
  static TProcessDebugManager* manager = new TProcessDebugManager();
  return *manager;
}

ComPtr<TDebugApplication> TProcessDebugManager::CreateApplication() {
  // Each call makes a new application.
  return ComPtr<TDebugApplication>(new TDebugApplication());
}

// ---------------------------------------------------------- engine entries

TDebugEntryScope::TDebugEntryScope(TDebugApplication* AApp, IQOBEngineDebug* AEngine)
    : FApp(AEngine ? AApp : nullptr) {
  // Without an engine the scope does nothing, and its destructor sees FApp null as well.
  if (!FApp) return;
  // The previous innermost entry records its depth now, which bounds its frames in MergedFrames.
  if (!tEntries.empty()) tEntries.back().TopDepth = tEntries.back().Engine->StackDepth();
  tEntries.push_back(TEngineEntry{FApp, AEngine, AEngine->StackDepth()});
  // A step into arrives in whichever engine is entered next.
  if (tStep.App == FApp && tStep.Into) AEngine->BreakAtNextStatement(false);
}

TDebugEntryScope::~TDebugEntryScope() {
  if (!FApp) return;
  const size_t index = tEntries.size() - 1;
  IQOBEngineDebug* engine = tEntries.back().Engine;
  tEntries.pop_back();
  // Only a step that belongs to this entry is affected; a step of an outer entry is left as it is.
  if (tStep.App != FApp || tStep.EntryIndex < index) return;
  // The step leaves the engine without stopping: the caller stops next.
  engine->CancelStep();
  // Leaving entry 2 moves the step to entry 1 of the same application, whose engine stops at its
  // next statement; otherwise the step is dropped.
  if (index > 0 && tEntries[index - 1].App == FApp) {
    tEntries[index - 1].Engine->BreakAtNextStatement(true);
    tStep.EntryIndex = index - 1;
  } else {
    tStep = TPendingStep();
  }
}

}  // namespace qob
