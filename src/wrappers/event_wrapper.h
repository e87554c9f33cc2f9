// Event wrappers: method-pointer (event) types. A script names one of its
// procedures as a handler (`@Proc`, `GetRef("Proc")`) and gets a script
// handler object; assigning that to an event property of a host object
// installs the control's handler for the procedure, which runs it when the
// event fires.
#pragma once

#include "host/script_event_handler.h"
#include "rtl/persistent.h"
#include "wrappers/type_wrapper.h"

namespace qob {

class TQOBScriptControl;

class TQOBEventWrapperClass : public TQOBTypeWrapperClass {
 public:
  TQOBEventWrapperClass() noexcept : TQOBTypeWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Event; }
  TVarType GetDebugType() const override { return varDispatch; }
  WideString GetTypeName() const override { return WideString(GetEventType()->Name); }
  // The event's type record, by which event properties find this class.
  virtual PTypeRecord GetEventType() const = 0;
  // The script event handler class that serves this event type.
  virtual TQOBScriptEventHandlerClass GetScriptHandlerClass() const = 0;
};

// A host event method as a script value.
class TQOBEventWrapper final : public TQOBDispWrapper {
 public:
  TQOBEventWrapper(const TQOBEventWrapperClass& AClass, const TMethod& AValue) noexcept
      : TQOBDispWrapper(AClass), FValue(AValue) {}
  const TMethod& Value() const noexcept { return FValue; }

 private:
  TMethod FValue;
};

// Stands for the procedure `ProcName` of a script control; no members.
class TQOBScriptHandlerWrapper final : public TQOBDispWrapper {
 public:
  TQOBScriptHandlerWrapper(TQOBScriptControl* AScriptControl, WideString AProcName);
  // The control; "Object has been destroyed." once it is gone.
  TQOBScriptControl* ScriptControl() const;
  const WideString& ProcName() const noexcept { return FProcName; }

 private:
  TQOBScriptControl* FScriptControl;
  std::weak_ptr<TQOBScriptControl* const> FAlive;
  WideString FProcName;
};

// The event wrapper registry, keyed by event type; the first registration stands.
void RegisterEventWrapper(const TQOBEventWrapperClass& AWrapperClass);
// The event wrapper class of an event type; "Event type %s is not
// registered." when there is none.
const TQOBEventWrapperClass& FindEventWrapper(PTypeRecord AEventType);

// The script value standing for procedure `AProcName` of a control.
Variant EventHandlerToVar(TQOBScriptControl* AScriptControl, const WideString& AProcName);
// The method to store in an event property of type `AEventClass`: the
// control's handler for a script handler object, the method of an event
// wrapper, none for Empty, Null or nil. Anything else is the value error.
// `AControl` receives the control whose handler it is (nil for others).
TMethod VarToEventMethod(const Variant& V, const TQOBEventWrapperClass& AEventClass,
                         TQOBScriptControl** AControl = nullptr);
// Remembers that an event field of `AInstance` holds a handler of
// `AControl`; when the control frees its handlers, `AReset` clears the field
// if it still holds `AHandler`.
using TQOBFieldReset = void (*)(TObject* AInstance, const TMethod& AHandler);
void QOBRememberHookedEvent(TQOBScriptControl& AControl, TObject* AInstance, TQOBFieldReset AReset,
                            const TMethod& AHandler);
// An event method as a script value (nil when unassigned).
Variant EventMethodToVar(const TMethod& AMethod, const TQOBEventWrapperClass& AEventClass);

// TNotifyEvent: its wrapper class and its script handler, which calls the
// procedure with the sender.
const TQOBEventWrapperClass& TNotifyEventWrapperClass();

}  // namespace qob
