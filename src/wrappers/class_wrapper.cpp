/*
 * Wraps host objects and classes as script-callable dispatch objects. Wrapper classes go into a
 * process-wide map keyed by host class, under a shared mutex; FindClassWrapper walks up a class's
 * parents to the nearest registered one. A wrapper class builds its member table in
 * InitWrapperData: the base's members first, then its own through the TQOBMembersData adders, then
 * redeclarations. TWrapperByObject keeps one wrapper per host object. The ownership mode decides
 * whether the wrapper deletes the object, and a wrapped exception keeps its exception_ptr in FHeld
 * so the exception object lives as long as the wrapper. The From conversions check the wrapper's
 * kind and the host class's inheritance and raise a value error on a mismatch.
 */
#include "wrappers/class_wrapper.h"

#include <shared_mutex>
#include <unordered_map>

#include "rtl/exception_object.h"
#include "rtl/exceptions.h"
#include "wrappers/object_registry.h"

namespace qob {

namespace {

struct TClassWrapperRegistry {
  std::shared_mutex Lock;
  std::unordered_map<TClass, const TQOBClassWrapperClass*> Map;
};

TClassWrapperRegistry& ClassWrappers() {
  // Allocated once and never freed, so registration and lookup keep working however late they are
  // called.
  static auto* registry = new TClassWrapperRegistry();
  return *registry;
}

}  // namespace

// Member adders.

TQOBDebugTypeFunc TQOBMembersData::DebugTypeOf(const TQOBTypeWrapperClass* AType,
                                               TVarType AVarType) noexcept {
  // A wrapper type supplies its own debug type; without one, the debug type comes from the Variant
  // type.
  return AType ? AType->DebugTypeFunc() : TVarDebugType::Get(AVarType);
}

void TQOBMembersData::AddConstant(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                  const TQOBTypeWrapperClass* AType, TVarType AVarType) {
  // Readable, not writable, no parameters, protected and default false. The fourth flag is true,
  // as for AddClassField and AddClassProperty.
  AddPropertyItem(AName, AInvokeProc, DebugTypeOf(AType, AVarType), true, false, 0, true, false,
                  false);
}

void TQOBMembersData::AddField(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                               const TQOBTypeWrapperClass* AType) {
  AddPropertyItem(AName, AInvokeProc, DebugTypeOf(AType), true, true, 0, false, false, false);
}

void TQOBMembersData::AddClassField(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                    const TQOBTypeWrapperClass* AType) {
  AddPropertyItem(AName, AInvokeProc, DebugTypeOf(AType), true, true, 0, true, false, false);
}

void TQOBMembersData::AddConstructor(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                     int32_t AParamsCount, bool AHasOptionalParams) {
  const auto& own = static_cast<const TQOBTypeWrapperClass&>(WrapperClass());
  // A record's constructor is added as a method with the sixth flag true, as class procedures are,
  // and its result has the record's own debug type.
  if (FIsRecord)
    AddMethodItem(AName, AInvokeProc, AParamsCount, own.DebugTypeFunc(), AHasOptionalParams, true,
                  false);
  else
    AddConstructorItem(AName, AInvokeProc, AParamsCount, own.DebugTypeFunc(), AHasOptionalParams,
                       false);
}

void TQOBMembersData::AddProcedure(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                   int32_t AParamsCount, bool AHasOptionalParams) {
  // Procedures pass an empty debug type, since they return nothing; functions pass their result
  // type.
  AddMethodItem(AName, AInvokeProc, AParamsCount, {}, AHasOptionalParams, false, false);
}

void TQOBMembersData::AddFunction(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                  const TQOBTypeWrapperClass* AResultType, int32_t AParamsCount,
                                  bool AHasOptionalParams) {
  AddMethodItem(AName, AInvokeProc, AParamsCount, DebugTypeOf(AResultType), AHasOptionalParams,
                false, false);
}

void TQOBMembersData::AddClassProcedure(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                        int32_t AParamsCount, bool AHasOptionalParams) {
  AddMethodItem(AName, AInvokeProc, AParamsCount, {}, AHasOptionalParams, true, false);
}

void TQOBMembersData::AddClassFunction(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                       const TQOBTypeWrapperClass* AResultType,
                                       int32_t AParamsCount, bool AHasOptionalParams) {
  AddMethodItem(AName, AInvokeProc, AParamsCount, DebugTypeOf(AResultType), AHasOptionalParams,
                true, false);
}

void TQOBMembersData::AddProperty(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                  const TQOBTypeWrapperClass* AType, bool AIsReadable,
                                  bool AIsWritable, int32_t AParamsCount, bool AIsProtected,
                                  bool AIsDefault) {
  // The protected flag is dropped for records: they never get protected properties.
  AddPropertyItem(AName, AInvokeProc, DebugTypeOf(AType), AIsReadable, AIsWritable, AParamsCount,
                  false, AIsProtected && !FIsRecord, AIsDefault);
}

void TQOBMembersData::AddClassProperty(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                       const TQOBTypeWrapperClass* AType, bool AIsReadable,
                                       bool AIsWritable, int32_t AParamsCount, bool AIsProtected) {
  AddPropertyItem(AName, AInvokeProc, DebugTypeOf(AType), AIsReadable, AIsWritable, AParamsCount,
                  true, AIsProtected && !FIsRecord, false);
}

void TQOBClassWrapperData::AddPropertyRedecl(std::u16string_view AName, bool AIsDefault) {
  // Only queued here; InitWrapperData resolves the names against the base after RegisterMembers
  // has run.
  FRedecls.push_back({WideString(AName), AIsDefault});
}

// Wrapper classes.

WideString TQOBClassWrapperClass::GetTypeName() const {
  return WideString(GetObjectClass()->Name);
}

Variant TQOBClassWrapperClass::ClassInvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                               int32_t AArgsSize, bool IsGet) const {
  TQOBInvokeObj self;
  self.Class = GetObjectClass();
  // Called through the class rather than an object, so only Class is set. An item without a
  // procedure yields an empty Variant.
  return AItem.InvokeProc ? AItem.InvokeProc(self, AArgs, AArgsSize, IsGet) : Variant();
}

