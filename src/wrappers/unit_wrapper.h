// Unit wrappers: a whole unit of routines, constants, variables and types as
// one object, which a script control publishes as a named global object.
// Enumeration types added to a unit publish their values as constants of it.
#pragma once

#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "wrappers/member_binding.h"

namespace qob {

class TQOBScriptControl;
class TQOBUnitWrapper;

struct TQOBEnumerator {
  WideString Name;
  int32_t Value;
};

// Enumerated types: no members of their own; the unit that adds the type
// publishes its values.
class TQOBEnumWrapperClass : public TQOBTypeWrapperClass {
 public:
  TQOBEnumWrapperClass() noexcept : TQOBTypeWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Enum; }
  TVarType GetDebugType() const override { return varInteger; }
  // The name of the type record; a class without one overrides this.
  WideString GetTypeName() const override;
  // The type record, whose values from MinValue to MaxValue are published.
  virtual PTypeRecord GetEnumTypeInfo() const { return nullptr; }
  // The values of a type without a type record.
  virtual std::vector<TQOBEnumerator> GetEnumerators() const { return {}; }
};

class TQOBUnitWrapperData final : public TQOBDispWrapperData {
 public:
  using TQOBDispWrapperData::TQOBDispWrapperData;

  void AddConstant(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                   const TQOBTypeWrapperClass* AType, TVarType AVarType = varVariant);
  void AddVariable(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                   const TQOBTypeWrapperClass* AType);
  void AddProcedure(std::u16string_view AName, TQOBInvokeProc AInvokeProc, int32_t AParamsCount,
                    bool AHasOptionalParams);
  void AddFunction(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                   const TQOBTypeWrapperClass* AResultType, int32_t AParamsCount,
                   bool AHasOptionalParams);
  // A read-only member named by the type that answers its metatype object.
  void AddType(const TQOBTypeWrapperClass& AWrapperClass);

  // A plain function as a routine of the unit.
  template <auto F>
  void Routine(std::u16string_view AName) {
    using S = binding::Signature<decltype(F)>;
    using R = typename S::Result;
    const auto count = static_cast<int32_t>(S::Arity);
    if constexpr (std::is_void_v<R>)
      AddProcedure(AName, &binding::InvokeFunction<F>, count, false);
    else
      AddFunction(AName, &binding::InvokeFunction<F>, binding::WrapperOf<R>(), count, false);
  }

  // Enumeration values follow every other item.
  int32_t NonEnumCount() const noexcept { return FNonEnumCount; }
  int32_t EnumeratorValue(int32_t AIndex) const { return FEnumerators[AIndex - FNonEnumCount]; }
  // The type that the item at `AIndex` names, if it is a type member.
  const TQOBTypeWrapperClass* TypeOfItem(int32_t AIndex) const;

 private:
  friend class TQOBUnitWrapperClass;
  void PublishEnumerators();

  std::vector<const TQOBEnumWrapperClass*> FFoundEnums;
  std::vector<const TQOBTypeWrapperClass*> FTypes;  // by item index; nil for other items
  std::vector<int32_t> FEnumerators;
  int32_t FNonEnumCount = 0;
};

class TQOBUnitWrapperClass : public TQOBWrapperClass {
 public:
  TQOBUnitWrapperClass() noexcept : TQOBWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Unit; }
  virtual WideString GetUnitName() const = 0;
  virtual void RegisterMembers(TQOBUnitWrapperData& AData) const = 0;
  // A new instance for a control.
  TQOBUnitWrapper* Create(TQOBScriptControl* AScriptControl) const;

 protected:
  std::unique_ptr<TQOBDispWrapperData> CreateWrapperData() const override;
  void InitWrapperData(TQOBDispWrapperData& AData) const override;
};

class TQOBUnitWrapper final : public TQOBDispWrapper {
 public:
  TQOBUnitWrapper(const TQOBUnitWrapperClass& AClass, TQOBScriptControl* AScriptControl);
  // The control; "Object has been destroyed." once it is gone.
  TQOBScriptControl* ScriptControl() const;
  Variant InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                     bool IsGet) override;

 private:
  TQOBScriptControl* FScriptControl;
  std::weak_ptr<TQOBScriptControl* const> FAlive;
};

// The unit wrapper list, in registration order (a class is listed once).
void RegisterUnitWrapper(const TQOBUnitWrapperClass& AWrapperClass);
std::vector<const TQOBUnitWrapperClass*> GetUnitWrappers();

}  // namespace qob
