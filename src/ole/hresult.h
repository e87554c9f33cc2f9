// HRESULT codes with their OLE values, and their texts.
#pragma once

#include <cstdint>

#include "ole/widestring.h"

namespace qob {

using HRESULT = int32_t;

// Reinterprets the unsigned literal as a signed HRESULT: a value with the top bit set, such as
// 0x80004005, becomes negative, which is what Failed tests.
constexpr HRESULT MakeHResult(uint32_t value) {
  return static_cast<HRESULT>(value);
}
// Any nonnegative code succeeds, so S_FALSE (1) counts as success even though it differs from
// S_OK.
constexpr bool Succeeded(HRESULT hr) {
  return hr >= 0;
}
// Failure is the sign bit alone; the facility and code bits are not looked at.
constexpr bool Failed(HRESULT hr) {
  return hr < 0;
}

inline constexpr HRESULT S_OK = 0;
// A success code that differs from S_OK; callers that compare against S_OK, as QOBDirectInvokeOf
// does, treat it as a refusal.
inline constexpr HRESULT S_FALSE = 1;
// Generic COM failures come first; the DISP_E_ group that follows is what IDispatch calls answer.
inline constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
inline constexpr HRESULT E_ABORT = MakeHResult(0x80004004);
inline constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
// Invoke answers this when the callee filled the EXCEPINFO; DispatchInvoke then raises from that
// record instead of from the bare code.
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = MakeHResult(0x8002000C);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHResult(0x8002000D);
// DispatchInvoke raises this itself for a property put that is given no value.
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
inline constexpr HRESULT DISP_E_BADCALLEE = MakeHResult(0x80020010);
inline constexpr HRESULT DISP_E_NOTACOLLECTION = MakeHResult(0x80020011);
inline constexpr HRESULT DISP_E_DIVBYZERO = MakeHResult(0x80020012);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
inline constexpr HRESULT MK_E_UNAVAILABLE = MakeHResult(0x800401E3);
inline constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3);

// The system's text for an HRESULT ("Unspecified error", "Unknown name.", ...);
// unknown codes give a generic text that names the code in hexadecimal.
WideString HResultText(HRESULT hr);

}  // namespace qob