void TQOBClassWrapperClass::RegisterMembers(TQOBClassWrapperData&) const {}

TQOBClassWrapper* TQOBClassWrapperClass::Create(TObject* AValue, TQOBOwnership AOwnership) const {
  // The ownership given here decides whether the wrapper's destructor deletes the object.
  return new TQOBClassWrapper(*this, AValue, AOwnership);
}

std::unique_ptr<TQOBDispWrapperData> TQOBClassWrapperClass::CreateWrapperData() const {
  return std::make_unique<TQOBClassWrapperData>(*this);
}

void TQOBClassWrapperClass::InitWrapperData(TQOBDispWrapperData& AData) const {
  auto& data = static_cast<TQOBClassWrapperData&>(AData);
  // A class without a parent starts with an empty table.
  const TQOBDispInfo* base = Parent() ? &Parent()->DispInfo() : nullptr;
  // Inherited members first, in the base's order: they keep their ids.
  if (base)
    for (int32_t i = 1; i < base->GetCount(); ++i)
      data.DispInfo().AddItemCopy(base->GetItem(i), false, false);
  RegisterMembers(data);
  if (base)
    for (const auto& redecl : data.FRedecls) {
      // A name the base lacks (id 0 or less) is ignored. A found one is copied again with the
      // redeclaration's default flag.
      const int32_t id = base->FindName(redecl.Name, true);
      if (id > 0) data.DispInfo().AddItemCopy(base->GetItem(id), true, redecl.IsDefault);
    }
  // Cleared so that the same redeclarations are not applied again.
  data.FRedecls.clear();
}

// Wrapper objects.

