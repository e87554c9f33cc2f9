// An IDispatch object with no members, for tests where only an object's
// identity or lifetime matters. Derive from it to watch the lifetime.
#pragma once

#include "ole/dispatch_object.h"

namespace qob::testing {

class TEmptyDispatch : public DispatchObject {
 public:
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, uint16_t, DISPPARAMS*, Variant*, EXCEPINFO*,
                 uint32_t*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};

}  // namespace qob::testing
