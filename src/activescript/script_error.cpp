/*
 * Implements the error object's getters, plus helpers that turn dispatch exception information
 * into status codes and text.
 */
#include "activescript/script_error.h"

namespace qob {

HRESULT TActiveScriptError::GetExceptionInfo(EXCEPINFO* excepInfo) {
  if (!excepInfo) return E_POINTER;
  *excepInfo = FInfo;
  return S_OK;
}

HRESULT TActiveScriptError::GetSourcePosition(uint64_t* sourceContext, uint32_t* line,
                                              int32_t* charPos) {
  if (sourceContext) *sourceContext = FSourceContext;
  if (line) *line = FLine;
  if (charPos) *charPos = FCharPos;
  return S_OK;
}

// E_FAIL when no line text was given, since the constructor's default is empty.
HRESULT TActiveScriptError::GetSourceLineText(WideString* sourceLine) {
  if (!sourceLine) return E_POINTER;
  if (FLineText.empty()) return E_FAIL;
  *sourceLine = FLineText;
  return S_OK;
}

EXCEPINFO ScriptExcepInfo(const WideString& ADescription, const WideString& ASource,
                          HRESULT ACode) {
  EXCEPINFO info;
  info.bstrDescription = ADescription;
  info.bstrSource = ASource;
  // A success code is replaced with E_FAIL, so the information always carries a failure.
  info.scode = Failed(ACode) ? ACode : E_FAIL;
  return info;
}

HRESULT ExcepInfoCode(const EXCEPINFO& AInfo) noexcept {
  if (Failed(AInfo.scode)) return AInfo.scode;
  // A control's error number, as automation servers give it in wCode.
  if (AInfo.wCode != 0) return MakeHResult(0x800A0000u | AInfo.wCode);
  return DISP_E_EXCEPTION;
}

WideString DispatchFailureText(HRESULT AResult, const EXCEPINFO& AInfo) {
  // Only DISP_E_EXCEPTION carries exception information; any other result is described by its own
  // text.
  if (AResult != DISP_E_EXCEPTION) return HResultText(AResult);
  if (!AInfo.bstrDescription.empty()) return AInfo.bstrDescription;
  return HResultText(ExcepInfoCode(AInfo));
}

}  // namespace qob
