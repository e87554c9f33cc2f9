// Record wrappers: a script object holding its own copy of a host record.
// Records have value semantics: every conversion makes a new object, and
// changing a field through one object changes no other copy.
#pragma once

#include <type_traits>

#include "wrappers/class_wrapper.h"

namespace qob {

class TQOBRecordWrapper;

class TQOBRecordWrapperData final : public TQOBMembersData {
 public:
  explicit TQOBRecordWrapperData(const TQOBWrapperClass& AClass) noexcept
      : TQOBMembersData(AClass, true) {}
};

class TQOBRecordWrapperClass : public TQOBTypeWrapperClass {
 public:
  TQOBRecordWrapperClass() noexcept : TQOBTypeWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Record; }
  TVarType GetDebugType() const override { return varDispatch; }
  Variant ClassInvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                          bool IsGet) const override;

  virtual void RegisterMembers(TQOBRecordWrapperData& AData) const = 0;
  // A new wrapper of this class holding a zeroed record.
  virtual TQOBRecordWrapper* Create() const = 0;

 protected:
  std::unique_ptr<TQOBDispWrapperData> CreateWrapperData() const override;
  void InitWrapperData(TQOBDispWrapperData& AData) const override;
};

class TQOBRecordWrapper : public TQOBDispWrapper {
 public:
  explicit TQOBRecordWrapper(const TQOBRecordWrapperClass& AClass) noexcept
      : TQOBDispWrapper(AClass) {}
  // A new wrapper of the same class holding a copy of the record.
  virtual TQOBRecordWrapper* CopyWrapper() const = 0;
  Variant InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                     bool IsGet) override;
};

template <class R>
class TQOBRecordValueWrapper final : public TQOBRecordWrapper {
  static_assert(std::is_trivially_copyable_v<R>, "records are copied as plain values");

 public:
  TQOBRecordValueWrapper(const TQOBRecordWrapperClass& AClass, const R& AValue) noexcept
      : TQOBRecordWrapper(AClass), FValue(AValue) {}
  R& Value() noexcept { return FValue; }
  TQOBRecordWrapper* CopyWrapper() const override {
    return new TQOBRecordValueWrapper(static_cast<const TQOBRecordWrapperClass&>(WrapperClass()),
                                      FValue);
  }

 private:
  R FValue;
};

// A record wrapper of the record in `V` (of exactly class `AClass`); another
// value raises the value error.
TQOBRecordWrapper& VarToRecordWrapper(const Variant& V, const TQOBRecordWrapperClass& AClass);

// The base of a record's wrapper class: `Self` publishes record type `R`
// under `GetTypeName`.
template <class Self, class R>
class TQOBRecordWrapperOf : public TQOBRecordWrapperClass {
 public:
  using Record = R;
  static const Self& Class() { return QOBSingleDescriptor<Self>(); }
  TQOBRecordWrapper* Create() const override { return new TQOBRecordValueWrapper<R>(*this, R{}); }

  static Variant ToVar(const R& AValue) {
    return (new TQOBRecordValueWrapper<R>(Class(), AValue))->ToVariant();
  }
  static R FromVar(const Variant& V) {
    return static_cast<TQOBRecordValueWrapper<R>&>(VarToRecordWrapper(V, Class())).Value();
  }
};

}  // namespace qob
