// A host object whose members are lambdas, for tests where a script calls the host.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ole/dispatch_object.h"

namespace qob::testing {

// A host object whose members are lambdas; dispatch ids count from 1 in the
// order members are added.
class THostObject final : public DispatchObject {
 public:
  using TMember = std::function<HRESULT(uint16_t AFlags, DISPPARAMS* AParams, Variant* AResult)>;

  static ComPtr<THostObject> New() { return ComPtr<THostObject>(new THostObject); }
  // Appends without checking names, and the dispatch id is the position plus one. With duplicate
  // names, lookup finds the first, so a later duplicate is unreachable. Returns *this so that
  // calls chain.
  THostObject& Member(std::u16string AName, TMember AMember) {
    FMembers.emplace_back(std::move(AName), std::move(AMember));
    return *this;
  }
  // A read-only property.
  THostObject& Value(std::u16string AName, Variant AValue) {
    // AValue is captured by copy and returned for any flags or arguments; a null result pointer is
    // skipped.
    return Member(std::move(AName), [AValue](uint16_t, DISPPARAMS*, Variant* AResult) {
      if (AResult) *AResult = AValue;
      return S_OK;
    });
  }

  // Only names[0] is looked up; an unknown name also sets ids[0] to DISPID_UNKNOWN.
  HRESULT GetIDsOfNames(REFIID, const char16_t** names, uint32_t, LCID, DISPID* ids) override {
    for (size_t i = 0; i < FMembers.size(); ++i)
      if (SameName(FMembers[i].first, names[0])) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, Variant* result,
                 EXCEPINFO*, uint32_t*) override {
    // Without FDefault, DISPID_VALUE falls below 1 and gets DISP_E_MEMBERNOTFOUND.
    if (id == DISPID_VALUE && FDefault) return FDefault(flags, params, result);
    if (id < 1 || static_cast<size_t>(id) > FMembers.size()) return DISP_E_MEMBERNOTFOUND;
    return FMembers[static_cast<size_t>(id - 1)].second(flags, params, result);
  }
  // Empty until a test sets it; it serves calls on the object's default member.
  TMember FDefault;

 private:
  // Folds only ASCII a–z, so names match case-insensitively only in ASCII; lengths must be equal.
  static bool SameName(const std::u16string& A, std::u16string_view B) {
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
      if (upper(A[i]) != upper(B[i])) return false;
    return true;
  }
  std::vector<std::pair<std::u16string, TMember>> FMembers;
};

}  // namespace qob::testing
