// TQOBScriptControl: the component through which an application runs one
// script. It holds the source, the language, the named objects and values
// published to the script and its event handlers; from Prepare to Close it
// owns a runner of its language's family, to which every script operation goes.
//
// Hosts may use a control from several threads. Every call into the script (RunProc, Eval,
// the global code of Open, ...) passes a call gate; Close and Open from another thread refuse
// new calls, abort those in flight and wait for them before the runner goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "host/call_gate.h"
#include "host/named_items.h"
#include "host/named_values_holder.h"
#include "host/notify_event.h"
#include "host/runner.h"
#include "host/script_event_handler.h"
#include "host/script_language.h"
#include "host/script_source.h"
#include "ole/variant.h"
#include "rtl/component.h"
#include "vm/vm_limits.h"

namespace qob {

class TQOBScriptDebugger;
class TQOBDebugModule;
class TQOBVirtMachine;
class TQOBUnitWrapperClass;

class TQOBScriptControl : public TComponent {
  QOB_CLASS(TQOBScriptControl, TComponent)
 public:
  explicit TQOBScriptControl(TComponent* AOwner);
  ~TQOBScriptControl() override;

  // Properties.
  const WideString& About() const noexcept { return FAbout; }
  void SetAbout(const WideString& AValue) { FAbout = AValue; }
  bool Active() const noexcept { return State() == ssActive; }
  // True opens (closing again on a runtime error), false closes and frees the
  // event handlers. While loading, true is applied in Loaded.
  void SetActive(bool AValue);
  TScriptSourceStrings& Source() noexcept { return FSource; }
  const TScriptSourceStrings& Source() const noexcept { return FSource; }
  void SetSource(const TScriptSourceStrings& AValue) { FSource.Assign(AValue); }
  TQOBScriptDebugger* Debugger() const noexcept { return FDebugger; }
  void SetDebugger(TQOBScriptDebugger* AValue);
  WideString DebugName() const;
  void SetDebugName(const WideString& AValue);
  TQOBScriptLanguage Language() const noexcept { return FLanguage; }
  void SetLanguage(TQOBScriptLanguage AValue);
  bool ExceptionSourceInfo() const noexcept { return FExceptionSourceInfo; }
  void SetExceptionSourceInfo(bool AValue);
  // The name by which the source suffix of its error messages calls the
  // script (a file name, say); without one the component's Name serves, and
  // without that its address. Set while inactive, applied from the next Prepare.
  const WideString& SourceName() const noexcept { return FSourceName; }
  void SetSourceName(const WideString& AValue);
  // What the source suffix names the script by.
  WideString SourceLabel() const;
  const TNotifyEvent& BeforePrepare() const noexcept { return FBeforePrepare; }
  void SetBeforePrepare(const TNotifyEvent& AValue) noexcept { FBeforePrepare = AValue; }
  const TNotifyEvent& BeforeOpen() const noexcept { return FBeforeOpen; }
  void SetBeforeOpen(const TNotifyEvent& AValue) noexcept { FBeforeOpen = AValue; }
  const TNotifyEvent& AfterClose() const noexcept { return FAfterClose; }
  void SetAfterClose(const TNotifyEvent& AValue) noexcept { FAfterClose = AValue; }
  // Resource limits (vm/vm_limits.h), set while inactive and applied from the next Prepare:
  // the deepest nesting of script calls, the bytes of strings and arrays the script may hold
  // (0: no limit; beyond it an allocation raises "Out of memory"), and the longest a call
  // from the host may run (0: no limit; beyond it the script is aborted as Abort does).
  const TQOBVMLimits& Limits() const noexcept { return FLimits; }
  int32_t MaxCallDepth() const noexcept { return FLimits.MaxCallDepth; }
  void SetMaxCallDepth(int32_t AValue);
  int64_t MaxMemory() const noexcept { return FLimits.MaxMemory; }
  void SetMaxMemory(int64_t AValue);
  std::chrono::milliseconds TimeLimit() const noexcept { return FLimits.TimeLimit; }
  void SetTimeLimit(std::chrono::milliseconds AValue);
  // Fires on the time-limit watcher's thread as a call that ran too long is aborted; it
  // must be quick and must not wait for the script. Set while inactive.
  const TNotifyEvent& OnTimeLimit() const noexcept { return FOnTimeLimit; }
  void SetOnTimeLimit(const TNotifyEvent& AValue);
  TQOBScriptControlState State() const noexcept { return FState.load(std::memory_order_acquire); }
  // Prepared or active only.
  ComPtr<IDispatch> CodeObject() const;
  Variant Script() const;
  // The machine holding the compiled module of a prepared or active control
  // of one of the library's own languages, for tools that read its byte
  // code; nil otherwise.
  TQOBVirtMachine* NativeMachine() const noexcept;
  TQOBDebugModule* DebugModule() const noexcept { return FDebugModule; }
  void SetDebugModule(TQOBDebugModule* AValue);

