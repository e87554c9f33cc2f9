/*
 * Keeps the registry of event wrapper classes, keyed by event type record, and converts between
 * host event methods and script values. A script value is either a script handler object, which
 * names a procedure of a script control, or an event wrapper around a host method.
 * VarToEventMethod turns either kind back into a method. The notify-event handler runs its
 * procedure with the sender's class wrapper as the only argument. Handler objects check their
 * control's life token and raise "Object has been destroyed." once that token has expired.
 */
#include "wrappers/event_wrapper.h"

#include <shared_mutex>
#include <unordered_map>

#include "host/notify_event.h"
#include "host/script_control.h"
#include "wrappers/class_wrapper.h"

namespace qob {

namespace {

struct TEventWrapperRegistry {
  std::shared_mutex Lock;
  std::unordered_map<PTypeRecord, const TQOBEventWrapperClass*> Map;
};

TEventWrapperRegistry& EventWrappers() {
  // Allocated once and never deleted, so the registry stays usable during static destruction.
  static auto* registry = new TEventWrapperRegistry();
  return *registry;
}

// Runs the script procedure with the sender when a notify event fires.
class TQOBNotifyEventHandler final : public TQOBScriptEventHandler {
  QOB_CLASS(TQOBNotifyEventHandler, TQOBScriptEventHandler)
 public:
  using TQOBScriptEventHandler::TQOBScriptEventHandler;
  TMethod GetHandler() override {
    // The handler object itself is the method's data and the callback casts it back, so this
    // object must outlive the installed method.
    return MakeNotifyEvent(
        [](void* AData, TObject* ASender) {
          auto* handler = static_cast<TQOBNotifyEventHandler*>(AData);
          // The sender is passed as its one live class wrapper; a nil sender gives a nil object.
          const Variant sender = ClassWrapperToVar(ASender);
          handler->Owner()->RunProc(handler->ProcName(), std::span<const Variant>(&sender, 1));
        },
        this);
  }
};

class TNotifyEvent_sw final : public TQOBEventWrapperClass {
 public:
  PTypeRecord GetEventType() const override { return &kNotifyEventType; }
  TQOBScriptEventHandlerClass GetScriptHandlerClass() const override {
    return TQOBScriptEventHandlerClass::Of<TQOBNotifyEventHandler>();
  }
};

[[noreturn]] void RaiseDestroyed() {
  throw EOleSysError(WideString(u"Object has been destroyed."), E_FAIL);
}

// Script handler objects have no members and no type of their own.
class TScriptHandlerWrapperClass final : public TQOBWrapperClass {
 public:
  TScriptHandlerWrapperClass() noexcept : TQOBWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Disp; }
};

}  // namespace

TQOBScriptHandlerWrapper::TQOBScriptHandlerWrapper(TQOBScriptControl* AScriptControl,
                                                   WideString AProcName)
    : TQOBDispWrapper(QOBSingleDescriptor<TScriptHandlerWrapperClass>()),
      FScriptControl(AScriptControl),
      FAlive(AScriptControl ? AScriptControl->LifeToken()
                            : std::weak_ptr<TQOBScriptControl* const>()),
      FProcName(std::move(AProcName)) {}

TQOBScriptControl* TQOBScriptHandlerWrapper::ScriptControl() const {
  // Checked on every access, so a handler that outlives its control raises instead of using that
  // control.
  if (!FScriptControl || FAlive.expired()) RaiseDestroyed();
  return FScriptControl;
}

void RegisterEventWrapper(const TQOBEventWrapperClass& AWrapperClass) {
  TEventWrapperRegistry& registry = EventWrappers();
  std::unique_lock lock(registry.Lock);
  // emplace keeps an existing entry, so the first registration for an event type stands.
  registry.Map.emplace(AWrapperClass.GetEventType(), &AWrapperClass);
}

const TQOBEventWrapperClass& FindEventWrapper(PTypeRecord AEventType) {
  TEventWrapperRegistry& registry = EventWrappers();
  {
    // A shared lock lets lookups run concurrently; the error below is thrown after the lock is
    // released.
    std::shared_lock lock(registry.Lock);
    auto found = registry.Map.find(AEventType);
    if (found != registry.Map.end()) return *found->second;
  }
  // A null type record is reported as "nil".
  throw EOleSysError(WideString(u"Event type ") +
                         WideString(AEventType ? AEventType->Name : u"nil") +
                         WideString(u" is not registered."),
                     E_FAIL);
}

Variant EventHandlerToVar(TQOBScriptControl* AScriptControl, const WideString& AProcName) {
  // A new handler object is made on each call, even for the same procedure name.
  return (new TQOBScriptHandlerWrapper(AScriptControl, AProcName))->ToVariant();
}

TMethod VarToEventMethod(const Variant& V, const TQOBEventWrapperClass& AEventClass,
                         TQOBScriptControl** AControl) {
  if (AControl) *AControl = nullptr;
  // When VarToWrapper yields no wrapper, the result is an unassigned method.
  TQOBDispWrapper* wrapper = VarToWrapper(V, true);
  if (!wrapper) return {};
  // A script handler is resolved through its control to a host method. ScriptControl raises if the
  // control is gone, and AControl reports the owning control.
  if (auto* handler = dynamic_cast<TQOBScriptHandlerWrapper*>(wrapper)) {
    TQOBScriptControl* control = handler->ScriptControl();
    if (AControl) *AControl = control;
    return control->GetEventHandler(handler->ProcName(), AEventClass.GetScriptHandlerClass())
        ->GetHandler();
  }
  // Only a wrapper of exactly this event class is accepted; any other wrapper raises the value
  // error.
  if (&wrapper->WrapperClass() == &AEventClass)
    return static_cast<TQOBEventWrapper*>(wrapper)->Value();
  QOBRaiseValueError();
}

void QOBRememberHookedEvent(TQOBScriptControl& AControl, TObject* AInstance, TQOBFieldReset AReset,
                            const TMethod& AHandler) {
  // The reset function itself is the place to remember.
  AControl.RememberHookedEvent(
      AInstance, reinterpret_cast<const void*>(AReset),
      [](TObject* AObject, const void* AWhere, const TMethod& AMethod) {
        // Casts AWhere back to the reset function and calls it with the object and the handler
        // that was installed.
        reinterpret_cast<TQOBFieldReset>(const_cast<void*>(AWhere))(AObject, AMethod);
      },
      AHandler);
}

Variant EventMethodToVar(const TMethod& AMethod, const TQOBEventWrapperClass& AEventClass) {
  // An unassigned method becomes a nil dispatch value rather than an Empty Variant.
  if (!AMethod.Assigned()) return Variant(static_cast<IDispatch*>(nullptr));
  return (new TQOBEventWrapper(AEventClass, AMethod))->ToVariant();
}

const TQOBEventWrapperClass& TNotifyEventWrapperClass() {
  return QOBSingleDescriptor<TNotifyEvent_sw>();
}

}  // namespace qob