TQOBClassWrapper::TQOBClassWrapper(const TQOBClassWrapperClass& AClass, TObject* AValue,
                                   TQOBOwnership AOwnership) noexcept
    : TQOBDispWrapper(AClass), FValue(AValue), FOwnership(AOwnership) {}

TQOBClassWrapper::~TQOBClassWrapper() {
  TWrapperByObject& registry = TWrapperByObject::Instance();
  // Detach takes the wrapper out of the registry and hands back its object. A Host-owned object is
  // left to the host.
  TObject* object = registry.Detach(*this);
  if (object && FOwnership == TQOBOwnership::Wrapper) delete object;
  std::exception_ptr held;
  {
    // FHeld is written by ExceptionToVar under this same lock, so it is taken under the lock too.
    std::lock_guard lock(registry.Lock());
    held = std::move(FHeld);
  }
  // `held` may free an exception object here, outside the lock.
}

Variant TQOBClassWrapper::InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs,
                                     int32_t AArgsSize, bool IsGet) {
  TObject* object = Value();
  // The object is gone once Free or the destructor has detached it.
  if (!object) throw EOleSysError(WideString(u"Object has been destroyed."), E_FAIL);
  TQOBInvokeObj self;
  self.Wrapper = this;
  // A meta member receives the object's runtime class instead of the object.
  if (AItem.Has(iiaMetaMember))
    self.Class = object->ClassType();
  else
    self.Object = object;
  return AItem.InvokeProc ? AItem.InvokeProc(self, AArgs, AArgsSize, IsGet) : Variant();
}

void TQOBClassWrapper::Free() {
  TWrapperByObject& registry = TWrapperByObject::Instance();
  std::exception_ptr held;
  TObject* object = nullptr;
  {
    std::lock_guard lock(registry.Lock());
    // The checks run under the registry lock, so two Free calls cannot both pass them.
    if (!Value()) throw EOleSysError(WideString(u"Object has been destroyed."), E_FAIL);
    // Host-owned objects can be freed only when the wrapper holds an exception.
    if (FOwnership != TQOBOwnership::Wrapper && !FHeld)
      throw EOleSysError(WideString(u"The host owns this object; scripts cannot free it."), E_FAIL);
    object = registry.Detach(*this);
    held = std::move(FHeld);
    FHeld = nullptr;
  }
  // An exception object goes with its last holder, which may be a running handler.
  if (!held && object) delete object;
}

std::exception_ptr TQOBClassWrapper::HeldException() const {
  std::lock_guard lock(TWrapperByObject::Instance().Lock());
  // Hands back a copy, which keeps the exception alive even after a later Free.
  return FHeld;
}

// Registry.

void RegisterClassWrapper(const TQOBClassWrapperClass& AWrapperClass) {
  TClassWrapperRegistry& registry = ClassWrappers();
  std::unique_lock lock(registry.Lock);
  // emplace keeps the first registration for a class; any later one is ignored.
  registry.Map.emplace(AWrapperClass.GetObjectClass(), &AWrapperClass);
}

const TQOBClassWrapperClass& FindClassWrapper(TClass AClass) {
  TClassWrapperRegistry& registry = ClassWrappers();
  {
    std::shared_lock lock(registry.Lock);
    // With C derived from B derived from A, and only A registered, C gets A's wrapper class.
    for (TClass c = AClass; c; c = c->Parent) {
      auto found = registry.Map.find(c);
      if (found != registry.Map.end()) return *found->second;
    }
  }
  // Thrown only after the whole parent chain (or a null class) has been searched without a match.
  throw EOleSysError(WideString(u"No wrapper class is registered for class ") +
                         WideString(AClass ? AClass->Name : u"nil") + WideString(u"."),
                     E_FAIL);
}

// Conversions.

Variant ClassWrapperToVar(TObject* AObject) {
  if (!AObject) return Variant(static_cast<IDispatch*>(nullptr));
  // An object that already has a wrapper gets that same wrapper. A new wrapper is Host-owned, so
  // the host still deletes the object.
  return TWrapperByObject::Instance().FindOrCreate(AObject, [AObject] {
    return FindClassWrapper(AObject->ClassType()).Create(AObject, TQOBOwnership::Host);
  });
}

