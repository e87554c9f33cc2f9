/*
 * Bridges the script debugger and a debug application that engines report their breaks to. The
 * manager calls TAXAppDebugger, which forwards each break to HandleBreak. HandleBreak records the
 * stopped thread in FBreakThread under FLock, then hands a TBreakEvaluator to the debugger's
 * ProcessBreak. If the debugger enters the break, through BeginBreak, the thread stays stopped
 * until ResumeFromBreak takes it, or until BreakEnded sees it end and calls EndBreak. If not,
 * HandleBreak resumes it at once. Frames, variables and expressions are reached only through the
 * recorded break, and each access raises "not in break" once that break has ended.
 */
#include "debugger/ax_runner_debug.h"

#include <algorithm>

#include "activescript/debug_document.h"
#include "debugger/debugger_errors.h"
#include "debugger/script_debugger.h"
#include "host/ax_condition_converter.h"
#include "host/script_control.h"
#include "rtl/format.h"

namespace qob {

namespace {

// The name the constructor gives the debug application.
constexpr std::u16string_view kApplicationName = u"QOB Debug Application";
// Base used both for property values and for parsing expressions.
constexpr uint32_t kRadix = 10;

// Every failure to reach a stopped engine ends here, as the host's script-control error with the
// "not in break" text.
[[noreturn]] void RaiseNotInBreak() {
  throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
}

// The runner frame of this family: a frame of the break that listed it.
class TAXRunnerFrame final : public TObject {
  QOB_CLASS(TAXRunnerFrame, TObject)
 public:
  TAXRunnerFrame(DebugStackFrameDescriptor AData, std::shared_ptr<TDebugBreak> ABreak)
      : Data(std::move(AData)), Break(std::move(ABreak)) {}
  DebugStackFrameDescriptor Data;
  // Keeps the break record alive, so FrameOf can still ask whether it ended after the break itself
  // is over.
  std::shared_ptr<TDebugBreak> Break;
};

// A variable with members, as the debugger's variable tree holds it.
class TAXRunnerVar final : public ComObject<IUnknown, IID_IUnknown> {
 public:
  explicit TAXRunnerVar(ComPtr<IDebugProperty> AProperty) : Property(std::move(AProperty)) {}
  // The property whose members GetVarChildren enumerates later.
  ComPtr<IDebugProperty> Property;
};

// The frame of a runner frame of a break that still lasts.
IDebugStackFrame& FrameOf(TObject* ARunnerFrame) {
  // The frame must be one that GetStackFrames handed out; anything else, or null, is an invalid
  // argument.
  if (!ARunnerFrame || !ARunnerFrame->Is<TAXRunnerFrame>()) throw EInvalidArgument();
  const auto& frame = static_cast<const TAXRunnerFrame&>(*ARunnerFrame);
  if (frame.Break->Ended() || !frame.Data.Frame) RaiseNotInBreak();
  return *frame.Data.Frame;
}

// Bit i of the result is set when attribute bit kDbgPropFlagAttribFirst << i is set, for i below
// kDbgPropFlagAttribCount. For example, the attribute bit kDbgPropFlagAttribFirst << 2 gives the
// flag value 4.
TQOBVariableFlags FlagsOf(uint32_t AAttributes) noexcept {
  TQOBVariableFlags flags = 0;
  for (int i = 0; i < kDbgPropFlagAttribCount; ++i)
    if (AAttributes & (kDbgPropFlagAttribFirst << i))
      flags |= static_cast<TQOBVariableFlags>(1u << i);
  return flags;
}

void Report(IDebugProperty& AProperty, const TVarProc& AProc) {
  DebugPropertyInfo info;
  constexpr uint32_t kFields =
      DBGPROP_INFO_NAME | DBGPROP_INFO_TYPE | DBGPROP_INFO_VALUE | DBGPROP_INFO_ATTRIBUTES;
  if (Failed(AProperty.GetPropertyInfo(kFields, kRadix, &info))) RaiseNotInBreak();
  const bool expandable = info.Attributes & DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE;
  ComPtr<TAXRunnerVar> var;
  // Only an expandable value is wrapped for a later GetVarChildren call; any other value reaches
  // AProc with a null var.
  if (expandable) var = ComPtr<TAXRunnerVar>(new TAXRunnerVar(ComPtr<IDebugProperty>(&AProperty)));
  AProc(var.get(), info.Name, info.Type, info.Value, FlagsOf(info.Attributes), expandable);
}

// Evaluates AExpr in AFrame and waits for its completion, which always comes.
ComPtr<IDebugExpression> Evaluate(IDebugStackFrame& AFrame, const WideString& AExpr) {
  // The frame must also be an expression context; when it is not, or parsing fails, the call
  // raises "not in break".
  ComPtr<IDebugExpressionContext> context =
      ComPtr<IDebugStackFrame>(&AFrame).As<IDebugExpressionContext>(IID_IDebugExpressionContext);
  ComPtr<IDebugExpression> expression;
  if (!context ||
      Failed(context->ParseLanguageText(AExpr.c_str(), kRadix, nullptr,
                                        DEBUG_TEXT_ISEXPRESSION | DEBUG_TEXT_RETURNVALUE,
                                        expression.put())) ||
      !expression)
    RaiseNotInBreak();
  // The callback lives on this stack, which is valid only because WaitFor blocks until onComplete
  // has run.
  TAXExprCallBack callback;
  if (Failed(expression->Start(&callback))) RaiseNotInBreak();
  callback.WaitFor();
  return expression;
}

// The result of a complete expression; a failing status raises.
void CheckResult(HRESULT AStatus, const WideString& AText) {
  // An aborted expression means the break or engine went away, not that the expression was wrong.
  if (AStatus == E_ABORT) RaiseNotInBreak();
  if (Failed(AStatus)) throw EOleSysError(AText, AStatus);
}

BREAKRESUMEACTION ActionOf(TQOBBreakResumeKind AKind) noexcept {
  switch (AKind) {
    case rkStepOver:
      return BREAKRESUMEACTION_STEP_OVER;
    case rkStepInto:
      return BREAKRESUMEACTION_STEP_INTO;
    case rkContinue:
      return BREAKRESUMEACTION_CONTINUE;
    case rkAbort:
      break;
  }
  // rkAbort, and any value not listed, aborts.
  return BREAKRESUMEACTION_ABORT;
}

}  // namespace

// Conditions and action expressions, in the top frame of the break.
class TActiveXRunnerDebug::TBreakEvaluator final : public IQOBBreakEvaluator {
 public:
  TBreakEvaluator(TActiveXRunnerDebug& AOwner, std::shared_ptr<TDebugBreak> ABreak,
                  IDebugStackFrame* ATop)
      : FOwner(AOwner), FBreak(std::move(ABreak)), FTop(ATop) {}

