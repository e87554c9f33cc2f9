/*
 * Defines the script members of TObject, Exception and the GUID, TMethod, TVarData and pointer
 * records, as plain invoke procedures that read the object, wrapper or class from the invoke
 * object. It also holds a map from exception class to factory, which backs Exception.Create, and
 * the list of exception wrappers that the SysUtils unit publishes. QOBRegisterWrappers registers
 * the units, TObject, the exception classes, their factories and TNotifyEvent, once per process.
 */
#include "wrappers/system_types.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "host/host_errors.h"
#include "rtl/unicode.h"
#include "vm/vm_runtime_error.h"

namespace qob {

namespace {

// TObject members.

Variant ObjectClassType(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  // ClassType answers the object's runtime class, not the class the member was declared on.
  return ClassToVar(AObj.Object->ClassType());
}

Variant ObjectFree(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  // Free and Destroy share this procedure; freeing goes through the wrapper that holds the object.
  static_cast<TQOBClassWrapper*>(AObj.Wrapper)->Free();
  return {};
}

// Runs the root constructor of the class the call is made on; scripts own
// what they create.
Variant ObjectCreate(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  // AObj.Class is the class the call is made on, so a class that has no root constructor raises
  // E_FAIL.
  if (!AObj.Class || !AObj.Class->Create)
    throw EOleSysError(WideString(u"No constructor found."), E_FAIL);
  return ClassWrapperToVarOwned(std::unique_ptr<TObject>(AObj.Class->Create()));
}

Variant ObjectClassName(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  // Class functions use the class of the call, so a subclass reports its own name.
  return Variant(WideString(AObj.Class->Name));
}

Variant ObjectClassNameIs(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool) {
  // The comparison ignores case, so "tobject" matches a class named TObject. Deref unwraps a
  // by-reference argument.
  return Variant(SameText(AObj.Class->Name, VarToStr(AArgs[0].Deref()).view()));
}

Variant ObjectClassParent(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  return ClassToVar(AObj.Class->Parent);
}

Variant ObjectInstanceSize(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  // The size is narrowed to a 32-bit Integer.
  return Variant(static_cast<int32_t>(AObj.Class->InstanceSize()));
}

Variant ObjectInheritsFrom(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool) {
  TClass ancestor = ClassFromVar(AArgs[0], nullptr);
  // When ClassFromVar answers nil, the result is False rather than an error.
  return Variant(ancestor != nullptr && AObj.Class->InheritsFrom(ancestor));
}

// Exception members.

struct TExceptionFactories {
  // Lookups in ExceptionCreate share the lock; only registration takes it exclusively.
  std::shared_mutex Lock;
  std::unordered_map<TClass, TQOBExceptionFactory> Map;
};

TExceptionFactories& ExceptionFactories() {
  static auto* factories = new TExceptionFactories();
  return *factories;
}

// The factory is looked up by the exact class of the call, not its ancestors, so a class with no
// factory of its own raises "No constructor found." even when its parent has one. The lock is
// released before the factory runs.
Variant ExceptionCreate(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool) {
  TQOBExceptionFactory factory = nullptr;
  {
    TExceptionFactories& factories = ExceptionFactories();
    std::shared_lock lock(factories.Lock);
    auto found = factories.Map.find(AObj.Class);
    if (found != factories.Map.end()) factory = found->second;
  }
  if (!factory) throw EOleSysError(WideString(u"No constructor found."), E_FAIL);
  // Create takes exactly one argument, the message, and passes it through VarToStr.
  return ExceptionToVar(factory(VarToStr(AArgs[0].Deref())));
}

Variant ExceptionMessage(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  auto* e = static_cast<Exception*>(AObj.Object);
  if (IsGet) return Variant(e->Message());
  e->SetMessage(VarToStr(AArgs[0].Deref()));
  return {};
}

// Record members shared by every record wrapper.

Variant RecordCopy(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  // Copy makes an independent wrapper, so changing the copy's fields leaves the original as it
  // was.
  return static_cast<TQOBRecordWrapper*>(AObj.Wrapper)->CopyWrapper()->ToVariant();
}

template <class W>
Variant RecordCreate(TQOBInvokeObj&, const Variant*, int32_t, bool) {
  // Create answers a new wrapper that holds a zeroed record of W.
  return W::Class().Create()->ToVariant();
}

template <class W>
void AddCopyAndCreate(TQOBRecordWrapperData& AData) {
  AData.AddFunction(u"Copy", &RecordCopy, &W::Class(), 0, false);
  AData.AddConstructor(u"Create", &RecordCreate<W>, 0, false);
}

// TPtrWrapper members. Pointers are 64 bits wide here, so ToInteger and
// Create take an Int64: a 32-bit integer would cut them.

TPtrWrapper& PtrOf(TQOBInvokeObj& AObj) {
  // The caller must ensure that the wrapper holds a TPtrWrapper record.
  return static_cast<TQOBRecordValueWrapper<TPtrWrapper>*>(AObj.Wrapper)->Value();
}

Variant PtrToInteger(TQOBInvokeObj& AObj, const Variant*, int32_t, bool) {
  return Variant(static_cast<int64_t>(reinterpret_cast<intptr_t>(PtrOf(AObj).Value)));
}

Variant PtrCreate(TQOBInvokeObj&, const Variant* AArgs, int32_t N, bool) {
  // The argument count is checked here rather than by the item. Create() and Create(0) both give a
  // nil pointer, and Create(n) stores n as an address.
  if (N > 1) QOBRaiseWrongArgCount(u"Create");
  TPtrWrapper value{nullptr};
  if (N == 1)
    value.Value = reinterpret_cast<void*>(static_cast<intptr_t>(VarToInt64(AArgs[0].Deref())));
  return TPtrWrapper_sw::ToVar(value);
}

Variant PtrNilValue(TQOBInvokeObj&, const Variant*, int32_t, bool) {
  // NilValue is registered as a readable, not writable, class property, and answers a new nil
  // pointer record each time.
  return TPtrWrapper_sw::ToVar(TPtrWrapper{nullptr});
}

Variant GuidEmpty(TQOBInvokeObj&, const Variant*, int32_t, bool) {
  // Empty answers a new wrapper around a value-initialised GUID.
  return TGUID_sw::ToVar(GUID{});
}

// WordBool: any value other than zero is true.
Variant VarDataBoolean(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  TVarData& data = static_cast<TQOBRecordValueWrapper<TVarData>*>(AObj.Wrapper)->Value();
  if (IsGet) return Variant(data.VBoolean != 0);
  // On writing, the value is normalised to VARIANT_TRUE or VARIANT_FALSE. A stored 5 reads back as
  // true, but writing true stores VARIANT_TRUE.
  data.VBoolean = VarToBool(AArgs[0].Deref()) ? VARIANT_TRUE : VARIANT_FALSE;
  return {};
}

Variant VarDataCurrency(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  TVarData& data = static_cast<TQOBRecordValueWrapper<TVarData>*>(AObj.Wrapper)->Value();
  // The Variant is built as a currency value from the payload, rather than through TQOBValue of
  // the field's C++ type, which the generic field binding would use.
  if (IsGet) return Variant::FromCurrency(data.VCurrency);
  data.VCurrency = VarToCurrency(AArgs[0].Deref());
  return {};
}

Variant VarDataDate(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  TVarData& data = static_cast<TQOBRecordValueWrapper<TVarData>*>(AObj.Wrapper)->Value();
  // Likewise, the payload becomes a date-typed Variant, and a written value goes through
  // VarToDate.
  if (IsGet) return Variant::FromDate(data.VDate);
  data.VDate = VarToDate(AArgs[0].Deref());
  return {};
}

template <class E, class Base>
const TQOBClassWrapperClass& ExceptionClass() {
  // This only shortens the entries of the list below.
  return TQOBExceptionWrapper<E, Base>::Class();
}

using EIntError_sw = TQOBExceptionWrapper<EIntError, Exception_sw>;
using EMathError_sw = TQOBExceptionWrapper<EMathError, Exception_sw>;
using EVariantError_sw = TQOBExceptionWrapper<EVariantError, Exception_sw>;
using EOleError_sw = TQOBExceptionWrapper<EOleError, Exception_sw>;
using EOleSysError_sw = TQOBExceptionWrapper<EOleSysError, EOleError_sw>;

// The exception classes scripts see, base classes first.
const std::vector<const TQOBClassWrapperClass*>& ExceptionWrappers() {
  // This one list supplies both the types of the SysUtils unit and the class registration in
  // QOBRegisterWrappers, in the order shown.
  static const auto* const list = new std::vector<const TQOBClassWrapperClass*>{
      &Exception_sw::Class(),
      &ExceptionClass<EAbort, Exception_sw>(),
      &ExceptionClass<EConvertError, Exception_sw>(),
      &ExceptionClass<EAssertionFailed, Exception_sw>(),
      &ExceptionClass<EInvalidCast, Exception_sw>(),
      &ExceptionClass<EInvalidArgument, Exception_sw>(),
      &ExceptionClass<EOutOfMemory, Exception_sw>(),
      &ExceptionClass<EListError, Exception_sw>(),
      &ExceptionClass<EInOutError, Exception_sw>(),
      &EIntError_sw::Class(),
      &ExceptionClass<EIntDivByZero, EIntError_sw>(),
      &ExceptionClass<ERangeError, EIntError_sw>(),
      &ExceptionClass<EIntOverflow, EIntError_sw>(),
      &EMathError_sw::Class(),
      &ExceptionClass<EInvalidOp, EMathError_sw>(),
      &ExceptionClass<EZeroDivide, EMathError_sw>(),
      &ExceptionClass<EOverflow, EMathError_sw>(),
      &ExceptionClass<EUnderflow, EMathError_sw>(),
      &EVariantError_sw::Class(),
      &ExceptionClass<EVariantTypeCastError, EVariantError_sw>(),
      &ExceptionClass<EVariantOverflowError, EVariantError_sw>(),
      &EOleError_sw::Class(),
      &EOleSysError_sw::Class(),
      &ExceptionClass<EOleException, EOleSysError_sw>(),
      &ExceptionClass<EQOBVMRuntime, Exception_sw>(),
      &ExceptionClass<EQOBScriptControl, Exception_sw>(),
  };
  return *list;
}

// Only these classes get factories. Listed wrappers without one, such as EOutOfMemory,
// EInOutError, EOleSysError and EQOBVMRuntime, raise "No constructor found." from Create.
void RegisterExceptionFactories() {
  RegisterExceptionFactory<Exception>();
  RegisterExceptionFactory<EAbort>();
  RegisterExceptionFactory<EConvertError>();
  RegisterExceptionFactory<EAssertionFailed>();
  RegisterExceptionFactory<EInvalidCast>();
  RegisterExceptionFactory<EInvalidArgument>();
  RegisterExceptionFactory<EListError>();
  RegisterExceptionFactory<EIntError>();
  RegisterExceptionFactory<EIntDivByZero>();
  RegisterExceptionFactory<ERangeError>();
  RegisterExceptionFactory<EIntOverflow>();
  RegisterExceptionFactory<EMathError>();
  RegisterExceptionFactory<EInvalidOp>();
  RegisterExceptionFactory<EZeroDivide>();
  RegisterExceptionFactory<EOverflow>();
  RegisterExceptionFactory<EUnderflow>();
  RegisterExceptionFactory<EVariantError>();
  RegisterExceptionFactory<EVariantTypeCastError>();
  RegisterExceptionFactory<EOleError>();
  RegisterExceptionFactory<EQOBScriptControl>();
}

}  // namespace

void TObject_sw::RegisterMembers(TQOBClassWrapperData& AData) const {
  AData.AddFunction(u"ClassType", &ObjectClassType, &TClassWrapperClass(), 0, false);
  AData.AddProcedure(u"Free", &ObjectFree, 0, false);
  AData.AddProcedure(u"Destroy", &ObjectFree, 0, false);
  // Create resolves the class at call time, so a subclass inherits it and builds its own type.
  AData.AddConstructor(u"Create", &ObjectCreate, 0, false);
  const auto* string = &PredTypeWrapper(TQOBPredType::String);
  const auto* boolean = &PredTypeWrapper(TQOBPredType::Boolean);
  AData.AddClassFunction(u"ClassName", &ObjectClassName, string, 0, false);
  AData.AddClassFunction(u"ClassNameIs", &ObjectClassNameIs, boolean, 1, false);
  AData.AddClassFunction(u"ClassParent", &ObjectClassParent, &TClassWrapperClass(), 0, false);
  AData.AddClassFunction(u"InstanceSize", &ObjectInstanceSize,
                         &PredTypeWrapper(TQOBPredType::Integer), 0, false);
  AData.AddClassFunction(u"InheritsFrom", &ObjectInheritsFrom, boolean, 1, false);
}

void Exception_sw::RegisterMembers(TQOBClassWrapperData& AData) const {
  // Message is readable and writable and has no index parameters.
  AData.AddProperty(u"Message", &ExceptionMessage, &PredTypeWrapper(TQOBPredType::String), true,
                    true, 0, false, false);
  AData.AddConstructor(u"Create", &ExceptionCreate, 1, false);
}

void RegisterExceptionFactory(TClass AClass, TQOBExceptionFactory AFactory) {
  TExceptionFactories& factories = ExceptionFactories();
  std::unique_lock lock(factories.Lock);
  // A second registration for the same class replaces the first factory.
  factories.Map[AClass] = AFactory;
}

void TGUID_sw::RegisterMembers(TQOBRecordWrapperData& AData) const {
  // Only Data1 to Data3 become members, as D1 to D3; Data4 is not exposed.
  AData.AddFunction(u"Copy", &RecordCopy, &Class(), 0, false);
  TQOBMembers<GUID> m(AData);
  m.Field<&GUID::Data1>(u"D1");
  m.Field<&GUID::Data2>(u"D2");
  m.Field<&GUID::Data3>(u"D3");
  AData.AddConstructor(u"Create", &RecordCreate<TGUID_sw>, 0, false);
  AData.AddClassFunction(u"Empty", &GuidEmpty, &Class(), 0, false);
}

void TMethod_sw::RegisterMembers(TQOBRecordWrapperData& AData) const {
  AddCopyAndCreate<TMethod_sw>(AData);
}

void TVarData_sw::RegisterMembers(TQOBRecordWrapperData& AData) const {
  // TVarData's value fields overlay one payload, so writing VInteger changes what VDouble and the
  // other fields read.
  TQOBMembers<TVarData> m(AData);
  m.Field<&TVarData::VType>(u"VType");
  m.Field<&TVarData::Reserved1>(u"Reserved1");
  m.Field<&TVarData::Reserved2>(u"Reserved2");
  m.Field<&TVarData::Reserved3>(u"Reserved3");
  m.Field<&TVarData::VSmallInt>(u"VSmallInt");
  m.Field<&TVarData::VInteger>(u"VInteger");
  m.Field<&TVarData::VSingle>(u"VSingle");
  m.Field<&TVarData::VDouble>(u"VDouble");
  // Currency, date and WordBool fields use the hand-written procedures above instead of the
  // generic binding.
  AData.AddField(u"VCurrency", &VarDataCurrency, &PredTypeWrapper(TQOBPredType::Currency));
  AData.AddField(u"VDate", &VarDataDate, &PredTypeWrapper(TQOBPredType::TDateTime));
  m.Field<&TVarData::VError>(u"VError");
  AData.AddField(u"VBoolean", &VarDataBoolean, &PredTypeWrapper(TQOBPredType::WordBool));
  m.Field<&TVarData::VShortInt>(u"VShortInt");
  m.Field<&TVarData::VByte>(u"VByte");
  m.Field<&TVarData::VWord>(u"VWord");
  m.Field<&TVarData::VLongWord>(u"VLongWord");
  m.Field<&TVarData::VInt64>(u"VInt64");
  m.Field<&TVarData::VUInt64>(u"VUInt64");
  // No VRecord: Variants here never hold records, and the record descriptor
  // of two pointers would not fit the 8-byte payload.
  AddCopyAndCreate<TVarData_sw>(AData);
}

void TPtrWrapper_sw::RegisterMembers(TQOBRecordWrapperData& AData) const {
  AData.AddFunction(u"ToInteger", &PtrToInteger, &PredTypeWrapper(TQOBPredType::Int64), 0, false);
  AData.AddFunction(u"Copy", &RecordCopy, &Class(), 0, false);
  AData.AddConstructor(u"Create", &PtrCreate, 0, true);
  AData.AddClassProperty(u"NilValue", &PtrNilValue, &Class(), true, false, 0, false);
}

void SysUtils_sw::RegisterMembers(TQOBUnitWrapperData& AData) const {
  // Every exception wrapper in the list becomes a type of the SysUtils unit.
  for (const TQOBClassWrapperClass* type : ExceptionWrappers()) AData.AddType(*type);
}

const TQOBClassWrapperClass& TObjectWrapperClass() {
  return TObject_sw::Class();
}

const TQOBTypeWrapperClass& TClassWrapperClass() {
  return QOBSingleDescriptor<TClass_sw>();
}

void QOBRegisterWrappers() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls register everything exactly once. Later calls
  // return only after the first has finished.
  std::call_once(once, [] {
    RegisterUnitWrapper(System_sw::Class());
    RegisterUnitWrapper(SysUtils_sw::Class());
    RegisterClassWrapper(TObject_sw::Class());
    for (const TQOBClassWrapperClass* type : ExceptionWrappers()) RegisterClassWrapper(*type);
    RegisterExceptionFactories();
    RegisterEventWrapper(TNotifyEventWrapperClass());
  });
}

}  // namespace qob