  // Life cycle. Prepare, Open and Close of different threads take turns. Close aborts the
  // calls in flight on other threads and waits for them; called from inside a call of this
  // control it raises the machine's "cannot be closed by a thread that is running in it".
  void Prepare();
  void Open(bool ACloseOnRuntimeError);
  void Close(bool AClearObjects, bool AClearEventHandler);
  // Stops script code of this control running on any thread with "Script
  // execution has been aborted.". Callable from any thread while the control
  // is prepared or active (while another thread closes it, it does nothing);
  // the script cannot run again until the control is closed and reopened.
  void Abort();

  // Named objects and values, and event handlers.
  void AddOrSetValue(const WideString& AName, const Variant& AValue);
  bool TryReadValue(const WideString& AName, Variant& AResult) const;
  void AddObject(const WideString& AName, const Variant& AObj, bool APublishMembers);
  void RemoveObject(const WideString& AName);
  void ClearObjects();
  void ClearEventHandlers();
  // The control's handler of that class for the procedure (letter case
  // ignored), created on first use.
  TQOBScriptEventHandler* GetEventHandler(const WideString& AProcName,
                                          const TQOBScriptEventHandlerClass& AHandlerClass);

  // Script operations. Texts go to the runner unchanged.
  std::unique_ptr<TObject> PrepareExpr(const WideString& AExpression);
  std::unique_ptr<TObject> PrepareStmt(const WideString& AStatement);
  Variant Eval(const WideString& AExpression);
  Variant Eval(TObject* APreparedExpr);
  void ExecuteStatement(const WideString& AStatement);
  void ExecuteStatement(TObject* APreparedStmt);
  Variant RunProc(const WideString& AName);
  Variant RunProc(const WideString& AName, std::span<const Variant> AArgs);
  Variant ReadVar(const WideString& AName);
  void WriteVar(const WideString& AName, const Variant& AValue);

  // Publishing host classes and units (defined with the wrappers).
  // Every named component owned by AOwner, under its name.
  void AddChildren(TComponent* AOwner, bool APublishMembers);
  // A unit wrapper's instance for this control, under the unit's name.
  void AddUnit(const TQOBUnitWrapperClass& AWrapperClass, bool APublishMembers);
  void AddUnits(std::span<const TQOBUnitWrapperClass* const> AWrapperClasses, bool APublishMembers);
  // Every registered unit wrapper, in registration order.
  void AddAllUnits(bool APublishMembers);
  ComPtr<IDispatch> GetUnitInstance(const TQOBUnitWrapperClass& AWrapperClass);
  // Installs the handler of script procedure AProcName in an event property
  // of AInstance (an event type with a registered event wrapper).
  void HookEvent(TPersistent* AInstance, const TPropInfo& APropInfo, const WideString& AProcName);
  void HookEvent(TPersistent* AInstance, std::u16string_view APropName,
                 const WideString& AProcName);
  // Remembers an event property that now holds one of this control's
  // handlers (AHandler), so that freeing the handlers resets it: AReset
  // clears the property of AInstance at AWhere when it still holds the
  // handler. Instances that are freed drop out of the list.
  using TEventReset = void (*)(TObject* AInstance, const void* AWhere, const TMethod& AHandler);
  void RememberHookedEvent(TObject* AInstance, const void* AWhere, TEventReset AReset,
                           const TMethod& AHandler);
  // Expires when the control is destroyed: objects that may outlive it
  // (unit instances, script handler objects) check it before use.
  std::weak_ptr<TQOBScriptControl* const> LifeToken() const noexcept { return FLifeToken; }

