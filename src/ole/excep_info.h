// Exceptions through IDispatch::Invoke: a callee turns its exception into an
// EXCEPINFO (DISP_E_EXCEPTION), and the caller raises one of its own from
// it. The place and script call stack a script error recorded travel along,
// so that an error crossing a script's code object from any caller still
// shows where it was raised and through which scripts.
#pragma once

#include "ole/com.h"
#include "rtl/exceptions.h"

namespace qob {

// Keeps the place E recorded (if any) with the EXCEPINFO that reports it.
void KeepSourceInfo(const Exception& E, EXCEPINFO& AInfo);

// Gives E the place kept in AInfo, when E reports AInfo's description
// unchanged (the place names that message).
void RestoreSourceInfo(Exception& E, const EXCEPINFO& AInfo);

// The EOleException a DISP_E_EXCEPTION answer with AInfo stands for: the
// callee's description, code (AResult when it gave none), source, help and
// recorded place.
[[noreturn]] void RaiseOleException(const EXCEPINFO& AInfo, HRESULT AResult);

}  // namespace qob
