// A host object for engine tests: a property Value, a method Add(a, b), a
// read-only Answer (42) and a method Fail that raises "host says no".
#pragma once

#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "rtl/exceptions.h"

namespace qob::testing {

class TTestHostObject final : public DispatchObject {
 public:
  // DISPIDs start at 1 and follow in order: idAdd is 2, idAnswer 3, idFail 4.
  enum : DISPID { idValue = 1, idAdd, idAnswer, idFail };

  Variant Value = Variant(0);
  // Points at a flag owned by the test, so the test can see when the last reference is released.
  bool* Destroyed = nullptr;  // set when the object goes

  ~TTestHostObject() override {
    if (Destroyed) *Destroyed = true;
  }

  HRESULT GetIDsOfNames(REFIID, const char16_t** names, uint32_t count, LCID,
                        DISPID* ids) override {
    static constexpr std::pair<std::u16string_view, DISPID> kMembers[] = {
        {u"Value", idValue}, {u"Add", idAdd}, {u"Answer", idAnswer}, {u"Fail", idFail}};
    // Only names[0] is looked up, with exact case; every other requested id stays DISPID_UNKNOWN.
    for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    for (const auto& [name, id] : kMembers)
      if (name == names[0]) {
        ids[0] = id;
        return S_OK;
      }
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO* excepInfo, uint32_t*) override {
    // Missing params count as zero arguments.
    const uint32_t count = params ? params->cArgs : 0;
    switch (id) {
      case idValue:
        if (flags & DISPATCH_PROPERTYPUT) {
          // Deref follows a by-reference argument, so the stored value is the argument itself.
          Value = params->rgvarg[0].Deref();
          return S_OK;
        }
        if (result) *result = Value;
        return S_OK;
      case idAnswer:
        if (flags & DISPATCH_PROPERTYPUT) return DISP_E_MEMBERNOTFOUND;
        if (result) *result = Variant(42);
        return S_OK;
      case idAdd:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        // Arguments arrive in reverse order, so rgvarg[1] is the first and rgvarg[0] the second:
        // Add(40, 2) gives 40 + 2 = 42.
        if (count != 2) return DISP_E_BADPARAMCOUNT;
        try {
          if (result)
            *result = Variant(VarToInt32(params->rgvarg[1].Deref()) +
                              VarToInt32(params->rgvarg[0].Deref()));
        } catch (const Exception&) {
          // A failed conversion, such as an object argument, answers DISP_E_TYPEMISMATCH, which
          // scripts see as "Type mismatch."
          return DISP_E_TYPEMISMATCH;
        }
        return S_OK;
      case idFail:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (excepInfo) {
          *excepInfo = EXCEPINFO();
          // The description travels in EXCEPINFO alongside DISP_E_EXCEPTION and becomes the
          // script's error message.
          excepInfo->bstrDescription = WideString(u"host says no");
          excepInfo->scode = E_FAIL;
        }
        return DISP_E_EXCEPTION;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
};

}  // namespace qob::testing