  // The condition goes through the condition converter, so that any value
  // the engine gives is judged the same way; a failure means no stop.
  bool EvalCondition(const WideString& AExpr, Variant& AValue) override {
    bool met = false;
    if (FTop) {
      // For example, "x > 1" becomes the converter's name followed by "(x > 1)".
      const WideString text = WideString(kAXConditionConverterName) + u"(" + AExpr + u")";
      HRESULT status = E_FAIL;
      WideString result;
      Evaluate(*FTop, text)->GetResultAsString(&status, &result);
      if (status == E_ABORT) RaiseNotInBreak();
      // The condition counts as met only when evaluation succeeded and the text contains the
      // converter's true marker. Any other result means no stop.
      met = Succeeded(status) && result.view().find(kAXConditionTrue) != std::u16string_view::npos;
    }
    AValue = Variant(met);
    // Always true; a missing top frame or a failure gives the value false.
    return true;
  }
  // Whatever the status: an error's text is logged as it is.
  WideString EvalText(const WideString& AExpr) override {
    if (!FTop) return WideString();
    HRESULT status = E_FAIL;
    WideString result;
    Evaluate(*FTop, AExpr)->GetResultAsString(&status, &result);
    if (status == E_ABORT) RaiseNotInBreak();
    return result;
  }
  // Refused when another break has replaced this one or this break has ended. Otherwise
  // FBreakTaken is set under FLock, so BreakEnded knows to call EndBreak.
  bool BeginBreak(TQOBScriptDebugger& ADebugger, TQOBBreakKind AKind) override {
    std::lock_guard guard(FOwner.FLock);
    if (FOwner.FBreakThread != FBreak || FBreak->Ended()) return false;
    FOwner.FBreakTaken = true;
    ADebugger.EnterBreak(AKind);
    return true;
  }

