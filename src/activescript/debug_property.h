// Debug properties: a value as engines describe it to a debugger (name,
// type, value text, attributes) with its members fetched when asked.
#pragma once

#include <functional>
#include <vector>

#include "activescript/debug_enum.h"
#include "activescript/debug_interfaces.h"
#include "ole/dispatch_object.h"

namespace qob {

class TDebugProperty final : public ComObject<IDebugProperty, IID_IDebugProperty> {
 public:
  // Fetches the members (on any thread); may raise EDebugBreakEnded.
  using TMembers = std::function<std::vector<ComPtr<IDebugProperty>>()>;
  // With AMembers the property is expandable.
  TDebugProperty(WideString AName, WideString AType, WideString AValue, uint32_t AAttributes,
                 TMembers AMembers = {});

  HRESULT GetPropertyInfo(uint32_t fields, uint32_t radix, DebugPropertyInfo* info) override;
  HRESULT EnumMembers(uint32_t fields, uint32_t radix, REFIID iid,
                      IEnumDebugPropertyInfo** members) override;

 private:
  WideString FName;
  WideString FType;
  WideString FValue;
  uint32_t FAttributes;
  TMembers FMembers;
};

}  // namespace qob