  // What runners read while they prepare (the control holds its item lock meanwhile).
  const TNamedItems& NamedItems() const noexcept { return FNamedItems; }
  IQOBNamedValuesHolder* NamedValuesHolder() const noexcept { return FNamedValuesHolder.get(); }

  void Loaded() override;

 protected:
  virtual void DoBeforePrepare();
  virtual void DoBeforeOpen();
  virtual void DoAfterClose();

 private:
  friend class TScriptSourceStrings;

  // Raises "Invalid script control state" unless the state is one of AStates.
  void CheckState(std::initializer_list<TQOBScriptControlState> AStates) const;
  // Raises the state error when the calling thread is inside a call of this control: it
  // must not wait for itself, nor change the life cycle under its own script.
  void RefuseFromInside() const;
  // Runs AWork with the runner as one call through the gate, in one of AStates.
  template <class TWork>
  decltype(auto) CallRunner(std::initializer_list<TQOBScriptControlState> AStates, TWork&& AWork);
  void CloseRunner();
  void ReleaseRunner() noexcept;

  // Resets the event properties that still hold this control's handlers.
  void UnhookEventHandlers() noexcept;

  WideString FAbout;
  std::atomic<TQOBScriptControlState> FState{ssInactive};
  // Open while the runner may be used: from the end of Prepare until Close begins.
  mutable TCallGate FGate;
  // Taken by Prepare, Open (not while the global code runs) and Close of threads that are
  // not inside a call of this control; recursive for the events they fire.
  std::recursive_mutex FLifeLock;
  // Guards the named items and the holder's presence; recursive for runners and events
  // that read the items while the control holds it.
  mutable std::recursive_mutex FItemsLock;
  // Counts preparations: a failed Open closes the control only if it is still its own.
  uint64_t FGeneration = 0;
  std::unique_ptr<TRunnerBase> FRunner;
  ComPtr<IDispatch> FCodeObject;
  ComPtr<IQOBNamedValuesHolder> FNamedValuesHolder;
  TNamedItems FNamedItems;
  std::vector<std::unique_ptr<TQOBScriptEventHandler>> FEventHandlers;
  TScriptSourceStrings FSource{this};
  TQOBScriptDebugger* FDebugger = nullptr;
  TQOBScriptLanguage FLanguage = slVBScript;
  bool FExceptionSourceInfo = true;
  WideString FSourceName;
  TNotifyEvent FAfterClose;
  TNotifyEvent FBeforePrepare;
  TNotifyEvent FBeforeOpen;
  TNotifyEvent FOnTimeLimit;
  TQOBVMLimits FLimits;
  TQOBDebugModule* FDebugModule = nullptr;
  WideString FLoadingDebugName;
  bool FLoadingActive = false;
  // Event properties holding this control's handlers (set by HookEvent or by
  // scripts), reset when the handlers go.
  struct THookedEvent {
    TObject* Instance;
    const void* Where;
    TEventReset Reset;
    TMethod Handler;
  };
  std::vector<THookedEvent> FHookedEvents;
  std::shared_ptr<TQOBScriptControl* const> FLifeToken =
      std::make_shared<TQOBScriptControl* const>(this);
};

// Every script control that exists, in creation order (a snapshot).
std::vector<TQOBScriptControl*> ScriptControlList();

// Creates the runner of a language family for a control that is being
// prepared, with the control's ExceptionSourceInfo.
using TRunnerFactory = std::unique_ptr<TRunnerBase> (*)(TQOBScriptControl* AControl,
                                                        bool AAddSrcInfo);
// Installs the runner of a family (null: none) and answers the previous
// one. Both families' runners are installed from the start; without a
// runner for a family, preparing its languages fails with "Can't create
// script engine '%s'".
TRunnerFactory SetRunnerFactory(TQOBScriptLangKind AKind, TRunnerFactory AFactory);

}  // namespace qob
