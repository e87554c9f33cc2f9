// Class wrappers: one wrapper object per live host object, a wrapper class
// per published host class mirroring the host hierarchy (a derived wrapper
// class inherits its base's members under the same dispatch ids), and the
// registry that finds the wrapper class of the nearest published ancestor.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

#include "wrappers/type_wrapper.h"

namespace qob {

class TQOBClassWrapper;
class TQOBClassWrapperData;

// Data of class and record wrapper classes, with the member adders of both.
// Record tables differ in two ways: members are never hidden, and a
// "constructor" is a class-level function rather than a constructor item.
class TQOBMembersData : public TQOBTypeWrapperData {
 public:
  TQOBMembersData(const TQOBWrapperClass& AClass, bool AIsRecord) noexcept
      : TQOBTypeWrapperData(AClass), FIsRecord(AIsRecord) {}

  void AddConstant(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                   const TQOBTypeWrapperClass* AType, TVarType AVarType = varVariant);
  void AddField(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                const TQOBTypeWrapperClass* AType);
  void AddClassField(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                     const TQOBTypeWrapperClass* AType);
  void AddConstructor(std::u16string_view AName, TQOBInvokeProc AInvokeProc, int32_t AParamsCount,
                      bool AHasOptionalParams);
  void AddProcedure(std::u16string_view AName, TQOBInvokeProc AInvokeProc, int32_t AParamsCount,
                    bool AHasOptionalParams);
  void AddFunction(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                   const TQOBTypeWrapperClass* AResultType, int32_t AParamsCount,
                   bool AHasOptionalParams);
  void AddClassProcedure(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                         int32_t AParamsCount, bool AHasOptionalParams);
  void AddClassFunction(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                        const TQOBTypeWrapperClass* AResultType, int32_t AParamsCount,
                        bool AHasOptionalParams);
  void AddProperty(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                   const TQOBTypeWrapperClass* AType, bool AIsReadable, bool AIsWritable,
                   int32_t AParamsCount, bool AIsProtected, bool AIsDefault);
  void AddClassProperty(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                        const TQOBTypeWrapperClass* AType, bool AIsReadable, bool AIsWritable,
                        int32_t AParamsCount, bool AIsProtected);

  // The debug type of a value of wrapper class `AType` (of `AVarType` when none).
  static TQOBDebugTypeFunc DebugTypeOf(const TQOBTypeWrapperClass* AType,
                                       TVarType AVarType = varVariant) noexcept;

 private:
  bool FIsRecord;
};

class TQOBClassWrapperData final : public TQOBMembersData {
 public:
  explicit TQOBClassWrapperData(const TQOBWrapperClass& AClass) noexcept
      : TQOBMembersData(AClass, false) {}
  // Publishes the base wrapper class's protected property `AName` in this
  // class (as its default property when `AIsDefault`).
  void AddPropertyRedecl(std::u16string_view AName, bool AIsDefault);

 private:
  friend class TQOBClassWrapperClass;
  struct TRedecl {
    WideString Name;
    bool IsDefault;
  };
  std::vector<TRedecl> FRedecls;
};

// Who frees a wrapped object: the host, or the wrapper (objects that scripts
// created, or that the host handed over): Free deletes it, and so does the
// wrapper's last release.
enum class TQOBOwnership : uint8_t { Host, Wrapper };

class TQOBClassWrapperClass : public TQOBTypeWrapperClass {
 public:
  explicit TQOBClassWrapperClass(const TQOBClassWrapperClass* AParent) noexcept
      : TQOBTypeWrapperClass(AParent) {}

  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Class; }
  WideString GetTypeName() const override;
  TVarType GetDebugType() const override { return varDispatch; }
  Variant ClassInvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                          bool IsGet) const override;

  // The host class this wrapper class publishes.
  virtual TClass GetObjectClass() const = 0;
  virtual void RegisterMembers(TQOBClassWrapperData& AData) const;
  // A new wrapper object of this class for `AValue`.
  virtual TQOBClassWrapper* Create(TObject* AValue, TQOBOwnership AOwnership) const;

 protected:
  std::unique_ptr<TQOBDispWrapperData> CreateWrapperData() const override;
  void InitWrapperData(TQOBDispWrapperData& AData) const override;
};