 private:
  TActiveXRunnerDebug& FOwner;
  std::shared_ptr<TDebugBreak> FBreak;
  IDebugStackFrame* FTop;
};

// ---------------------------------------------------------- expression wait

HRESULT TAXExprCallBack::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Answers only for the callback interface and IUnknown.
  if (!(iid == IID_IDebugExpressionCallBack) && !(iid == IID_IUnknown)) return E_NOINTERFACE;
  *object = static_cast<IDebugExpressionCallBack*>(this);
  return S_OK;
}

HRESULT TAXExprCallBack::onComplete() {
  // Notified under the lock: the waiter cannot free this before it is done.
  std::lock_guard guard(FLock);
  FSignalled = true;
  FEvent.notify_all();
  return S_OK;
}

void TAXExprCallBack::WaitFor() {
  std::unique_lock lock(FLock);
  FEvent.wait(lock, [&] { return FSignalled; });
  FSignalled = false;
}

// ------------------------------------------------------ application debugger

void TAXAppDebugger::onHandleBreakPoint(IRemoteDebugApplicationThread& AThread,
                                        BREAKREASON AReason) {
  // Relies on every thread the manager reports being a TDebugBreak.
  FRunnerDebug.HandleBreak(static_cast<TDebugBreak&>(AThread), AReason);
}

void TAXAppDebugger::onDebugOutput(const WideString& AText) {
  FRunnerDebug.FDebugger.LogDebugMsg(dmDebuggerOutput, AText);
}

void TAXAppDebugger::onBreakEnded(IRemoteDebugApplicationThread& AThread) {
  FRunnerDebug.BreakEnded(static_cast<TDebugBreak&>(AThread));
}

// ------------------------------------------------------------ runner debug

TActiveXRunnerDebug::TActiveXRunnerDebug(TQOBScriptDebugger& ADebugger)
    : FDebugger(ADebugger),
      FAppDebugger(std::make_unique<TAXAppDebugger>(*this)),
      FApplication(TProcessDebugManager::Instance().CreateApplication()) {
  FApplication->SetName(WideString(kApplicationName));
  // From here on the manager can call FAppDebugger with breaks, so FAppDebugger must already
  // exist.
  FApplication->ConnectDebugger(FAppDebugger.get());
}

TActiveXRunnerDebug::~TActiveXRunnerDebug() {
  // A stopped thread goes on with abort; the break thread is joined.
  FApplication->DisconnectDebugger();
}

