// Type operations on script values that the virtual machine asks its host
// for: `is` tests, typed exception handlers, `New` and raising objects; and
// their installation as a machine's hooks.
#pragma once

#include <exception>

#include "ole/variant.h"

namespace qob {

class TQOBVirtMachine;
class TQOBScriptControl;

// `AObj is AType` for a class or record type; no type is false.
bool IsOfType(const Variant& AObj, const Variant& AType);
// Whether exception `E` is of class type `AType`; no type matches every exception.
bool ExceptionIsOfType(const std::exception_ptr& E, const Variant& AType);
// A new instance of a class (through its Create constructor) or record type.
Variant NewOfType(const Variant& AType, const Variant* AArgs, int32_t AArgCount);

// Installs the type, exception, event and creation hooks on a machine whose
// scripts run for `AScriptControl` (event handlers name its procedures).
void InstallWrapperHooks(TQOBVirtMachine& AVM, TQOBScriptControl* AScriptControl);

}  // namespace qob
