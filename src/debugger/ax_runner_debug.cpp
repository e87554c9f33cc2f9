#include "debugger/ax_runner_debug.h"

#include <algorithm>

#include "debugger/debugger_errors.h"
#include "debugger/script_debugger.h"
#include "host/ax_condition_converter.h"
#include "host/script_control.h"
#include "rtl/format.h"

namespace qob {

namespace {

constexpr std::u16string_view kApplicationName = u"QOB Debug Application";

[[noreturn]] void RaiseNotInBreak() {
  throw EQOBScriptControl(WideString(SDebuggerNotInBreak));
}

// The runner frame of this family: a frame of the break that listed it.
class TAXRunnerFrame final : public TObject {
  QOB_CLASS(TAXRunnerFrame, TObject)
 public:
  TAXRunnerFrame(TDebugFrame AData, std::shared_ptr<TDebugBreak> ABreak)
      : Data(std::move(AData)), Break(std::move(ABreak)) {}
  TDebugFrame Data;
  std::shared_ptr<TDebugBreak> Break;
};

// A variable with members, as the debugger's variable tree holds it.
class TAXRunnerVar final : public ComObject<IUnknown, IID_IUnknown> {
 public:
  explicit TAXRunnerVar(std::shared_ptr<IDebugProperty> AProperty)
      : Property(std::move(AProperty)) {}
  std::shared_ptr<IDebugProperty> Property;
};

const TAXRunnerFrame& FrameOf(TObject* ARunnerFrame) {
  if (!ARunnerFrame || !ARunnerFrame->Is<TAXRunnerFrame>()) throw EInvalidArgument();
  const auto& frame = static_cast<const TAXRunnerFrame&>(*ARunnerFrame);
  if (frame.Break->Ended() || !frame.Data.Engine || !frame.Data.Inspectable) RaiseNotInBreak();
  return frame;
}

TQOBVariableFlags FlagsOf(uint32_t AAttributes) noexcept {
  TQOBVariableFlags flags = 0;
  for (int i = 0; i < kDbgPropFlagAttribCount; ++i)
    if (AAttributes & (kDbgPropFlagAttribFirst << i))
      flags |= static_cast<TQOBVariableFlags>(1u << i);
  return flags;
}

void Report(const TDebugPropertyInfo& AInfo, const TVarProc& AProc) {
  const bool expandable = (AInfo.Attributes & DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE) && AInfo.Property;
  ComPtr<TAXRunnerVar> var;
  if (expandable) var = ComPtr<TAXRunnerVar>(new TAXRunnerVar(AInfo.Property));
  AProc(var.get(), AInfo.Name, AInfo.Type, AInfo.Value, FlagsOf(AInfo.Attributes), expandable);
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
  return BREAKRESUMEACTION_ABORT;
}

// A request of a break that has ended fails as the debugger's own error.
template <class TWork>
auto InBreak(TWork&& AWork) {
  try {
    return AWork();
  } catch (const EDebugBreakEnded&) {
    RaiseNotInBreak();
  }
}

}  // namespace

// Conditions and action expressions, in the top frame of the break.
class TActiveXRunnerDebug::TBreakEvaluator final : public IQOBBreakEvaluator {
 public:
  TBreakEvaluator(TActiveXRunnerDebug& AOwner, std::shared_ptr<TDebugBreak> ABreak,
                  const TDebugFrame* ATop)
      : FOwner(AOwner), FBreak(std::move(ABreak)), FTop(ATop) {}