// The script object of one host object. Detached (nil value) once the
// object is freed; every instance access then fails.
class TQOBClassWrapper : public TQOBDispWrapper {
 public:
  TQOBClassWrapper(const TQOBClassWrapperClass& AClass, TObject* AValue,
                   TQOBOwnership AOwnership) noexcept;

  const TQOBClassWrapperClass& ClassOfWrapper() const noexcept {
    return static_cast<const TQOBClassWrapperClass&>(WrapperClass());
  }
  TObject* Value() const noexcept { return FValue.load(std::memory_order_acquire); }
  Variant InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                     bool IsGet) override;

  // Frees the object for a script: only an object the wrapper owns, or an
  // exception object that scripts hold; others raise an error.
  void Free();
  // The exception this wrapper keeps alive (exception objects only).
  std::exception_ptr HeldException() const;

 protected:
  ~TQOBClassWrapper() override;

 private:
  friend class TWrapperByObject;
  friend Variant ExceptionToVar(const std::exception_ptr& AException);

  std::atomic<TObject*> FValue;
  TQOBOwnership FOwnership;
  std::exception_ptr FHeld;  // guarded by the object registry's lock
};

// The class wrapper registry. The first registration for a host class stands.
void RegisterClassWrapper(const TQOBClassWrapperClass& AWrapperClass);
// The wrapper class of `AClass` or of its nearest ancestor that has one.
const TQOBClassWrapperClass& FindClassWrapper(TClass AClass);

// Conversions between host objects and Variants.
// The object's one live wrapper, created on first use; nil gives a nil object.
Variant ClassWrapperToVar(TObject* AObject);
// Hands the object to scripts: its wrapper owns and eventually frees it.
Variant ClassWrapperToVarOwned(std::unique_ptr<TObject> AObject);
// An exception object; its wrapper keeps it alive.
Variant ExceptionToVar(const std::exception_ptr& AException);
// The object behind `V` (nil for Empty, Null, nil or a freed object); a
// value that is not a class wrapper, or an object not inheriting from
// `ABase` (when given), raises the value error.
TObject* ClassWrapperFromVar(const Variant& V, TClass ABase);
// The exception that a class wrapper in `V` holds; none for anything else.
std::exception_ptr VarToException(const Variant& V);
// The metatype object of the wrapper class of `AClass`; nil gives nil.
Variant ClassToVar(TClass AClass);
// The host class of a class type held by `V` (nil for Empty, Null, nil); a
// value that is not a class type, or one not inheriting from `ABase`,
// raises the value error.
TClass ClassFromVar(const Variant& V, TClass ABase);

// The base of a host's wrapper class: `Self` publishes `Host` and inherits
// the members of `Base` (a wrapper class of Host's ancestor; void for the root).
template <class Self, class Host, class Base>
class TQOBClassWrapperOf : public TQOBClassWrapperClass {
 public:
  TQOBClassWrapperOf() noexcept : TQOBClassWrapperClass(ParentClass()) {}
  static const Self& Class() { return QOBSingleDescriptor<Self>(); }
  TClass GetObjectClass() const override { return Host::StaticClass(); }

  static Variant ToVar(Host* AObject) { return ClassWrapperToVar(AObject); }
  static Host* FromVar(const Variant& V) {
    return static_cast<Host*>(ClassWrapperFromVar(V, Host::StaticClass()));
  }

 private:
  static const TQOBClassWrapperClass* ParentClass() {
    if constexpr (std::is_void_v<Base>)
      return nullptr;
    else
      return &Base::Class();
  }
};

}  // namespace qob
