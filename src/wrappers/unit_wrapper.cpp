/*
 * Builds a unit's member table and answers script calls on unit objects. RegisterMembers fills the
 * data with routines, constants, variables and types. PublishEnumerators then appends the values
 * of each enumeration type that was added, so enumerator items follow all others and are told
 * apart by index alone. At call time an item with a procedure runs it, an enumerator item yields
 * its stored integer and a type item yields the type's metatype. A process-wide list holds each
 * registered unit class once.
 */
#include "wrappers/unit_wrapper.h"

#include <algorithm>
#include <mutex>

#include "host/script_control.h"

namespace qob {

namespace {

struct TUnitWrapperList {
  std::mutex Lock;
  std::vector<const TQOBUnitWrapperClass*> Classes;
};

TUnitWrapperList& UnitWrappers() {
  // Allocated and never freed, so the list stays valid during static destruction.
  static auto* list = new TUnitWrapperList();
  return *list;
}

}  // namespace

WideString TQOBEnumWrapperClass::GetTypeName() const {
  PTypeRecord type = GetEnumTypeInfo();
  // A subclass without a type record must override GetTypeName; reaching this line otherwise is an
  // assertion failure.
  if (!type)
    throw EAssertionFailed(
        WideString(u"An enumeration wrapper without type record "
                   u"must name its type."));
  return WideString(type->Name);
}

void TQOBUnitWrapperData::AddConstant(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                      const TQOBTypeWrapperClass* AType, TVarType AVarType) {
  // Readable only, with no parameters and at instance level: a constant is read but never
  // assigned.
  AddPropertyItem(AName, AInvokeProc, TQOBMembersData::DebugTypeOf(AType, AVarType), true, false, 0,
                  false, false, false);
}

void TQOBUnitWrapperData::AddVariable(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                      const TQOBTypeWrapperClass* AType) {
  AddPropertyItem(AName, AInvokeProc, TQOBMembersData::DebugTypeOf(AType), true, true, 0, false,
                  false, false);
}

void TQOBUnitWrapperData::AddProcedure(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                       int32_t AParamsCount, bool AHasOptionalParams) {
  AddMethodItem(AName, AInvokeProc, AParamsCount, {}, AHasOptionalParams, false, false);
}

void TQOBUnitWrapperData::AddFunction(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                      const TQOBTypeWrapperClass* AResultType, int32_t AParamsCount,
                                      bool AHasOptionalParams) {
  AddMethodItem(AName, AInvokeProc, AParamsCount, TQOBMembersData::DebugTypeOf(AResultType),
                AHasOptionalParams, false, false);
}

void TQOBUnitWrapperData::AddType(const TQOBTypeWrapperClass& AWrapperClass) {
  // No procedure: the unit answers a type member with the type's metatype.
  TQOBInvokeItem& item =
      AddPropertyItem(AWrapperClass.GetTypeName(), nullptr, AWrapperClass.DebugTypeFunc(), true,
                      false, 0, false, false, false);
  // FTypes is indexed by item index and padded with nils, so that other items map to nil; e.g. a
  // type added as item 5 while FTypes has 2 entries grows it to 6.
  const auto index = static_cast<size_t>(item.Index);
  if (FTypes.size() <= index) FTypes.resize(index + 1, nullptr);
  FTypes[index] = &AWrapperClass;
  // An enumeration is only noted here; its values become items later, after every other member.
  if (AWrapperClass.Kind() == TQOBWrapperKind::Enum)
    FFoundEnums.push_back(static_cast<const TQOBEnumWrapperClass*>(&AWrapperClass));
}

void TQOBUnitWrapperData::PublishEnumerators() {
  // Taken before any enumerator is added: every item at or above this index is an enumerator.
  FNonEnumCount = DispInfo().GetCount();
  for (const TQOBEnumWrapperClass* type : FFoundEnums) {
    std::vector<TQOBEnumerator> values;
    if (PTypeRecord info = type->GetEnumTypeInfo()) {
      // E.g. MinValue 1 and MaxValue 3 read EnumNames[0] to EnumNames[2]; an empty name is skipped
      // and gets no item.
      for (int32_t v = info->MinValue; v <= info->MaxValue(); ++v) {
        std::u16string_view name = info->EnumNames[static_cast<size_t>(v - info->MinValue)];
        if (!name.empty()) values.push_back({WideString(name), v});
      }
    } else {
      values = type->GetEnumerators();
    }
    for (const TQOBEnumerator& value : values) {
      AddPropertyItem(value.Name, nullptr, type->DebugTypeFunc(), true, false, 0, false, false,
                      false);
      // Kept parallel to the items just added: item FNonEnumCount + k has the value
      // FEnumerators[k].
      FEnumerators.push_back(value.Value);
    }
  }
  FFoundEnums.clear();
}

const TQOBTypeWrapperClass* TQOBUnitWrapperData::TypeOfItem(int32_t AIndex) const {
  const auto index = static_cast<size_t>(AIndex);
  // Negative indices wrap to large values, so they, like indices past the vector, give nil.
  return index < FTypes.size() ? FTypes[index] : nullptr;
}

TQOBUnitWrapper* TQOBUnitWrapperClass::Create(TQOBScriptControl* AScriptControl) const {
  return new TQOBUnitWrapper(*this, AScriptControl);
}

std::unique_ptr<TQOBDispWrapperData> TQOBUnitWrapperClass::CreateWrapperData() const {
  return std::make_unique<TQOBUnitWrapperData>(*this);
}

void TQOBUnitWrapperClass::InitWrapperData(TQOBDispWrapperData& AData) const {
  auto& data = static_cast<TQOBUnitWrapperData&>(AData);
  // The order is required: enumerators must be appended after every registered member for the
  // index split to hold.
  RegisterMembers(data);
  data.PublishEnumerators();
}

TQOBUnitWrapper::TQOBUnitWrapper(const TQOBUnitWrapperClass& AClass,
                                 TQOBScriptControl* AScriptControl)
    : TQOBDispWrapper(AClass),
      FScriptControl(AScriptControl),
      FAlive(AScriptControl ? AScriptControl->LifeToken()
                            : std::weak_ptr<TQOBScriptControl* const>()) {}

TQOBScriptControl* TQOBUnitWrapper::ScriptControl() const {
  // The weak token expires once the control's owner is gone, so a unit kept past its control
  // raises instead of returning a dangling pointer; without a control it always raises.
  if (!FScriptControl || FAlive.expired())
    throw EOleSysError(WideString(u"Object has been destroyed."), E_FAIL);
  return FScriptControl;
}

Variant TQOBUnitWrapper::InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                    int32_t AArgsSize, bool IsGet) {
  // Routines, constants and variables run their procedure; enumeration
  // values and types have none.
  if (AItem.InvokeProc) {
    TQOBInvokeObj self;
    self.Wrapper = this;
    return AItem.InvokeProc(self, AArgs, AArgsSize, IsGet);
  }
  const auto& data = static_cast<const TQOBUnitWrapperData&>(WrapperClass().GetWrapperData());
  // Enumerator items have no procedure and come last, so their index picks their value.
  if (AItem.Index >= data.NonEnumCount()) return Variant(data.EnumeratorValue(AItem.Index));
  if (const TQOBTypeWrapperClass* type = data.TypeOfItem(AItem.Index)) return type->GetMetatype();
  return Variant();
}

void RegisterUnitWrapper(const TQOBUnitWrapperClass& AWrapperClass) {
  TUnitWrapperList& list = UnitWrappers();
  std::lock_guard lock(list.Lock);
  // The linear search keeps each class once, in the order of first registration.
  if (std::find(list.Classes.begin(), list.Classes.end(), &AWrapperClass) == list.Classes.end())
    list.Classes.push_back(&AWrapperClass);
}

std::vector<const TQOBUnitWrapperClass*> GetUnitWrappers() {
  TUnitWrapperList& list = UnitWrappers();
  std::lock_guard lock(list.Lock);
  // A copy is returned, so callers iterate without holding the lock.
  return list.Classes;
}

}  // namespace qob