void TActiveXRunnerDebug::HandleBreak(TDebugBreak& ABreak, BREAKREASON AReason) {
  std::shared_ptr<TDebugBreak> brk = FApplication->CurrentBreak();
  // Notifications for a thread other than the application's current break are dropped.
  if (brk.get() != &ABreak) return;
  TQOBBreakKind kind;
  switch (AReason) {
    case BREAKREASON_STEP:
      kind = bkStep;
      break;
    case BREAKREASON_BREAKPOINT:
      kind = bkBreakpoint;
      break;
    case BREAKREASON_DEBUGGER_HALT:
      kind = bkCausedBreak;
      break;
    default:
      // Other reasons are not stops the debugger knows, so the thread goes on at once.
      brk->Resume(BREAKRESUMEACTION_IGNORE);
      return;
  }
  ComPtr<IEnumDebugStackFrames> frames;
  if (Failed(brk->EnumStackFrames(frames.put())) || !frames) return;
  DebugStackFrameDescriptor top;
  uint32_t fetched = 0;
  frames->Next(1, &top, &fetched);
  TDebugPlace place;
  bool dynamic = false;
  // When no frame was fetched, place keeps its defaults and the control found below is null.
  if (fetched == 1) PlaceOf(*top.Frame, place);
  TQOBScriptControl* control = ControlOf(place.Document.get(), dynamic);
  {
    std::lock_guard guard(FLock);
    // Published before ProcessBreak, so BeginBreak and the inspection calls made during processing
    // find this break.
    FBreakThread = brk;
    FBreakTaken = false;
  }
  TBreakEvaluator evaluator(*this, brk, top.Frame.get());
  bool taken = false;
  try {
    taken = FDebugger.ProcessBreak(kind, control, place.Line, evaluator);
  } catch (Exception& e) {
    // Nothing may keep the script thread waiting: the failure is logged
    // and the script goes on.
    FDebugger.LogDebugMsg(dmDebuggerOutput, Format(SBreakProcessingFailed, {e.Message()}));
  } catch (...) {
    FDebugger.LogDebugMsg(dmDebuggerOutput,
                          Format(SBreakProcessingFailed, {WideString(u"unknown error")}));
  }
  // The break was not entered: it is cleared only if it is still this one, then the thread goes
  // on.
  if (!taken) {
    {
      std::lock_guard guard(FLock);
      if (FBreakThread == brk) FBreakThread.reset();
    }
    brk->Resume(BREAKRESUMEACTION_IGNORE);
  }
}

void TActiveXRunnerDebug::BreakEnded(TDebugBreak& ABreak) {
  bool taken = false;
  {
    std::lock_guard guard(FLock);
    if (FBreakThread.get() == &ABreak) {
      // Ended without the application's resumption (abort at close).
      taken = FBreakTaken;
      FBreakThread.reset();
    }
    FBreakTaken = FBreakTaken && !taken;
  }
  if (taken) FDebugger.EndBreak();
}

TQOBScriptControl* TActiveXRunnerDebug::ControlOf(IDebugDocument* ADocument, bool& ADynamic) {
  const TDebugDocument* document = TDebugDocument::Of(ADocument);
  // Set before the null check, so it is false when there is no document.
  ADynamic = document && document->Dynamic();
  if (!document) return nullptr;
  std::vector<TQOBScriptControl*> controls = FDebugger.Scripts();
  // Only a control still attached: the host key is compared, never dereferenced before.
  auto it = std::find(controls.begin(), controls.end(), document->Host());
  return it == controls.end() ? nullptr : *it;
}

void TActiveXRunnerDebug::PlaceOf(IDebugStackFrame& AFrame, TDebugPlace& APlace) {
  ComPtr<IDebugCodeContext> context;
  if (Succeeded(AFrame.GetCodeContext(context.put()))) PlaceOfCodeContext(context.get(), APlace);
}

std::shared_ptr<TDebugBreak> TActiveXRunnerDebug::CurrentBreak() {
  std::lock_guard guard(FLock);
  if (!FBreakThread || FBreakThread->Ended()) RaiseNotInBreak();
  return FBreakThread;
}

void TActiveXRunnerDebug::CauseBreak() {
  FApplication->CauseBreak();
}

void TActiveXRunnerDebug::GetStackFrames(const TGetFrameProc& AProc) {
  std::shared_ptr<TDebugBreak> brk = CurrentBreak();
  ComPtr<IEnumDebugStackFrames> frames;
  // The break is held for the whole walk, so each frame handed out can later tell whether the
  // break ended.
  if (Failed(brk->EnumStackFrames(frames.put())) || !frames) RaiseNotInBreak();
  for (;;) {
    DebugStackFrameDescriptor frame;
    uint32_t fetched = 0;
    // The walk stops at the first failure or at a descriptor without a frame.
    if (Failed(frames->Next(1, &frame, &fetched)) || fetched != 1 || !frame.Frame) break;
    TDebugPlace place;
    PlaceOf(*frame.Frame, place);
    bool dynamic = false;
    // A frame of an engine outside this debugger has no control to answer for it.
    TQOBScriptControl* control = ControlOf(place.Document.get(), dynamic);
    AProc(new TAXRunnerFrame(std::move(frame), brk), true, control, place.Line, dynamic);
  }
}

