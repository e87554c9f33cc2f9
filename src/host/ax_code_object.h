// TAXCodeObject: the code object of a script run by an engine, as the
// control hands it to hosts and other scripts. It passes calls to the
// engine's script dispatch and turns an error the engine reported during a
// call into the caller's exception information, message and place included.
#pragma once

#include "host/ax_error_holder.h"
#include "ole/dispatch_object.h"

namespace qob {

class TAXCodeObject final : public DispatchObject {
 public:
  TAXCodeObject(TAXScriptErrorHolder* AErrorHolder, ComPtr<IDispatch> AOrigin) noexcept
      : FErrorHolder(AErrorHolder), FOrigin(std::move(AOrigin)) {}

  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, const char16_t** names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* excepInfo, uint32_t* argErr) override;

 private:
  ComPtr<TAXScriptErrorHolder> FErrorHolder;
  ComPtr<IDispatch> FOrigin;
};

}  // namespace qob
