/*
 * Connects the virtual machine's type tests, exception conversions, event creation and New to the
 * wrapper layer. InstallWrapperHooks first makes sure the library's wrappers are registered. It
 * then assigns lambdas to the machine's On* hooks, each delegating to IsOfType, ExceptionIsOfType,
 * NewOfType or a conversion routine. Record types are matched by exact wrapper identity, while
 * class types are matched through InheritsFrom.
 */
#include "wrappers/type_operations.h"

#include "rtl/exception_object.h"
#include "rtl/exceptions.h"
#include "vm/virt_machine.h"
#include "wrappers/class_wrapper.h"
#include "wrappers/event_wrapper.h"
#include "wrappers/record_wrapper.h"
#include "wrappers/system_types.h"

namespace qob {

bool IsOfType(const Variant& AObj, const Variant& AType) {
  // A null type answers false. A record type needs an exact record-wrapper match; a class type
  // uses inheritance; any other kind raises a value error.
  const TQOBTypeWrapperClass* type = VarToTypeWrapperClass(AType, true);
  if (!type) return false;
  if (type->Kind() == TQOBWrapperKind::Record) {
    TQOBDispWrapper* wrapper = VarToWrapper(AObj, true);
    if (wrapper && !dynamic_cast<TQOBRecordWrapper*>(wrapper)) QOBRaiseValueError();
    return wrapper && &wrapper->WrapperClass() == type;
  }
  TObject* object = ClassWrapperFromVar(AObj, nullptr);
  if (type->Kind() != TQOBWrapperKind::Class) QOBRaiseValueError();
  return object &&
         object->InheritsFrom(static_cast<const TQOBClassWrapperClass*>(type)->GetObjectClass());
}

bool ExceptionIsOfType(const std::exception_ptr& E, const Variant& AType) {
  // A nil type matches any exception object, and a value that holds no Exception answers false.
  TClass type = ClassFromVar(AType, nullptr);
  const Exception* e = ExceptionObjectOf(E);
  return e && (!type || e->InheritsFrom(type));
}

Variant NewOfType(const Variant& AType, const Variant* AArgs, int32_t AArgCount) {
  // Record types take no arguments. Kinds other than record and class yield an empty Variant.
  // Classes need a member named Create flagged as a constructor.
  const TQOBTypeWrapperClass* type = VarToTypeWrapperClass(AType, true);
  if (!type) QOBRaiseValueError();
  if (type->Kind() == TQOBWrapperKind::Record) {
    if (AArgCount != 0) QOBRaiseWrongArgCount(u"New");
    return static_cast<const TQOBRecordWrapperClass*>(type)->Create()->ToVariant();
  }
  if (type->Kind() != TQOBWrapperKind::Class) return {};
  const TQOBDispInfo& info = type->DispInfo();
  const int32_t id = info.FindName(u"Create", false);
  if (id <= 0 || !info.GetItem(id).Has(iiaConstructor))
    throw EOleSysError(WideString(u"No constructor found."), E_FAIL);
  const TQOBInvokeItem& item = info.GetItem(id);
  // A count equal to ParamCount, or at least MinParamCount, passes. With ParamCount 2 and
  // MinParamCount 1, zero arguments are rejected.
  if (AArgCount != item.ParamCount && AArgCount < item.MinParamCount) QOBRaiseWrongArgCount(u"New");
  return type->ClassInvokeItem(item, AArgs, AArgCount, false);
}

void InstallWrapperHooks(TQOBVirtMachine& AVM, TQOBScriptControl* AScriptControl) {
  // Exception objects handed to scripts need the library's class wrappers.
  QOBRegisterWrappers();
  AVM.OnIsTest = [](TQOBVirtMachine*, const Variant& AObj, const Variant& AType, bool& AResult) {
    AResult = IsOfType(AObj, AType);
  };
  AVM.OnExceptionIsTest = [](TQOBVirtMachine*, const std::exception_ptr& E, const Variant& AType,
                             bool& AResult) { AResult = ExceptionIsOfType(E, AType); };
  AVM.OnVarToException = [](TQOBVirtMachine*, const Variant& V, std::exception_ptr& AResult) {
    // AResult is only overwritten when the value converts to an exception; otherwise whatever the
    // machine put there is left alone.
    if (std::exception_ptr e = VarToException(V)) AResult = e;
  };
  AVM.OnExceptionToVar = [](TQOBVirtMachine*, const std::exception_ptr& E, Variant& AResult) {
    AResult = ExceptionToVar(E);
  };
  // The script control pointer is captured by value, so every event made through this machine
  // binds to that control.
  AVM.OnEventMake = [AScriptControl](TQOBVirtMachine*, const WideString& AProcName,
                                     Variant& AResult) {
    AResult = EventHandlerToVar(AScriptControl, AProcName);
  };
  AVM.OnNew = [](TQOBVirtMachine*, const Variant& AType, Variant* AArgs, int32_t AArgCount,
                 Variant& AResult) { AResult = NewOfType(AType, AArgs, AArgCount); };
}

}  // namespace qob
