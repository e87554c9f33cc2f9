/*
 * Carries a script error's recorded place across an EXCEPINFO and back onto an exception.
 */
#include "ole/excep_info.h"

namespace qob {

void KeepSourceInfo(const Exception& E, EXCEPINFO& AInfo) {
  const TExceptionSourceInfo* place = E.SourceInfo();
  AInfo.SourceInfo = place ? std::make_shared<const TExceptionSourceInfo>(*place) : nullptr;
}

void RestoreSourceInfo(Exception& E, const EXCEPINFO& AInfo) {
  // A changed description means the place no longer names this message, so nothing is restored.
  if (AInfo.SourceInfo && E.Message() == AInfo.bstrDescription) E.SetSourceInfo(*AInfo.SourceInfo);
}

void RaiseOleException(const EXCEPINFO& AInfo, HRESULT AResult) {
  // An scode of S_OK falls back to AResult.
  EOleException error(AInfo.bstrDescription, AInfo.scode != S_OK ? AInfo.scode : AResult,
                      AInfo.bstrSource, AInfo.bstrHelpFile, static_cast<int>(AInfo.dwHelpContext));
  RestoreSourceInfo(error, AInfo);
  throw error;
}

}  // namespace qob