Variant ClassWrapperToVarOwned(std::unique_ptr<TObject> AObject) {
  if (!AObject) return Variant(static_cast<IDispatch*>(nullptr));
  // The lookup happens before release, so if it throws, the unique_ptr still frees the object.
  const TQOBClassWrapperClass& wrapperClass = FindClassWrapper(AObject->ClassType());
  TObject* object = AObject.get();
  Variant result = TWrapperByObject::Instance().FindOrCreate(
      object, [&] { return wrapperClass.Create(AObject.release(), TQOBOwnership::Wrapper); });
  // A new object cannot have had a wrapper: the new one owns it now.
  return result;
}

Variant ExceptionToVar(const std::exception_ptr& AException) {
  Exception* object = ExceptionObjectOf(AException);
  // A null exception_ptr or one without an exception object becomes a nil dispatch.
  if (!object) return Variant(static_cast<IDispatch*>(nullptr));
  TWrapperByObject& registry = TWrapperByObject::Instance();
  // The lock is held across the lookup and the write to FHeld, so Free or the destructor cannot
  // drop the wrapper's FHeld in between.
  std::lock_guard lock(registry.Lock());
  Variant result = ClassWrapperToVar(object);
  auto* wrapper = static_cast<TQOBClassWrapper*>(VarToWrapper(result, false));
  // Only the first exception_ptr is kept; wrapping the same exception again leaves it as it is.
  if (!wrapper->FHeld) wrapper->FHeld = AException;
  return result;
}

TObject* ClassWrapperFromVar(const Variant& V, TClass ABase) {
  TQOBDispWrapper* wrapper = VarToWrapper(V, true);
  if (!wrapper) return nullptr;
  auto* classWrapper = dynamic_cast<TQOBClassWrapper*>(wrapper);
  // A wrapper that is not a class wrapper, such as a record's, is a value error.
  if (!classWrapper) QOBRaiseValueError();
  TObject* object = classWrapper->Value();
  // A freed wrapper gives null without the inheritance check.
  if (object && ABase && !object->InheritsFrom(ABase)) QOBRaiseValueError();
  return object;
}

std::exception_ptr VarToException(const Variant& V) {
  const Variant& value = V.Deref();
  // Anything other than a non-null dispatch gives no exception.
  if (value.Type() != varDispatch || !value.VDispatch) return nullptr;
  IQOBDispWrapper* wrapper = nullptr;
  if (Failed(
          value.VDispatch->QueryInterface(IID_IQOBDispWrapper, reinterpret_cast<void**>(&wrapper))))
    return nullptr;
  auto* classWrapper = dynamic_cast<TQOBClassWrapper*>(wrapper->GetWrapper());
  // Drops the reference QueryInterface added; the Variant still holds its own.
  wrapper->Release();
  // After the object has been freed, no exception is returned even if one was held.
  return classWrapper && classWrapper->Value() ? classWrapper->HeldException() : nullptr;
}

Variant ClassToVar(TClass AClass) {
  if (!AClass) return Variant(static_cast<IDispatch*>(nullptr));
  // A class without its own registration gets its nearest registered ancestor's metatype.
  return FindClassWrapper(AClass).GetMetatype();
}

TClass ClassFromVar(const Variant& V, TClass ABase) {
  const TQOBTypeWrapperClass* type = VarToTypeWrapperClass(V, true);
  if (!type) return nullptr;
  // Type wrappers of other kinds, such as records, are value errors.
  if (type->Kind() != TQOBWrapperKind::Class) QOBRaiseValueError();
  TClass result = static_cast<const TQOBClassWrapperClass*>(type)->GetObjectClass();
  // For example, asking for a class derived from TComponent fails when the Variant names a class
  // outside that branch.
  if (ABase && !result->InheritsFrom(ABase)) QOBRaiseValueError();
  return result;
}

}  // namespace qob
