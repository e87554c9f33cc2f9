// TActiveScriptError: the error object an engine hands its site's
// OnScriptError, holding the exception information and the place.
#pragma once

#include "activescript/active_script.h"
#include "ole/dispatch_object.h"

namespace qob {

class TActiveScriptError final : public ComObject<IActiveScriptError, IID_IActiveScriptError> {
 public:
  // ALine 0-based; ACharPos 0-based within the line (0 when unknown).
  TActiveScriptError(EXCEPINFO AInfo, uint64_t ASourceContext, uint32_t ALine, int32_t ACharPos,
                     WideString ALineText = {})
      : FInfo(std::move(AInfo)),
        FSourceContext(ASourceContext),
        FLine(ALine),
        FCharPos(ACharPos),
        FLineText(std::move(ALineText)) {}

  HRESULT GetExceptionInfo(EXCEPINFO* excepInfo) override;
  HRESULT GetSourcePosition(uint64_t* sourceContext, uint32_t* line, int32_t* charPos) override;
  HRESULT GetSourceLineText(WideString* sourceLine) override;

 private:
  EXCEPINFO FInfo;
  uint64_t FSourceContext;
  uint32_t FLine;
  int32_t FCharPos;
  WideString FLineText;
};

// The exception information of a failure: a description, the engine's name
// as its source and a failing status code.
EXCEPINFO ScriptExcepInfo(const WideString& ADescription, const WideString& ASource, HRESULT ACode);

// The status code of a failed dispatch call's exception information: its
// scode, else one made from its wCode, else DISP_E_EXCEPTION; never a success.
HRESULT ExcepInfoCode(const EXCEPINFO& AInfo) noexcept;

// The text of a failed dispatch call: the exception's description, else the
// text of its status code or of the HRESULT.
WideString DispatchFailureText(HRESULT AResult, const EXCEPINFO& AInfo);

}  // namespace qob
