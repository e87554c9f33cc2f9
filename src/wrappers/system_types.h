// The library's own wrappers of the runtime's root class, class references,
// exception classes, a few records and one enumeration: the form every host
// wrapper takes.
#pragma once

#include "ole/com.h"
#include "rtl/exceptions.h"
#include "wrappers/member_binding.h"
#include "wrappers/unit_wrapper.h"

namespace qob {

// TObject: ClassType, Free, Destroy, Create, ClassName, ClassNameIs,
// ClassParent, InstanceSize, InheritsFrom. Its FromVar accepts any object.
class TObject_sw : public TQOBClassWrapperOf<TObject_sw, TObject, void> {
 public:
  void RegisterMembers(TQOBClassWrapperData& AData) const override;
  static TObject* FromVar(const Variant& V) { return ClassWrapperFromVar(V, nullptr); }
};

// Class references (TClass): a class reference and its class share one
// script value, the metatype object of the class's wrapper.
class TQOBMetaclassWrapperClass : public TQOBTypeWrapperClass {
 public:
  TQOBMetaclassWrapperClass() noexcept : TQOBTypeWrapperClass(nullptr) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Metaclass; }
  TVarType GetDebugType() const override { return varDispatch; }
  Variant GetMetatype() const override { return ClassToVar(GetObjectClass()); }
  // The base class of the class-reference type.
  virtual TClass GetObjectClass() const = 0;
};

class TClass_sw final : public TQOBMetaclassWrapperClass {
 public:
  WideString GetTypeName() const override { return WideString(u"TClass"); }
  TClass GetObjectClass() const override { return TObject::StaticClass(); }
};

// Exception: Message and a Create(Msg) constructor that makes an exception
// object of the class it is called on (scripts raise what they create).
class Exception_sw : public TQOBClassWrapperOf<Exception_sw, Exception, TObject_sw> {
 public:
  void RegisterMembers(TQOBClassWrapperData& AData) const override;
};

// An exception class that adds no members to its base's.
template <class E, class Base>
class TQOBExceptionWrapper final
    : public TQOBClassWrapperOf<TQOBExceptionWrapper<E, Base>, E, Base> {};

// Lets scripts create exceptions of class E with Create(Msg).
using TQOBExceptionFactory = std::exception_ptr (*)(const WideString& AMessage);
void RegisterExceptionFactory(TClass AClass, TQOBExceptionFactory AFactory);
template <class E>
void RegisterExceptionFactory() {
  RegisterExceptionFactory(E::StaticClass(), [](const WideString& AMessage) {
    return std::make_exception_ptr(E(AMessage));
  });
}

// Records: TGUID (D1, D2, D3, Copy, Create, Empty), TMethod and TVarData
// (its overlaid fields). Copy answers a copy in a new object; Create a
// zeroed record.
class TGUID_sw final : public TQOBRecordWrapperOf<TGUID_sw, GUID> {
 public:
  WideString GetTypeName() const override { return WideString(u"TGUID"); }
  void RegisterMembers(TQOBRecordWrapperData& AData) const override;
};
class TMethod_sw final : public TQOBRecordWrapperOf<TMethod_sw, TMethod> {
 public:
  WideString GetTypeName() const override { return WideString(u"TMethod"); }
  void RegisterMembers(TQOBRecordWrapperData& AData) const override;
};
class TVarData_sw final : public TQOBRecordWrapperOf<TVarData_sw, TVarData> {
 public:
  WideString GetTypeName() const override { return WideString(u"TVarData"); }
  void RegisterMembers(TQOBRecordWrapperData& AData) const override;
};

// A raw pointer as a value scripts can hold and hand back to host routines
// that take one.
struct TPtrWrapper {
  void* Value;
};

// TPtrWrapper: ToInteger, Copy, Create([Value]) and the class property NilValue.
class TPtrWrapper_sw final : public TQOBRecordWrapperOf<TPtrWrapper_sw, TPtrWrapper> {
 public:
  WideString GetTypeName() const override { return WideString(u"TPtrWrapper"); }
  void RegisterMembers(TQOBRecordWrapperData& AData) const override;
};

class TTextLineBreakStyle_sw final : public TQOBEnumWrapperClass {
 public:
  WideString GetTypeName() const override { return WideString(u"TTextLineBreakStyle"); }
  std::vector<TQOBEnumerator> GetEnumerators() const override {
    return {{WideString(u"tlbsLF"), 0}, {WideString(u"tlbsCRLF"), 1}};
  }
  static const TTextLineBreakStyle_sw& Class() {
    return QOBSingleDescriptor<TTextLineBreakStyle_sw>();
  }
};

// The System unit: the runtime's routines, its types and set, object,
// record and event helpers, as the global object "System".
class System_sw final : public TQOBUnitWrapperClass {
 public:
  WideString GetUnitName() const override { return WideString(u"System"); }
  void RegisterMembers(TQOBUnitWrapperData& AData) const override;
  static const System_sw& Class() { return QOBSingleDescriptor<System_sw>(); }
};

// The runtime's exception classes as types, as the global object "SysUtils".
class SysUtils_sw final : public TQOBUnitWrapperClass {
 public:
  WideString GetUnitName() const override { return WideString(u"SysUtils"); }
  void RegisterMembers(TQOBUnitWrapperData& AData) const override;
  static const SysUtils_sw& Class() { return QOBSingleDescriptor<SysUtils_sw>(); }
};

// Registers the library's unit, class and event wrappers (once; later
// calls do nothing). Script controls call it; hosts may call it first to
// register their own wrappers after the library's.
void QOBRegisterWrappers();

}  // namespace qob
