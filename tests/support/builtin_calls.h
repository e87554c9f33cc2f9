// Built-ins of any language as their tests use them: every global object a
// language hands over, kept in order and by name, and a built-in called the
// way the interpreter calls it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/global_objects.h"
#include "compiler/name_table.h"
#include "ole/variant.h"
#include "support/source_text.h"
#include "vm/bytecode_instr.h"

namespace qob::testing {

struct TCollectedGlobals {
  // A TQOBEnumGlobalObjectsProc; AData is the TCollectedGlobals.
  static void Add(void* AData, std::unique_ptr<TQOBGlobalObject> AObject) {
    auto& self = *static_cast<TCollectedGlobals*>(AData);
    self.Order.push_back(U8(AObject->StrName().view()));
    self.Objects[AObject->FName] = std::move(AObject);
  }

  // The object of that name in any letter case.
  TQOBGlobalObject& Find(std::u16string_view AName) const {
    const auto found = Objects.find(QOBNameId(AName));
    if (found == Objects.end()) throw std::runtime_error("no global named " + U8(AName));
    return *found->second;
  }

  std::vector<std::string> Order;  // the names as handed over
  std::map<TQOBNameId, std::unique_ptr<TQOBGlobalObject>> Objects;
};

// Calls AIntrinsic with the call form ABrackets; AResultUsed tells whether
// the caller takes the value.
inline Variant CallIntrinsic(TIntrinsic& AIntrinsic, std::vector<Variant>& AArgs,
                             TQOBBracketType ABrackets, bool AResultUsed,
                             TQOBVMBase* AVM = nullptr) {
  TQOBCall call;
  call.FBracketType = ABrackets;
  call.FArgCount = static_cast<int32_t>(AArgs.size());
  call.FResMask = AResultUsed ? ~0u : 0u;
  Variant result;
  AIntrinsic.Execute(AVM, &call, AArgs.data(), result);
  return result;
}

}  // namespace qob::testing
