// Direct calls: an object of this process may take a call or a property
// read by dispatch id with the caller's arguments as they stand, without
// the DISPPARAMS block, the EXCEPINFO record and the generic checks of
// IDispatch::Invoke. It answers exactly as Invoke would, or declines.
#pragma once

#include <span>

#include "ole/com.h"
#include "ole/name_scope.h"
#include "ole/variant.h"

namespace qob {

// {AB420C8F-59F9-4D5C-A0F0-1F5DDAF8187A}: answered by QueryInterface with
// the object's IQOBDirectInvoke side, without a reference (the caller holds
// the object already). Direct calls go by ids the caller keeps, hence the
// name scope.
inline constexpr GUID IID_IQOBDirectInvoke = {
    0xAB420C8F, 0x59F9, 0x4D5C, {0xA0, 0xF0, 0x1F, 0x5D, 0xDA, 0xF8, 0x18, 0x7A}};

class IQOBDirectInvoke : public IQOBNameScope {
 public:
  // Does what Invoke(ADispId, AFlags) would with AArgs (first argument
  // first, by-reference entries written through as Invoke writes them) and
  // answers true, when that is a plain method call or property read.
  // Anything else (a property put, a count or kind the member does not
  // take, ...) declines: false, and nothing has run. A member's failure is
  // thrown as it is; ExceptionResult turns it into what Invoke answers.
  virtual bool DirectInvoke(DISPID ADispId, uint16_t AFlags, std::span<const Variant> AArgs,
                            Variant* AResult) = 0;
  // Inside a handler of what DirectInvoke threw: the HRESULT and EXCEPINFO
  // that Invoke answers for that exception.
  virtual HRESULT ExceptionResult(EXCEPINFO& AInfo) noexcept = 0;

 protected:
  ~IQOBDirectInvoke() = default;
};

// The direct side of AObject, or nil.
inline IQOBDirectInvoke* QOBDirectInvokeOf(IDispatch* AObject) noexcept {
  void* side = nullptr;
  if (AObject->QueryInterface(IID_IQOBDirectInvoke, &side) != S_OK) return nullptr;
  return static_cast<IQOBDirectInvoke*>(side);
}

}  // namespace qob
