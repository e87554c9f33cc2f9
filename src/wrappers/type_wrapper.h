// Type wrapper classes: wrappers that describe a type (class, record,
// enumeration, event, predefined value type). Each type has one metatype
// object, the script-side value of the type itself, through which its
// class-level members are called.
#pragma once

#include <mutex>

#include "wrappers/wrapper.h"

namespace qob {

class TQOBTypeWrapperClass : public TQOBWrapperClass {
 public:
  using TQOBWrapperClass::TQOBWrapperClass;

  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Type; }
  // The type's script name.
  virtual WideString GetTypeName() const = 0;
  // The Variant type code of the type's values.
  virtual TVarType GetDebugType() const { return varEmpty; }
  // The type's metatype object, created once.
  virtual Variant GetMetatype() const;
  // A class-level access through the metatype object; the base yields Empty.
  virtual Variant ClassInvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                  int32_t AArgsSize, bool IsGet) const;

  // GetDebugType as a bound function, for the items of members of this type.
  TQOBDebugTypeFunc DebugTypeFunc() const noexcept;

 protected:
  std::unique_ptr<TQOBDispWrapperData> CreateWrapperData() const override;
};

class TQOBTypeWrapperData : public TQOBDispWrapperData {
 public:
  using TQOBDispWrapperData::TQOBDispWrapperData;
  // Created on first request, kept for the life of the process.
  Variant Metatype();

 private:
  std::mutex FLock;
  ComPtr<IDispatch> FMetatypeWrapper;
};

// The metatype object of a type: the type's table seen through its
// class-level members only; calls run the type's ClassInvokeItem.
class TQOBMetatypeWrapper final : public TQOBDispWrapper {
 public:
  explicit TQOBMetatypeWrapper(const TQOBTypeWrapperClass& AType);
  const TQOBTypeWrapperClass& Type() const noexcept { return FType; }
  const TQOBAbstractDispInfo& GetDispInfo() const override { return FDispInfo; }
  Variant InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                     bool IsGet) override;
  // Instance members are refused by id as they are hidden by name.
  bool Reachable(const TQOBInvokeItem& AItem) const noexcept override {
    return AItem.Has(iiaMetaMember);
  }

 private:
  const TQOBTypeWrapperClass& FType;
  TQOBMetatypeDispInfo FDispInfo;
};

// Descriptor of metatype objects: they have no table of their own.
const TQOBWrapperClass& MetatypeWrapperClass();

// The type of a metatype object held by `V` (nil allowed when `AAllowNil`);
// another value raises the value error.
const TQOBTypeWrapperClass* VarToTypeWrapperClass(const Variant& V, bool AAllowNil);
// The metatype object of a type; nil gives a nil object.
Variant TypeToVar(const TQOBTypeWrapperClass* AWrapperClass);

// Holds a descriptor that is created once and never destroyed.
template <class Self>
const Self& QOBSingleDescriptor() {
  static const Self& descriptor = *new Self();
  return descriptor;
}

}  // namespace qob
