/*
 * Answers breakpoint conditions for the engine. The condition's value goes to the default member,
 * which returns kAXConditionTrue only for the Boolean true. It offers no type information and no
 * named members, so DISPID_VALUE is its only reachable member.
 */
#include "host/ax_condition_converter.h"

namespace qob {

HRESULT TAXConditionConverter::GetTypeInfoCount(uint32_t* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TAXConditionConverter::GetIDsOfNames(REFIID, const char16_t**, uint32_t count, LCID,
                                             DISPID* ids) {
  // Every name is unknown; the ids are still set to DISPID_UNKNOWN, as the convention requires.
  for (uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TAXConditionConverter::Invoke(DISPID id, REFIID, LCID, uint16_t, DISPPARAMS* params,
                                      Variant* result, EXCEPINFO*, uint32_t*) {
  if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  if (!params || params->cArgs != 1 || params->cNamedArgs != 0) return DISP_E_BADPARAMCOUNT;
  try {
    // Deref reads through a by-reference argument, so a referenced Boolean counts too; a
    // non-Boolean value, such as a nonzero number, gives the empty text.
    const Variant& value = params->rgvarg[0].Deref();
    const bool holds = value.VType == varBoolean && value.VBoolean != VARIANT_FALSE;
    if (result) *result = Variant(WideString(holds ? kAXConditionTrue : std::u16string_view()));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace qob
