/*
 * Gives each type wrapper class one metatype object, the script value of the type itself, and
 * converts between such objects and their types. The metatype is built on first request inside the
 * type's wrapper data and then shared. It has no table of its own: it shows the type's class-level
 * members and passes every call to the type's ClassInvokeItem.
 */
#include "wrappers/type_wrapper.h"

namespace qob {

namespace {

// Metatype objects answer from their type's table: no table of their own.
class TMetatypeWrapperClass final : public TQOBWrapperClass {
 public:
  // No parent descriptor; this class only marks metatype objects, and their table comes from the
  // type they stand for.
  TMetatypeWrapperClass() noexcept : TQOBWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Disp; }
};

}  // namespace

const TQOBWrapperClass& MetatypeWrapperClass() {
  return QOBSingleDescriptor<TMetatypeWrapperClass>();
}

// The cast relies on CreateWrapperData of this class yielding a TQOBTypeWrapperData; a subclass
// that overrides it must keep that.
Variant TQOBTypeWrapperClass::GetMetatype() const {
  return static_cast<TQOBTypeWrapperData&>(GetWrapperData()).Metatype();
}

Variant TQOBTypeWrapperClass::ClassInvokeItem(const TQOBInvokeItem&, const Variant*, int32_t,
                                              bool) const {
  return {};
}

TQOBDebugTypeFunc TQOBTypeWrapperClass::DebugTypeFunc() const noexcept {
  return {[](const void* AData) {
            return static_cast<const TQOBTypeWrapperClass*>(AData)->GetDebugType();
          },
          this};
}

std::unique_ptr<TQOBDispWrapperData> TQOBTypeWrapperClass::CreateWrapperData() const {
  return std::make_unique<TQOBTypeWrapperData>(*this);
}

Variant TQOBTypeWrapperData::Metatype() {
  std::lock_guard lock(FLock);
  // The first caller creates the wrapper and the ComPtr holds it, so every later call returns that
  // same object.
  if (!FMetatypeWrapper)
    FMetatypeWrapper = ComPtr<IDispatch>(
        new TQOBMetatypeWrapper(static_cast<const TQOBTypeWrapperClass&>(WrapperClass())));
  return Variant(FMetatypeWrapper.get());
}

TQOBMetatypeWrapper::TQOBMetatypeWrapper(const TQOBTypeWrapperClass& AType)
    : TQOBDispWrapper(MetatypeWrapperClass()), FType(AType), FDispInfo(AType.DispInfo()) {}

Variant TQOBMetatypeWrapper::InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                        int32_t AArgsSize, bool IsGet) {
  return FType.ClassInvokeItem(AItem, AArgs, AArgsSize, IsGet);
}

const TQOBTypeWrapperClass* VarToTypeWrapperClass(const Variant& V, bool AAllowNil) {
  TQOBDispWrapper* wrapper = VarToWrapper(V, AAllowNil);
  if (!wrapper) return nullptr;
  // A host wrapper that is not a metatype, such as an instance, is a value error rather than nil.
  auto* metatype = dynamic_cast<TQOBMetatypeWrapper*>(wrapper);
  if (!metatype) QOBRaiseValueError();
  return &metatype->Type();
}

Variant TypeToVar(const TQOBTypeWrapperClass* AWrapperClass) {
  if (!AWrapperClass) return Variant(static_cast<IDispatch*>(nullptr));
  return AWrapperClass->GetMetatype();
}

}  // namespace qob