  // The condition goes through the condition converter, so that any value
  // the engine gives is judged the same way; a failure means no stop.
  bool EvalCondition(const WideString& AExpr, Variant& AValue) override {
    bool met = false;
    if (FTop && FTop->Engine) {
      const WideString text = WideString(kAXConditionConverterName) + u"(" + AExpr + u")";
      TDebugPropertyInfo result;
      met = InBreak([&] { return FTop->Engine->Evaluate(*FTop, text, result); }) &&
            result.Value.view().find(kAXConditionTrue) != std::u16string_view::npos;
    }
    AValue = Variant(met);
    return true;
  }
  WideString EvalText(const WideString& AExpr) override {
    if (!FTop || !FTop->Engine) return WideString();
    TDebugPropertyInfo result;
    InBreak([&] { return FTop->Engine->Evaluate(*FTop, AExpr, result); });
    return result.Value;
  }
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
  const TDebugFrame* FTop;
};

// ------------------------------------------------------ application debugger

void TAXAppDebugger::onHandleBreakPoint(IRemoteDebugApplicationThread& AThread,
                                        BREAKREASON AReason) {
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
  FApplication->ConnectDebugger(FAppDebugger.get());
}

TActiveXRunnerDebug::~TActiveXRunnerDebug() {
  // A stopped thread goes on with abort; the break thread is joined.
  FApplication->DisconnectDebugger();
}

void TActiveXRunnerDebug::HandleBreak(TDebugBreak& ABreak, BREAKREASON AReason) {
  std::shared_ptr<TDebugBreak> brk = FApplication->CurrentBreak();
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
      brk->Resume(BREAKRESUMEACTION_IGNORE);
      return;
  }
  std::vector<TDebugFrame> frames;
  try {
    frames = brk->EnumStackFrames();
  } catch (const EDebugBreakEnded&) {
    return;
  }
  const TDebugFrame* top = frames.empty() ? nullptr : &frames.front();
  TQOBScriptControl* control = top ? ControlOf(top->Engine) : nullptr;
  {
    std::lock_guard guard(FLock);
    FBreakThread = brk;
    FBreakTaken = false;
  }
  TBreakEvaluator evaluator(*this, brk, top);
  bool taken = false;
  try {
    taken = FDebugger.ProcessBreak(kind, control, top ? top->Line : -1, evaluator);
  } catch (Exception& e) {
    // Nothing may keep the script thread waiting: the failure is logged
    // and the script goes on.
    FDebugger.LogDebugMsg(dmDebuggerOutput, Format(SBreakProcessingFailed, {e.Message()}));
  } catch (...) {
    FDebugger.LogDebugMsg(dmDebuggerOutput,
                          Format(SBreakProcessingFailed, {WideString(u"unknown error")}));
  }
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

TQOBScriptControl* TActiveXRunnerDebug::ControlOf(const IQOBEngineDebug* AEngine) {
  if (!AEngine) return nullptr;
  const void* document = FApplication->DocumentOf(AEngine);
  std::vector<TQOBScriptControl*> controls = FDebugger.Scripts();
  // Only a control still attached: the document is its key, never dereferenced before.
  auto it = std::find(controls.begin(), controls.end(), document);
  return it == controls.end() ? nullptr : *it;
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
  std::vector<TDebugFrame> frames = InBreak([&] { return brk->EnumStackFrames(); });
  for (TDebugFrame& frame : frames) {
    TQOBScriptControl* control = ControlOf(frame.Engine);
    // A frame of an engine outside this debugger has no control to answer for it.
    if (!control) frame.Engine = nullptr;
    const int32_t line = frame.Line;
    // Engines do not tell frames of evaluated text from their scripts' own.
    AProc(new TAXRunnerFrame(std::move(frame), brk), true, control, line, false);
  }
}

void TActiveXRunnerDebug::Eval(TObject* ARunnerFrame, const WideString& AExpr,
                               const TVarProc& AProc) {
  const TAXRunnerFrame& frame = FrameOf(ARunnerFrame);
  TDebugPropertyInfo result;
  InBreak([&] { return frame.Data.Engine->Evaluate(frame.Data, AExpr, result); });
  if (result.Name.empty()) result.Name = AExpr;
  Report(result, AProc);
}

WideString TActiveXRunnerDebug::Eval(TObject* ARunnerFrame, const WideString& AExpr) {
  const TAXRunnerFrame& frame = FrameOf(ARunnerFrame);
  TDebugPropertyInfo result;
  InBreak([&] { return frame.Data.Engine->Evaluate(frame.Data, AExpr, result); });
  return result.Value;
}

void TActiveXRunnerDebug::GetVars(TObject* ARunnerFrame, const TVarProc& AProc) {
  const TAXRunnerFrame& frame = FrameOf(ARunnerFrame);
  TDebugPropertyInfo result;
  InBreak([&] { return frame.Data.Engine->GetLocals(frame.Data, result); });
  Report(result, AProc);
}

void TActiveXRunnerDebug::GetVarChildren(IUnknown* ARunnerVar, const TVarProc& AProc) {
  if (!ARunnerVar) return;
  auto* var = static_cast<TAXRunnerVar*>(ARunnerVar);
  std::vector<TDebugPropertyInfo> members = InBreak([&] { return var->Property->EnumMembers(); });
  for (const TDebugPropertyInfo& member : members) Report(member, AProc);
}

WideString TActiveXRunnerDebug::GetLongDescription(TObject* ARunnerFrame) {
  if (!ARunnerFrame || !ARunnerFrame->Is<TAXRunnerFrame>()) throw EInvalidArgument();
  const auto& frame = static_cast<const TAXRunnerFrame&>(*ARunnerFrame);
  if (frame.Break->Ended()) RaiseNotInBreak();
  return frame.Data.LongDescription;
}

WideString TActiveXRunnerDebug::GetShortDescription(TObject* ARunnerFrame) {
  if (!ARunnerFrame || !ARunnerFrame->Is<TAXRunnerFrame>()) throw EInvalidArgument();
  const auto& frame = static_cast<const TAXRunnerFrame&>(*ARunnerFrame);
  if (frame.Break->Ended()) RaiseNotInBreak();
  return frame.Data.ShortDescription;
}

void TActiveXRunnerDebug::ResumeFromBreak(TQOBBreakResumeKind AKind) {
  std::shared_ptr<TDebugBreak> brk;
  {
    std::lock_guard guard(FLock);
    brk = std::move(FBreakThread);
    FBreakTaken = false;
  }
  if (!brk) RaiseNotInBreak();
  FApplication->ResumeFromBreakPoint(*brk, ActionOf(AKind), ERRORRESUMEACTION_SkipErrorStatement);
}

}  // namespace qob
