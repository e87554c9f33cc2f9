/*
 * Describes a value to a debugger through a fixed name, type, value text and attributes, and
 * builds its member list only when asked, by calling the stored member function. GetPropertyInfo
 * copies only the requested fields into a fresh info. EnumMembers takes a snapshot of each
 * member's info into an enumerator and turns a break that has already ended into E_ABORT.
 */
#include "activescript/debug_property.h"

#include "activescript/active_debug.h"

namespace qob {

TDebugProperty::TDebugProperty(WideString AName, WideString AType, WideString AValue,
                               uint32_t AAttributes, TMembers AMembers)
    : FName(std::move(AName)),
      FType(std::move(AType)),
      FValue(std::move(AValue)),
      FAttributes(AAttributes),
      FMembers(std::move(AMembers)) {
  // A member fetcher makes the property expandable whatever attributes were passed, so a debugger
  // offers to open it.
  if (FMembers) FAttributes |= DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE;
}

HRESULT TDebugProperty::GetPropertyInfo(uint32_t fields, uint32_t, DebugPropertyInfo* info) {
  if (!info) return E_POINTER;
  *info = DebugPropertyInfo();
  // Unknown request bits are dropped: fields 0x65 gives ValidFields 0x25, since 0x40 is none of
  // the known flags.
  info->ValidFields =
      fields & (DBGPROP_INFO_NAME | DBGPROP_INFO_TYPE | DBGPROP_INFO_VALUE | DBGPROP_INFO_FULLNAME |
                DBGPROP_INFO_ATTRIBUTES | DBGPROP_INFO_DEBUGPROP);
  if (fields & DBGPROP_INFO_NAME) info->Name = FName;
  // The full name is the plain name, with no parent path in front.
  if (fields & DBGPROP_INFO_FULLNAME) info->FullName = FName;
  if (fields & DBGPROP_INFO_TYPE) info->Type = FType;
  if (fields & DBGPROP_INFO_VALUE) info->Value = FValue;
  if (fields & DBGPROP_INFO_ATTRIBUTES) info->Attributes = FAttributes;
  // The info takes its own reference to this property.
  if (fields & DBGPROP_INFO_DEBUGPROP) info->DebugProp = ComPtr<IDebugProperty>(this);
  return S_OK;
}

HRESULT TDebugProperty::EnumMembers(uint32_t fields, uint32_t radix, REFIID iid,
                                    IEnumDebugPropertyInfo** members) {
  if (!members) return E_POINTER;
  // Only the property-info enumerator is handed out; any other iid fails before the members are
  // fetched.
  if (!(iid == IID_IEnumDebugPropertyInfo)) return E_NOINTERFACE;
  std::vector<DebugPropertyInfo> infos;
  if (FMembers) {
    std::vector<ComPtr<IDebugProperty>> items;
    try {
      items = FMembers();
    } catch (const EDebugBreakEnded&) {
      return E_ABORT;
    } catch (...) {
      return E_FAIL;
    }
    for (const ComPtr<IDebugProperty>& item : items) {
      DebugPropertyInfo info;
      // A member whose info fails is left out, and the rest of the list is still returned.
      if (Succeeded(item->GetPropertyInfo(fields, radix, &info))) infos.push_back(std::move(info));
    }
  }
  *members = ComPtr<IEnumDebugPropertyInfo>(new TEnumDebugPropertyInfo(std::move(infos))).Detach();
  return S_OK;
}

}  // namespace qob
