/*
 * Turns runtime error kinds and failed IDispatch results into EQOBVMRuntime exceptions.
 * RuntimeErrorMessage gives each kind's text, with at most one %s that Make fills with a name; the
 * RaiseError overloads throw what Make builds, and Error wraps it in an exception_ptr for code
 * that passes errors on instead of throwing. The HRESULT overload maps two dispatch codes onto
 * script kinds and otherwise keeps the host's description and code.
 */
#include "vm/vm_runtime_error.h"

#include <cstdio>
#include <string>
#include <utility>

#include "ole/excep_info.h"
#include "ole/value_budget.h"

namespace qob {

// retOleError and retNoError have no text of their own and, like any value outside the enum, end
// on the internal-error message.
std::u16string_view RuntimeErrorMessage(TQOBRuntimeErrorType AErrorType) noexcept {
  switch (AErrorType) {
    case retUndeclaredId:
      return u"Undeclared identifier: '%s'";
    case retOutsideOfLoop:
      return u"BREAK or CONTINUE outside of loop";
    case retEBCFromFinally:
      return u"Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause";
    case retCannotAssign:
      return u"Invalid assignment";
    case retInvalidParamCount:
      return u"Invalid argument count";
    case retTypeMismatch:
      return u"Invalid type cast or type mismatch";
    case retObjectRequired:
      return u"Object required but nil found";
    case retLoopVar:
      return u"For loop control variable must be simple local variable";
    case retCannotRaiseNil:
      return u"Cannot raise nil exception";
    case retCannotRaiseLocked:
      return u"Cannot raise locked exception";
    case retLowOnlyArray:
      return u"Low can be applied only to an array";
    case retHighOnlyArray:
      return u"High can be applied only to an array";
    case retViolatesBounds:
      return u"Constant expression violates subrange bounds";
    case retInvalidDispId:
      return u"Invalid DispId";
    case retProcRequired:
      return u"Procedural type required.";
    case retValObjRequired:
      return u"Variable or constant required.";
    case retAborted:
      return u"Script execution has been aborted.";
    case retIEInvalidObjKind:
      return u"Internal error: Invalid object kind";
    case retIEInvalidBracketType:
      return u"Internal error: Invalid bracket type";
    case retIEInvalidInstr:
      return u"Internal error: Invalid instruction code";
    case retIENoBreakpointInfo:
      return u"Internal error: No breakpoint info found";
    case retStackOverflow:
      return u"Stack overflow";
    case retOleError:
    case retNoError:
      break;
  }
  return u"Internal error: Invalid exception type";
}

// Messages are made outside the script's memory budget (rtl/exceptions.h).
EQOBVMRuntime EQOBVMRuntime::Make(TQOBRuntimeErrorType AErrorType, std::u16string_view AStrName) {
  TValueBudgetScope uncharged(nullptr);
  std::u16string message(RuntimeErrorMessage(AErrorType));
  // Only the first %s is replaced: retUndeclaredId with Foo gives "Undeclared identifier: 'Foo'";
  // texts without %s ignore AStrName.
  if (size_t at = message.find(u"%s"); at != std::u16string::npos) message.replace(at, 2, AStrName);
  return EQOBVMRuntime(AErrorType, WideString(message));
}

void EQOBVMRuntime::RaiseError(TQOBRuntimeErrorType AErrorType) {
  throw Make(AErrorType, u"");
}

std::exception_ptr EQOBVMRuntime::Error(TQOBRuntimeErrorType AErrorType) {
  // The same exception as RaiseError, stored instead of thrown.
  return std::make_exception_ptr(Make(AErrorType, u""));
}

void EQOBVMRuntime::RaiseError(TQOBRuntimeErrorType AErrorType, std::u16string_view AStrName) {
  throw Make(AErrorType, AStrName);
}

void EQOBVMRuntime::RaiseError(HRESULT AInvokeRes, EXCEPINFO* EInfo, bool AFinalizeEInfo) {
  // As in Make, the message and exception are built without charging the script's budget.
  TValueBudgetScope uncharged(nullptr);
  // Unmapped failures stay retOleError with the HRESULT as their code.
  TQOBRuntimeErrorType type = retOleError;
  HRESULT code = AInvokeRes;
  WideString message;
  EXCEPINFO described;
  // These two dispatch codes become the script's own kinds, so they read like errors the script
  // raised itself.
  if (AInvokeRes == DISP_E_TYPEMISMATCH) {
    type = retTypeMismatch;
    message = WideString(RuntimeErrorMessage(type));
  } else if (AInvokeRes == DISP_E_BADPARAMCOUNT) {
    type = retInvalidParamCount;
    message = WideString(RuntimeErrorMessage(type));
  } else if (AInvokeRes == DISP_E_EXCEPTION && EInfo) {
    message = EInfo->bstrDescription;
    // The host's scode replaces the HRESULT only when it is itself a failure; a zero scode keeps
    // DISP_E_EXCEPTION.
    if (Failed(EInfo->scode)) code = EInfo->scode;
    // With AFinalizeEInfo the caller's EXCEPINFO is moved out and left empty; otherwise it is
    // copied and stays with the caller.
    described = AFinalizeEInfo ? std::exchange(*EInfo, EXCEPINFO()) : *EInfo;
  }
  // Fallbacks in turn: the system text for the code, then the code as eight hex digits, so
  // 0x1234ABCD gives "OLE error 1234abcd".
  if (message.empty()) message = HResultText(code);
  if (message.empty()) {
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %.8x", static_cast<unsigned>(code));
    message = WideString::FromUtf8(text);
  }
  EQOBVMRuntime error(type, std::move(message), code);
  // A script error from another script's code object keeps where it was raised.
  RestoreSourceInfo(error, described);
  // Thrown in every case, so this overload never returns.
  throw error;
}

}  // namespace qob
