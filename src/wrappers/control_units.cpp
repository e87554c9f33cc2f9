// The script control's operations that publish host classes and units and
// hook script procedures into host events: they live with the wrappers
// they are built on.
#include "host/host_errors.h"
#include "host/script_control.h"
#include "rtl/format.h"
#include "wrappers/event_wrapper.h"
#include "wrappers/object_registry.h"
#include "wrappers/system_types.h"

namespace qob {

// Publishes host components and unit wrappers as script objects, and hooks named script procedures
// into host event properties. Each public entry point calls QOBRegisterWrappers first, so the
// wrapper registries are filled before any lookup. HookEvent installs the handler and then records
// how to undo it, under the object registry's lock. A watch on the hooked object drops its records
// when the registry reports that object. UnhookEventHandlers resets each remaining property only
// if it still holds the handler installed here.
void TQOBScriptControl::AddChildren(TComponent* AOwner, bool APublishMembers) {
  QOBRegisterWrappers();
  for (int i = 0; i < AOwner->ComponentCount(); ++i) {
    TComponent* child = AOwner->Components(i);
    // Components without a name are skipped, since a script can only reach a published object by
    // its name.
    if (!child->Name().empty()) AddObject(child->Name(), TObject_sw::ToVar(child), APublishMembers);
  }
}

ComPtr<IDispatch> TQOBScriptControl::GetUnitInstance(const TQOBUnitWrapperClass& AWrapperClass) {
  QOBRegisterWrappers();
  return ComPtr<IDispatch>(AWrapperClass.Create(this));
}

void TQOBScriptControl::AddUnit(const TQOBUnitWrapperClass& AWrapperClass, bool APublishMembers) {
  // Each call builds a fresh unit instance through GetUnitInstance and publishes it under the
  // unit's name.
  ComPtr<IDispatch> instance = GetUnitInstance(AWrapperClass);
  AddObject(AWrapperClass.GetUnitName(), Variant(instance.get()), APublishMembers);
}

void TQOBScriptControl::AddUnits(std::span<const TQOBUnitWrapperClass* const> AWrapperClasses,
                                 bool APublishMembers) {
  for (const TQOBUnitWrapperClass* wrapperClass : AWrapperClasses)
    AddUnit(*wrapperClass, APublishMembers);
}

void TQOBScriptControl::AddAllUnits(bool APublishMembers) {
  QOBRegisterWrappers();
  AddUnits(GetUnitWrappers(), APublishMembers);
}

void TQOBScriptControl::HookEvent(TPersistent* AInstance, const TPropInfo& APropInfo,
                                  const WideString& AProcName) {
  QOBRegisterWrappers();
  // FindEventWrapper throws before anything is changed when the property's event type has no
  // registered wrapper class.
  const TQOBEventWrapperClass& eventClass = FindEventWrapper(APropInfo.PropType);
  const TMethod handler =
      GetEventHandler(AProcName, eventClass.GetScriptHandlerClass())->GetHandler();
  SetMethodProp(*AInstance, APropInfo, handler);
  // The reset lambda captures nothing: it gets the instance back through AObject and the property
  // back through AWhere.
  RememberHookedEvent(
      AInstance, &APropInfo,
      [](TObject* AObject, const void* AWhere, const TMethod& AHandler) {
        auto& instance = static_cast<TPersistent&>(*AObject);
        const auto& prop = *static_cast<const TPropInfo*>(AWhere);
        // Clears the property only while it still holds this handler, so a handler assigned later
        // by other code is left in place.
        if (GetMethodProp(instance, prop) == AHandler) SetMethodProp(instance, prop, TMethod());
      },
      handler);
}

void TQOBScriptControl::RememberHookedEvent(TObject* AInstance, const void* AWhere,
                                            TEventReset AReset, const TMethod& AHandler) {
  TWrapperByObject& registry = TWrapperByObject::Instance();
  // This is the same lock UnhookEventHandlers holds, so appending a hook and clearing the list
  // cannot interleave.
  std::lock_guard lock(registry.Lock());
  FHookedEvents.push_back({AInstance, AWhere, AReset, AHandler});
  // When the registry reports the watched object, every hook on it is dropped, so
  // UnhookEventHandlers never resets a property of that object.
  registry.Watch(AInstance, this, [](void* AOwner, TObject* AObject) {
    std::erase_if(static_cast<TQOBScriptControl*>(AOwner)->FHookedEvents,
                  [AObject](const THookedEvent& AHook) { return AHook.Instance == AObject; });
  });
}

void TQOBScriptControl::HookEvent(TPersistent* AInstance, std::u16string_view APropName,
                                  const WideString& AProcName) {
  const TPropInfo* prop = GetPropInfo(AInstance->ClassType(), APropName);
  // GetPropInfo gives null for an unknown name, and this overload reports that as
  // EQOBScriptControl naming the property.
  if (!prop) throw EQOBScriptControl(Format(u"Property not found: %s", {WideString(APropName)}));
  HookEvent(AInstance, *prop, AProcName);
}

void TQOBScriptControl::UnhookEventHandlers() noexcept {
  TWrapperByObject& registry = TWrapperByObject::Instance();
  std::lock_guard lock(registry.Lock());
  for (const THookedEvent& hook : FHookedEvents) {
    // Unwatched first, so the registry no longer calls back to this control for that instance.
    registry.Unwatch(hook.Instance, this);
    try {
      hook.Reset(hook.Instance, hook.Where, hook.Handler);
    } catch (...) {
      // A property without accessors cannot hold a handler: nothing to reset.
    }
  }
  // Cleared after the loop, so each hook is reset once and later hooks start from an empty list.
  FHookedEvents.clear();
}

}  // namespace qob
