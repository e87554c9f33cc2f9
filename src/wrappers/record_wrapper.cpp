/*
 * Dispatches record wrapper members. A class-level call gets an empty invoke object. An instance
 * call gets this wrapper unless the item is a meta member. An item without an invoke procedure
 * answers Empty.
 */
#include "wrappers/record_wrapper.h"

namespace qob {

Variant TQOBRecordWrapperClass::ClassInvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                                int32_t AArgsSize, bool IsGet) const {
  TQOBInvokeObj none;
  return AItem.InvokeProc ? AItem.InvokeProc(none, AArgs, AArgsSize, IsGet) : Variant();
}

std::unique_ptr<TQOBDispWrapperData> TQOBRecordWrapperClass::CreateWrapperData() const {
  return std::make_unique<TQOBRecordWrapperData>(*this);
}

void TQOBRecordWrapperClass::InitWrapperData(TQOBDispWrapperData& AData) const {
  RegisterMembers(static_cast<TQOBRecordWrapperData&>(AData));
}

Variant TQOBRecordWrapper::InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                      int32_t AArgsSize, bool IsGet) {
  TQOBInvokeObj self;
  // Meta members get no Wrapper, so they cannot reach a record's fields.
  if (!AItem.Has(iiaMetaMember)) self.Wrapper = this;
  return AItem.InvokeProc ? AItem.InvokeProc(self, AArgs, AArgsSize, IsGet) : Variant();
}

TQOBRecordWrapper& VarToRecordWrapper(const Variant& V, const TQOBRecordWrapperClass& AClass) {
  TQOBDispWrapper* wrapper = VarToWrapper(V, false);
  // The class must be this very descriptor, so a record of any other wrapper class raises the
  // value error.
  if (&wrapper->WrapperClass() != &AClass) QOBRaiseValueError();
  return static_cast<TQOBRecordWrapper&>(*wrapper);
}

}  // namespace qob
