#include "host/script_control.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>

#include "debugger/script_debugger.h"
#include "host/activex_runner.h"
#include "host/host_errors.h"
#include "host/native_runner.h"
#include "host/source_info.h"
#include "ole/value_budget.h"
#include "ole/variant_convert.h"
#include "rtl/format.h"
#include "rtl/unicode.h"
#include "vm/virt_machine.h"

namespace qob {

namespace {

// The process-wide list of controls; nothing in the library reads it, hosts may.
struct ControlList {
  std::mutex Lock;
  std::vector<TQOBScriptControl*> Controls;
};

ControlList& Controls() {
  static ControlList list;
  return list;
}

std::atomic<TRunnerFactory>& RunnerFactorySlot(TQOBScriptLangKind AKind) {
  // Indexed by family: engines behind the engine interfaces, the library's own machine.
  static std::atomic<TRunnerFactory> slots[] = {&TActiveXRunner::Create, &TNativeRunner::Create};
  return slots[AKind];
}

// Runs a script operation; the C++ runtime's out-of-memory condition reaches the host as
// the library's own error, like every other failure.
template <class TWork>
decltype(auto) ReportingOutOfMemory(TWork&& AWork) {
  try {
    return AWork();
  } catch (const std::bad_alloc&) {
    RaiseOutOfMemory();
  }
}

// The IDispatch that a named object's Variant holds.
ComPtr<IDispatch> DispatchOf(const Variant& AObj) {
  Variant converted = VarAsType(AObj, varDispatch);
  if (!converted.VDispatch) throw EVariantTypeCastError();
  return ComPtr<IDispatch>(converted.VDispatch);
}

constexpr std::u16string_view kLanguageNames[] = {u"slVBScript", u"slJScript", u"slPerl",
                                                  u"slRexx",     u"slTCL",     u"slPython",
                                                  u"slLua",      u"slPascal",  u"slNativeVb"};
constexpr TTypeRecord kScriptLanguageType{tkEnumeration, u"TQOBScriptLanguage", kLanguageNames};
constexpr TTypeRecord kScriptDebuggerType{
    tkClass, u"TQOBScriptDebugger", {}, 0, &TQOBScriptDebugger::ClassRecord};

TQOBScriptControl& Control(TPersistent& AInstance) {
  return static_cast<TQOBScriptControl&>(AInstance);
}
const TQOBScriptControl& Control(const TPersistent& AInstance) {
  return static_cast<const TQOBScriptControl&>(AInstance);
}

// The published properties, so that a host's loading code and event hooks
// find them by name. Registered with the class, before any control exists.
const bool kPropertiesPublished = [] {
  RegisterPublishedProperties(
      TQOBScriptControl::StaticClass(),
      {
          {u"About", &kStringType, [](const TPersistent& c) { return Variant(Control(c).About()); },
           [](TPersistent& c, const Variant& v) { Control(c).SetAbout(VarToStr(v)); }},
          {u"Active", &kBooleanType,
           [](const TPersistent& c) { return Variant(Control(c).Active()); },
           [](TPersistent& c, const Variant& v) { Control(c).SetActive(VarToBool(v)); }},
          {u"Source", &kStringType,
           [](const TPersistent& c) { return Variant(Control(c).Source().Text()); },
           [](TPersistent& c, const Variant& v) {
             Control(c).Source().SetText(VarToStr(v).view());
           }},
          // Before DebugName: the name is looked up among this debugger's modules.
          {u"Debugger", &kScriptDebuggerType, nullptr, nullptr, nullptr, nullptr,
           [](const TPersistent& c) -> TObject* { return Control(c).Debugger(); },
           [](TPersistent& c, TObject* d) {
             Control(c).SetDebugger(static_cast<TQOBScriptDebugger*>(d));
           }},
          {u"DebugName", &kStringType,
           [](const TPersistent& c) { return Variant(Control(c).DebugName()); },
           [](TPersistent& c, const Variant& v) { Control(c).SetDebugName(VarToStr(v)); }},
          {u"Language", &kScriptLanguageType,
           [](const TPersistent& c) {
             return Variant(static_cast<int32_t>(Control(c).Language()));
           },
           [](TPersistent& c, const Variant& v) {
             const int32_t ordinal = VarToInt32(v);
             if (ordinal < kScriptLanguageType.MinValue || ordinal > kScriptLanguageType.MaxValue())
               throw ERangeError();
             Control(c).SetLanguage(static_cast<TQOBScriptLanguage>(ordinal));
           }},
          {u"ExceptionSourceInfo", &kBooleanType,
           [](const TPersistent& c) { return Variant(Control(c).ExceptionSourceInfo()); },
           [](TPersistent& c, const Variant& v) {
             Control(c).SetExceptionSourceInfo(VarToBool(v));
           }},
          {u"BeforePrepare", &kNotifyEventType, nullptr, nullptr,
           [](const TPersistent& c) { return Control(c).BeforePrepare(); },
           [](TPersistent& c, const TMethod& m) { Control(c).SetBeforePrepare(m); }},
          {u"BeforeOpen", &kNotifyEventType, nullptr, nullptr,
           [](const TPersistent& c) { return Control(c).BeforeOpen(); },
           [](TPersistent& c, const TMethod& m) { Control(c).SetBeforeOpen(m); }},
          {u"AfterClose", &kNotifyEventType, nullptr, nullptr,
           [](const TPersistent& c) { return Control(c).AfterClose(); },
           [](TPersistent& c, const TMethod& m) { Control(c).SetAfterClose(m); }},
      });
  return true;
}();

}  // namespace

std::vector<TQOBScriptControl*> ScriptControlList() {
  ControlList& list = Controls();
  std::lock_guard lock(list.Lock);
  return list.Controls;
}

TRunnerFactory SetRunnerFactory(TQOBScriptLangKind AKind, TRunnerFactory AFactory) {
  return RunnerFactorySlot(AKind).exchange(AFactory);
}

TQOBScriptControl::TQOBScriptControl(TComponent* AOwner) : TComponent(AOwner) {
  ControlList& list = Controls();
  std::lock_guard lock(list.Lock);
  list.Controls.push_back(this);
}

TQOBScriptControl::~TQOBScriptControl() {
  Destroying();
  {
    ControlList& list = Controls();
    std::lock_guard lock(list.Lock);
    std::erase(list.Controls, this);
  }
  if (State() != ssInactive) {
    try {
      Close(false, true);
    } catch (...) {
      // Destruction raises nothing; whatever the runner failed to close goes with it.
      ReleaseRunner();
    }
  }
  if (FDebugger) {
    FDebugger->PublishRunner(this, nullptr);
    FDebugModule = nullptr;
    std::exchange(FDebugger, nullptr)->RemoveScript(this);
  }
  UnhookEventHandlers();
  FEventHandlers.clear();
}

void TQOBScriptControl::CheckState(std::initializer_list<TQOBScriptControlState> AStates) const {
  if (std::find(AStates.begin(), AStates.end(), State()) == AStates.end())
    throw EQOBScriptControl(WideString(SInvalidScriptControlState));
}

void TQOBScriptControl::RefuseFromInside() const {
  if (FGate.EnteredByThisThread()) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
}

template <class TWork>
decltype(auto) TQOBScriptControl::CallRunner(std::initializer_list<TQOBScriptControlState> AStates,
                                             TWork&& AWork) {
  TCallGate::TCall call(FGate);
  if (!call.Admitted()) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
  CheckState(AStates);
  return ReportingOutOfMemory([&]() -> decltype(auto) { return AWork(*FRunner); });
}

void TQOBScriptControl::SetActive(bool AValue) {
  if (ComponentState() & csLoading) {
    FLoadingActive = AValue;
    return;
  }
  if (AValue == Active()) return;
  if (AValue)
    Open(true);
  else
    Close(false, true);
}

// A debugger serves one family: AValue's other controls decide.
static void CheckFamily(TQOBScriptDebugger* ADebugger, const TQOBScriptControl* AControl,
                        TQOBScriptLanguage ALanguage) {
  if (!ADebugger) return;
  for (TQOBScriptControl* other : ADebugger->Scripts())
    if (other != AControl && LangKindOf(other->Language()) != LangKindOf(ALanguage))
      throw EQOBScriptControl(WideString(SMixedScriptFamilies));
}

void TQOBScriptControl::SetDebugger(TQOBScriptDebugger* AValue) {
  CheckState({ssInactive});
  CheckFamily(AValue, this, FLanguage);
  if (AValue == FDebugger) return;
  if (TQOBScriptDebugger* old = FDebugger) {
    FDebugger = nullptr;
    FDebugModule = nullptr;
    old->RemoveScript(this);
  }
  if (AValue) {
    FDebugger = AValue;
    AValue->AddScript(this);
  }
}

WideString TQOBScriptControl::DebugName() const {
  return FDebugModule ? FDebugModule->Name() : WideString();
}

void TQOBScriptControl::SetDebugName(const WideString& AValue) {
  if (ComponentState() & csLoading) {
    FLoadingDebugName = AValue;
    return;
  }
  if (AValue == DebugName()) return;
  if (AValue.empty()) {
    SetDebugModule(nullptr);
  } else if (FDebugger) {
    SetDebugModule(FDebugger->Modules().FindOrAdd(AValue));
  }
}

void TQOBScriptControl::SetDebugModule(TQOBDebugModule* AValue) {
  if (AValue == FDebugModule) return;
  if (!AValue || (FDebugger && AValue->Debugger() == FDebugger)) {
    TQOBDebugModule* old = FDebugModule;
    FDebugModule = AValue;
    // A prepared script's breakpoints follow its module.
    if (FDebugger) {
      TCallGate::TCall call(FGate);
      if (call.Admitted()) FDebugger->ControlModuleChanged(this, FRunner.get(), old);
    }
  }
  if (FDebugger) FDebugger->DebugNameChanged(this);
}

void TQOBScriptControl::SetLanguage(TQOBScriptLanguage AValue) {
  CheckState({ssInactive});
  CheckFamily(FDebugger, this, AValue);
  FLanguage = AValue;
  if (FDebugger) FDebugger->ChooseRunnerDebug();
}

void TQOBScriptControl::SetMaxCallDepth(int32_t AValue) {
  CheckState({ssInactive});
  if (AValue < 1) throw EInvalidArgument();
  FLimits.MaxCallDepth = AValue;
}

void TQOBScriptControl::SetMaxMemory(int64_t AValue) {
  CheckState({ssInactive});
  if (AValue < 0) throw EInvalidArgument();
  FLimits.MaxMemory = AValue;
}

void TQOBScriptControl::SetTimeLimit(std::chrono::milliseconds AValue) {
  CheckState({ssInactive});
  if (AValue.count() < 0) throw EInvalidArgument();
  FLimits.TimeLimit = AValue;
}

void TQOBScriptControl::SetOnTimeLimit(const TNotifyEvent& AValue) {
  CheckState({ssInactive});
  FOnTimeLimit = AValue;
}

void TQOBScriptControl::SetExceptionSourceInfo(bool AValue) {
  CheckState({ssInactive});
  FExceptionSourceInfo = AValue;
}

void TQOBScriptControl::SetSourceName(const WideString& AValue) {
  CheckState({ssInactive});
  FSourceName = AValue;
}

WideString TQOBScriptControl::SourceLabel() const {
  return qob::SourceLabel(this, FSourceName.empty() ? Name().view() : FSourceName.view());
}

ComPtr<IDispatch> TQOBScriptControl::CodeObject() const {
  TCallGate::TCall call(FGate);
  if (!call.Admitted()) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
  CheckState({ssPrepared, ssActive});
  return FCodeObject;
}

TQOBVirtMachine* TQOBScriptControl::NativeMachine() const noexcept {
  const TQOBScriptControlState state = State();
  if (!FRunner || (state != ssPrepared && state != ssActive)) return nullptr;
  return FRunner->NativeMachine();
}

Variant TQOBScriptControl::Script() const {
  return Variant(CodeObject().get());
}

void TQOBScriptControl::Loaded() {
  TComponent::Loaded();
  SetDebugName(FLoadingDebugName);
  FLoadingDebugName = WideString();
  if (std::exchange(FLoadingActive, false)) SetActive(true);
}

void TQOBScriptControl::Prepare() {
  RefuseFromInside();
  std::lock_guard life(FLifeLock);
  CheckState({ssInactive});
  DoBeforePrepare();
  // The event may have prepared or opened the control itself.
  CheckState({ssInactive});
  TRunnerFactory factory = RunnerFactorySlot(LangKindOf(FLanguage)).load();
  if (!factory)
    throw EOleSysError(Format(SCannotCreateScriptEngine, {EngineNameOf(FLanguage)}),
                       REGDB_E_CLASSNOTREG);
  std::unique_ptr<TRunnerBase> runner = factory(this, FExceptionSourceInfo);
  std::lock_guard items(FItemsLock);
  try {
    auto holder = ComPtr<TNamedValuesHolder>(new TNamedValuesHolder());
    for (TNamedItem* item : FNamedItems)
      if (item->Kind == nikValue) holder->SetValue(item->Name, &item->Value);
    FNamedValuesHolder = ComPtr<IQOBNamedValuesHolder>(holder.get());
    ReportingOutOfMemory([&] {
      std::shared_ptr<TRunnerDebugBase> bridge = FDebugger ? FDebugger->RunnerDebug() : nullptr;
      runner->Prepare(bridge.get());
      FCodeObject = runner->GetCodeObject();
    });
  } catch (...) {
    runner.reset();
    FCodeObject.reset();
    // The holder points into the named items, which may go once inactive.
    if (FNamedValuesHolder) FNamedValuesHolder->Detach();
    FNamedValuesHolder.reset();
    throw;
  }
  FRunner = std::move(runner);
  ++FGeneration;
  if (FDebugger) FDebugger->PublishRunner(this, FRunner.get());
  FState = ssPrepared;
  FGate.Open();
}

void TQOBScriptControl::Open(bool ACloseOnRuntimeError) {
  RefuseFromInside();
  // The global code runs as a call through the gate, outside the life lock, so that a Close
  // of another thread can abort it.
  std::optional<TCallGate::TCall> globalCode;
  uint64_t generation = 0;
  {
    std::lock_guard life(FLifeLock);
    CheckState({ssInactive, ssPrepared});
    if (State() == ssInactive) Prepare();
    DoBeforeOpen();
    // The event may have closed the control, or opened it itself.
    CheckState({ssPrepared});
    globalCode.emplace(FGate);
    if (!globalCode->Admitted()) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
    generation = FGeneration;
    // Active before the global code runs, so that it may already call back.
    FState = ssActive;
  }
  try {
    ReportingOutOfMemory([this] { FRunner->Open(); });
  } catch (...) {
    globalCode.reset();
    // The script's error is the one to report, even when closing fails too
    // (an AfterClose handler that raises, say). Another thread may have closed the
    // control meanwhile, and even prepared it again: that preparation is not this one's.
    if (ACloseOnRuntimeError) try {
        std::lock_guard life(FLifeLock);
        if (FGeneration == generation && State() != ssInactive) Close(false, true);
      } catch (...) {
      }
    throw;
  }
}

void TQOBScriptControl::Close(bool AClearObjects, bool AClearEventHandler) {
  // Waiting for its own call would never end; the machine's refusal is what scripts saw
  // before the gate existed.
  if (FGate.EnteredByThisThread()) throw EQOBVirtMachine(kVMCloseFromInsideMsg);
  std::lock_guard life(FLifeLock);
  if (State() != ssInactive) CloseRunner();
  if (AClearObjects) ClearObjects();
  if (AClearEventHandler) ClearEventHandlers();
  DoAfterClose();
}

void TQOBScriptControl::CloseRunner() {
  FGate.Shut();
  // The debugger forgets the runner before it closes, so that nothing it
  // does meanwhile reaches a closing runner.
  if (FDebugger) FDebugger->PublishRunner(this, nullptr);
  try {
    // Calls in flight stop with the abort error; the runner goes once every one has left.
    if (FGate.Busy()) FRunner->Abort();
    FGate.WaitUntilIdle();
    FRunner->Close();
  } catch (...) {
    // The runner refused (a thread of its machine called Close through the code object):
    // the control stays as it was.
    if (FDebugger) FDebugger->PublishRunner(this, FRunner.get());
    FGate.Open();
    throw;
  }
  ReleaseRunner();
}

void TQOBScriptControl::ReleaseRunner() noexcept {
  FGate.Shut();
  if (FDebugger) FDebugger->PublishRunner(this, nullptr);
  FCodeObject.reset();
  {
    // Scripts elsewhere may still hold the holder; it must not reach the items any more.
    std::lock_guard items(FItemsLock);
    if (FNamedValuesHolder) FNamedValuesHolder->Detach();
    FNamedValuesHolder.reset();
  }
  FRunner.reset();
  FState = ssInactive;
}

void TQOBScriptControl::Abort() {
  TCallGate::TCall call(FGate);
  if (!call.Admitted()) {
    // A closing control aborts its calls by itself; only an inactive one is an error.
    if (State() == ssInactive) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
    return;
  }
  CheckState({ssPrepared, ssActive});
  FRunner->Abort();
}

void TQOBScriptControl::AddOrSetValue(const WideString& AName, const Variant& AValue) {
  WideString key = UpperCase(AName.view());
  // A reference would point into the caller's frame; keep the value itself.
  Variant value(AValue.Deref());
  Variant displaced;  // released after the lock: its release may call back into scripts
  std::lock_guard items(FItemsLock);
  TNamedItem* item = FNamedItems.Find(key.view());
  if (item && item->Kind != nikValue)
    throw EOleSysError(Format(SValueItemRequired, {AName}), E_FAIL);
  if (!item) {
    auto created =
        std::make_unique<TNamedItem>(TNamedItem{nikValue, std::move(key), AName, {}, false});
    item = created.get();
    FNamedItems.Add(std::move(created));
  }
  if (!FNamedValuesHolder) {
    displaced = std::exchange(item->Value, std::move(value));
    return;
  }
  // Scripts may be reading the value on other threads right now.
  FNamedValuesHolder->SetValue(item->Name, &item->Value);
  displaced = FNamedValuesHolder->Store(item->Value, std::move(value));
}

bool TQOBScriptControl::TryReadValue(const WideString& AName, Variant& AResult) const {
  AResult.Clear();
  std::lock_guard items(FItemsLock);
  const TNamedItem* item = FNamedItems.Find(UpperCase(AName.view()).view());
  if (!item || item->Kind != nikValue) return false;
  AResult = FNamedValuesHolder ? FNamedValuesHolder->Load(item->Value) : item->Value;
  return true;
}

void TQOBScriptControl::AddObject(const WideString& AName, const Variant& AObj,
                                  bool APublishMembers) {
  ComPtr<IDispatch> object = DispatchOf(AObj);
  WideString key = UpperCase(AName.view());
  std::lock_guard items(FItemsLock);
  if (FNamedItems.Find(key.view())) throw EOleSysError(Format(SNamedItemExists, {AName}), E_FAIL);
  auto created = std::make_unique<TNamedItem>(
      TNamedItem{nikObject, key, AName, Variant(object.get()), APublishMembers});
  TNamedItem& item = *created;
  FNamedItems.Add(std::move(created));
  // Inactive or closing: the next preparation hands it over with the others.
  TCallGate::TCall call(FGate);
  if (!call.Admitted()) return;
  try {
    FRunner->AddNamedObjectToEngine(item);
  } catch (...) {
    FNamedItems.Remove(key.view());
    throw;
  }
}

void TQOBScriptControl::RemoveObject(const WideString& AName) {
  std::lock_guard items(FItemsLock);
  CheckState({ssInactive});
  FNamedItems.Remove(UpperCase(AName.view()).view());
}

void TQOBScriptControl::ClearObjects() {
  std::lock_guard items(FItemsLock);
  CheckState({ssInactive});
  FNamedItems.Clear();
}

void TQOBScriptControl::ClearEventHandlers() {
  UnhookEventHandlers();
  FEventHandlers.clear();
}

TQOBScriptEventHandler* TQOBScriptControl::GetEventHandler(
    const WideString& AProcName, const TQOBScriptEventHandlerClass& AHandlerClass) {
  for (const auto& handler : FEventHandlers)
    if (handler->ClassType() == AHandlerClass.ClassType &&
        SameText(handler->ProcName().view(), AProcName.view()))
      return handler.get();
  FEventHandlers.push_back(AHandlerClass.Create(this, AProcName));
  return FEventHandlers.back().get();
}

std::unique_ptr<TObject> TQOBScriptControl::PrepareExpr(const WideString& AExpression) {
  return CallRunner({ssPrepared, ssActive},
                    [&](TRunnerBase& ARunner) { return ARunner.PrepareExpr(AExpression); });
}

std::unique_ptr<TObject> TQOBScriptControl::PrepareStmt(const WideString& AStatement) {
  return CallRunner({ssPrepared, ssActive},
                    [&](TRunnerBase& ARunner) { return ARunner.PrepareStmt(AStatement); });
}

Variant TQOBScriptControl::Eval(const WideString& AExpression) {
  return CallRunner({ssActive}, [&](TRunnerBase& ARunner) { return ARunner.Eval(AExpression); });
}

Variant TQOBScriptControl::Eval(TObject* APreparedExpr) {
  return CallRunner({ssActive}, [&](TRunnerBase& ARunner) { return ARunner.Eval(APreparedExpr); });
}

void TQOBScriptControl::ExecuteStatement(const WideString& AStatement) {
  CallRunner({ssActive}, [&](TRunnerBase& ARunner) { ARunner.ExecStmt(AStatement); });
}

void TQOBScriptControl::ExecuteStatement(TObject* APreparedStmt) {
  CallRunner({ssActive}, [&](TRunnerBase& ARunner) { ARunner.ExecStmt(APreparedStmt); });
}

Variant TQOBScriptControl::RunProc(const WideString& AName) {
  return CallRunner({ssActive}, [&](TRunnerBase& ARunner) { return ARunner.RunProc(AName); });
}

Variant TQOBScriptControl::RunProc(const WideString& AName, std::span<const Variant> AArgs) {
  return CallRunner({ssActive},
                    [&](TRunnerBase& ARunner) { return ARunner.RunProc(AName, AArgs); });
}

Variant TQOBScriptControl::ReadVar(const WideString& AName) {
  return CallRunner({ssActive}, [&](TRunnerBase& ARunner) { return ARunner.ReadVar(AName); });
}

void TQOBScriptControl::WriteVar(const WideString& AName, const Variant& AValue) {
  CallRunner({ssActive}, [&](TRunnerBase& ARunner) { ARunner.WriteVar(AName, AValue); });
}

void TQOBScriptControl::DoBeforePrepare() {
  CallNotifyEvent(FBeforePrepare, this);
}

void TQOBScriptControl::DoBeforeOpen() {
  CallNotifyEvent(FBeforeOpen, this);
}

void TQOBScriptControl::DoAfterClose() {
  CallNotifyEvent(FAfterClose, this);
}

}  // namespace qob
