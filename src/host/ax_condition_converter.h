// TAXConditionConverter: the named item through which a debugger's
// breakpoint condition, evaluated by the engine, reports whether it is true.
#pragma once

#include <string_view>

#include "ole/dispatch_object.h"

namespace qob {

inline constexpr std::u16string_view kAXConditionConverterName = u"QOBCONDCVTR_946F_D2188D24F6F9";
// The result text of a condition that holds.
inline constexpr std::u16string_view kAXConditionTrue = u"QOBCONDCVTR_TRUE";

class TAXConditionConverter final : public DispatchObject {
 public:
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetIDsOfNames(REFIID iid, const char16_t** names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  // The default member with one argument: kAXConditionTrue for the Boolean
  // true, an empty text for anything else.
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* excepInfo, uint32_t* argErr) override;
};

}  // namespace qob