void TActiveXRunnerDebug::Eval(TObject* ARunnerFrame, const WideString& AExpr,
                               const TVarProc& AProc) {
  ComPtr<IDebugExpression> expression = Evaluate(FrameOf(ARunnerFrame), AExpr);
  HRESULT status = E_FAIL;
  ComPtr<IDebugProperty> result;
  expression->GetResultAsDebugProperty(&status, result.put());
  WideString text;
  // On failure the text result supplies the error message that CheckResult raises with.
  if (Failed(status)) expression->GetResultAsString(&status, &text);
  CheckResult(status, text);
  if (!result) RaiseNotInBreak();
  Report(*result, AProc);
}

WideString TActiveXRunnerDebug::Eval(TObject* ARunnerFrame, const WideString& AExpr) {
  ComPtr<IDebugExpression> expression = Evaluate(FrameOf(ARunnerFrame), AExpr);
  HRESULT status = E_FAIL;
  WideString text;
  expression->GetResultAsString(&status, &text);
  CheckResult(status, text);
  return text;
}

void TActiveXRunnerDebug::GetVars(TObject* ARunnerFrame, const TVarProc& AProc) {
  ComPtr<IDebugProperty> locals;
  // The locals arrive as one root property; their members come through GetVarChildren.
  if (Failed(FrameOf(ARunnerFrame).GetDebugProperty(locals.put())) || !locals) RaiseNotInBreak();
  Report(*locals, AProc);
}

void TActiveXRunnerDebug::GetVarChildren(IUnknown* ARunnerVar, const TVarProc& AProc) {
  if (!ARunnerVar) return;
  // ARunnerVar must be a var that Report passed out.
  auto* var = static_cast<TAXRunnerVar*>(ARunnerVar);
  ComPtr<IEnumDebugPropertyInfo> members;
  uint32_t count = 0;
  if (Failed(var->Property->EnumMembers(DBGPROP_INFO_DEBUGPROP, kRadix, IID_IEnumDebugPropertyInfo,
                                        members.put())) ||
      !members || Failed(members->GetCount(&count)))
    RaiseNotInBreak();
  // Bounded by the reported count and stopped early on a failed fetch; members without a property
  // are skipped.
  for (uint32_t i = 0; i < count; ++i) {
    DebugPropertyInfo info;
    uint32_t fetched = 0;
    if (Failed(members->Next(1, &info, &fetched)) || fetched != 1) break;
    if (info.DebugProp) Report(*info.DebugProp, AProc);
  }
}

WideString TActiveXRunnerDebug::GetLongDescription(TObject* ARunnerFrame) {
  WideString text;
  FrameOf(ARunnerFrame).GetDescriptionString(true, &text);
  return text;
}

WideString TActiveXRunnerDebug::GetShortDescription(TObject* ARunnerFrame) {
  WideString text;
  FrameOf(ARunnerFrame).GetDescriptionString(false, &text);
  return text;
}

void TActiveXRunnerDebug::ResumeFromBreak(TQOBBreakResumeKind AKind) {
  std::shared_ptr<TDebugBreak> brk;
  {
    std::lock_guard guard(FLock);
    // Moving the break out makes a second resume raise "not in break". Resetting FBreakTaken keeps
    // the later BreakEnded for this thread from calling EndBreak again.
    brk = std::move(FBreakThread);
    FBreakTaken = false;
  }
  if (!brk) RaiseNotInBreak();
  // A stop on an error continues past the failing statement.
  FApplication->ResumeFromBreakPoint(*brk, ActionOf(AKind), ERRORRESUMEACTION_SkipErrorStatement);
}

}  // namespace qob
