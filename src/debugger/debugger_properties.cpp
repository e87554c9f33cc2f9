/*
 * Builds the published-property records of the script debugger and its modules and registers them
 * with the property registry. Each record pairs a name and a type record with lambdas that cast
 * the TPersistent back to the concrete class and call its accessors. The slot a lambda sits in
 * tells its kind: slots three and four carry Variant values, five and six carry method values, and
 * seven and eight carry objects. Events go through the DebuggerEvent template, and
 * PublishScriptDebuggerProperties runs Register only on its first call.
 */
#include "debugger/debugger_properties.h"

#include "debugger/script_debugger.h"
#include "ole/variant_convert.h"

namespace qob {

namespace {

// Object-valued properties carry the class record of their target class. The event type records
// name only a method type.
constexpr TTypeRecord kDebugModulesType{
    tkClass, u"TQOBDebugModules", {}, 0, &TQOBDebugModules::ClassRecord};
constexpr TTypeRecord kServiceProviderType{
    tkClass, u"TQOBServiceProvider", {}, 0, &TQOBServiceProvider::ClassRecord};
constexpr TTypeRecord kBreakEventType{tkMethod, u"TQOBBreakEvent"};
constexpr TTypeRecord kInvalidBreakpointEventType{tkMethod, u"TQOBInvalidBreakpointEvent"};
constexpr TTypeRecord kFormatDebugMsgEventType{tkMethod, u"TQOBFormatDebugMsgEvent"};
constexpr TTypeRecord kLogMessageEventType{tkMethod, u"TQOBLogMessageEvent"};

// Downcast helpers with no runtime check. Every accessor below is registered for
// TQOBScriptDebugger::StaticClass(), so the TPersistent passed in is taken to be a debugger.
TQOBScriptDebugger& Debugger(TPersistent& AInstance) {
  return static_cast<TQOBScriptDebugger&>(AInstance);
}
const TQOBScriptDebugger& Debugger(const TPersistent& AInstance) {
  return static_cast<const TQOBScriptDebugger&>(AInstance);
}

// An event property read and written through the debugger's accessors.
template <TMethod (TQOBScriptDebugger::*Getter)() const,
          void (TQOBScriptDebugger::*Setter)(const TMethod&)>
TPropInfo DebuggerEvent(std::u16string_view AName, PTypeRecord AType) {
  // The Variant slots stay null, and slots five and six take the method getter and setter. Because
  // the member pointers are template arguments, each instantiation gets capture-free lambdas that
  // fit the record's function slots.
  return {AName,
          AType,
          nullptr,
          nullptr,
          [](const TPersistent& d) { return (Debugger(d).*Getter)(); },
          [](TPersistent& d, const TMethod& m) { (Debugger(d).*Setter)(m); }};
}

// The debugger gets nine properties: the Modules and ServiceProvider objects, the IsSynchBreaks
// flag and six events. The module class gets only Name.
void Register() {
  RegisterPublishedProperties(
      TQOBScriptDebugger::StaticClass(),
      {
          {u"Modules", &kDebugModulesType, nullptr, nullptr, nullptr, nullptr,
           // The collection is the debugger's own; reading the property hands it
           // out for editing, as any collection property does.
           [](const TPersistent& d) -> TObject* {
             // Getter slots receive a const object, so const_cast is needed to hand out the
             // mutable collection. The address taken is that of the reference Modules() returns.
             return &const_cast<TQOBScriptDebugger&>(Debugger(d)).Modules();
           },
           [](TPersistent& d, TObject* m) {
             // Like any collection, the modules take a copy and cannot become nothing.
             if (!m) throw EConvertError(u"Cannot assign a nil to a TQOBDebugModules");
             // The static_cast relies on the value matching the property's class record. Nothing
             // here checks its runtime class.
             Debugger(d).SetModules(static_cast<TQOBDebugModules&>(*m));
           }},
          {u"IsSynchBreaks", &kBooleanType,
           [](const TPersistent& d) { return Variant(Debugger(d).IsSynchBreaks()); },
           [](TPersistent& d, const Variant& v) { Debugger(d).SetIsSynchBreaks(VarToBool(v)); }},
          {u"ServiceProvider", &kServiceProviderType, nullptr, nullptr, nullptr, nullptr,
           [](const TPersistent& d) -> TObject* { return Debugger(d).ServiceProvider(); },
           [](TPersistent& d, TObject* p) {
             // Unlike Modules, a null provider is passed through, and SetServiceProvider then
             // detaches the debugger from its current provider.
             Debugger(d).SetServiceProvider(static_cast<TQOBServiceProvider*>(p));
           }},
          DebuggerEvent<&TQOBScriptDebugger::OnBreak, &TQOBScriptDebugger::SetOnBreak>(
              u"OnBreak", &kBreakEventType),
          DebuggerEvent<&TQOBScriptDebugger::OnResume, &TQOBScriptDebugger::SetOnResume>(
              u"OnResume", &kNotifyEventType),
          DebuggerEvent<&TQOBScriptDebugger::OnInvalidBreakpoint,
                        &TQOBScriptDebugger::SetOnInvalidBreakpoint>(u"OnInvalidBreakpoint",
                                                                     &kInvalidBreakpointEventType),
          DebuggerEvent<&TQOBScriptDebugger::OnFormatDebugMsg,
                        &TQOBScriptDebugger::SetOnFormatDebugMsg>(u"OnFormatDebugMsg",
                                                                  &kFormatDebugMsgEventType),
          DebuggerEvent<&TQOBScriptDebugger::OnLogMessage, &TQOBScriptDebugger::SetOnLogMessage>(
              u"OnLogMessage", &kLogMessageEventType),
          DebuggerEvent<&TQOBScriptDebugger::OnBreakpointsChanged,
                        &TQOBScriptDebugger::SetOnBreakpointsChanged>(u"OnBreakpointsChanged",
                                                                      &kNotifyEventType),
      });
  // Module names travel as Variants: the getter wraps Name(), and the setter converts whatever
  // arrives with VarToStr.
  RegisterPublishedProperties(
      TQOBDebugModule::StaticClass(),
      {{u"Name", &kStringType,
        [](const TPersistent& m) { return Variant(static_cast<const TQOBDebugModule&>(m).Name()); },
        [](TPersistent& m, const Variant& v) {
          static_cast<TQOBDebugModule&>(m).SetName(VarToStr(v));
        }}});
}

}  // namespace

void PublishScriptDebuggerProperties() {
  // The comma expression runs Register and yields true. The language runs a function-local
  // static's initializer exactly once, with concurrent callers blocked until it ends. An exception
  // leaves the static uninitialized, so the next call tries again.
  static const bool published = (Register(), true);
  (void)published;
}

}  // namespace qob
