// The wrapper model: a wrapper class is one static descriptor (its address is
// its identity) with class-level operations and a member table built once;
// a wrapper object is an IDispatch that answers from its class's table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ole/com.h"
#include "ole/direct_invoke.h"
#include "ole/variant.h"
#include "wrappers/dispatch_info.h"

namespace qob {

class TQOBDispWrapper;
class TQOBDispWrapperData;

// Arguments that one call may pass; more are refused with DISP_E_BADPARAMCOUNT.
inline constexpr int32_t kQOBMaxWrapperArgs = 64;
// How often a property read forwards its arguments to the value's default member.
inline constexpr int kQOBMaxDefaultForwarding = 16;

// The kinds of wrapper classes, each with its kind of data.
enum class TQOBWrapperKind : uint8_t {
  Disp,
  Type,
  Pred,
  Class,
  Metaclass,
  Record,
  Enum,
  Event,
  Unit
};

// Class-level side of a wrapper class. Descriptors are created once, never
// destroyed, and compared by address.
class TQOBWrapperClass {
 public:
  explicit TQOBWrapperClass(const TQOBWrapperClass* AParent) noexcept : FParent(AParent) {}
  TQOBWrapperClass(const TQOBWrapperClass&) = delete;
  TQOBWrapperClass& operator=(const TQOBWrapperClass&) = delete;

  const TQOBWrapperClass* Parent() const noexcept { return FParent; }
  virtual TQOBWrapperKind Kind() const noexcept = 0;
  bool InheritsFrom(const TQOBWrapperClass* AAncestor) const noexcept;

  // The class's data, built on first use (parents' data first). Thread-safe.
  // In line: every call of a member reads it, nearly always already built.
  TQOBDispWrapperData& GetWrapperData() const {
    if (TQOBDispWrapperData* data = FData.load(std::memory_order_acquire)) return *data;
    return BuildWrapperData();
  }
  const TQOBDispInfo& DispInfo() const;

 protected:
  ~TQOBWrapperClass() = default;
  virtual std::unique_ptr<TQOBDispWrapperData> CreateWrapperData() const;
  // Registers the class's members into its data.
  virtual void InitWrapperData(TQOBDispWrapperData& AData) const;

 private:
  TQOBDispWrapperData& BuildWrapperData() const;

  const TQOBWrapperClass* FParent;
  mutable std::atomic<TQOBDispWrapperData*> FData{nullptr};
};

// Data of a wrapper class: its table and the item adders of every kind.
class TQOBDispWrapperData {
 public:
  explicit TQOBDispWrapperData(const TQOBWrapperClass& AWrapperClass) noexcept
      : FWrapperClass(AWrapperClass) {}
  TQOBDispWrapperData(const TQOBDispWrapperData&) = delete;
  TQOBDispWrapperData& operator=(const TQOBDispWrapperData&) = delete;
  virtual ~TQOBDispWrapperData() = default;

  const TQOBWrapperClass& WrapperClass() const noexcept { return FWrapperClass; }
  TQOBDispInfo& DispInfo() noexcept { return FDispInfo; }
  const TQOBDispInfo& DispInfo() const noexcept { return FDispInfo; }

  TQOBInvokeItem& AddMethodItem(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                int32_t AParamsCount, TQOBDebugTypeFunc ADebugType,
                                bool AHasOptionalParams, bool AIsMeta, bool AIsHidden);
  TQOBInvokeItem& AddConstructorItem(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                     int32_t AParamsCount, TQOBDebugTypeFunc ADebugType,
                                     bool AHasOptionalParams, bool AIsHidden);
  TQOBInvokeItem& AddPropertyItem(std::u16string_view AName, TQOBInvokeProc AInvokeProc,
                                  TQOBDebugTypeFunc ADebugType, bool AIsReadable, bool AIsWritable,
                                  int32_t AParamsCount, bool AIsMeta, bool AIsHidden,
                                  bool AIsDefault);

 private:
  const TQOBWrapperClass& FWrapperClass;
  TQOBDispInfo FDispInfo;
};

inline const TQOBDispInfo& TQOBWrapperClass::DispInfo() const {
  return GetWrapperData().DispInfo();
}

// {1ADE176B-20A5-4B78-8247-2FCDDCBAA38A}: lets code that holds an IDispatch
// recognise the library's own wrappers.
inline constexpr GUID IID_IQOBDispWrapper = {
    0x1ADE176B, 0x20A5, 0x4B78, {0x82, 0x47, 0x2F, 0xCD, 0xDC, 0xBA, 0xA3, 0x8A}};

class IQOBDispWrapper : public IUnknown {
 public:
  virtual TQOBDispWrapper* GetWrapper() = 0;

 protected:
  ~IQOBDispWrapper() = default;
};

// A wrapper object. Reference counted; created with `new` and a count of zero.
// Its names are those of its table, so the table's name scope is its own;
// the interpreter calls its routines directly by the ids it keeps.
class TQOBDispWrapper : public IDispatch, public IQOBDispWrapper, public IQOBDirectInvoke {
 public:
  explicit TQOBDispWrapper(const TQOBWrapperClass& AClass) noexcept : FClass(AClass) {}
  TQOBDispWrapper(const TQOBDispWrapper&) = delete;
  TQOBDispWrapper& operator=(const TQOBDispWrapper&) = delete;

  const TQOBWrapperClass& WrapperClass() const noexcept { return FClass; }
  // The table this object answers with, the same one at every call: its
  // name scope is the object's.
  virtual const TQOBAbstractDispInfo& GetDispInfo() const { return FClass.DispInfo(); }
  // Carries out one access; the base yields Empty.
  virtual Variant InvokeItem(const TQOBInvokeItem& AItem, const Variant* AArgs, int32_t AArgsSize,
                             bool IsGet);

  // Whether calls by id may reach the item.
  virtual bool Reachable(const TQOBInvokeItem&) const noexcept { return true; }
  // A Variant holding this object's IDispatch.
  Variant ToVariant();
  // Adds a reference unless the count has already dropped to zero (the
  // object is being destroyed). For registries that hold no reference.
  bool TryAddRef() noexcept;

  HRESULT QueryInterface(REFIID AIid, void** AObject) override;
  uint32_t AddRef() override;
  uint32_t Release() override;
  TQOBDispWrapper* GetWrapper() override { return this; }
  HRESULT GetTypeInfoCount(uint32_t* ACount) override;
  HRESULT GetTypeInfo(uint32_t AIndex, LCID ALcid, ITypeInfo** AInfo) override;
  // Final: the name scope promises that this answers from the table.
  HRESULT GetIDsOfNames(REFIID AIid, const char16_t** ANames, uint32_t ACount, LCID ALcid,
                        DISPID* AIds) final;
  uint64_t NameScope() const noexcept override;
  HRESULT Invoke(DISPID ADispId, REFIID AIid, LCID ALcid, uint16_t AFlags, DISPPARAMS* AParams,
                 Variant* AResult, EXCEPINFO* AExcepInfo, uint32_t* AArgErr) final;
  // Final as Invoke: both answer from the same resolution of the access.
  bool DirectInvoke(DISPID ADispId, uint16_t AFlags, std::span<const Variant> AArgs,
                    Variant* AResult) final;
  HRESULT ExceptionResult(EXCEPINFO& AInfo) noexcept final;

 protected:
  virtual ~TQOBDispWrapper() = default;

 private:
  // What an access by id comes to before any member code runs. In line in
  // both of its callers: it is most of a direct call's work.
  enum class TAccess : uint8_t { Perform, ForwardToDefault, Refuse };
  [[gnu::always_inline]] inline TAccess Resolve(DISPID ADispId, uint16_t AFlags, int64_t AArgCount,
                                                bool AWantsResult, const TQOBInvokeItem*& AItem,
                                                HRESULT& ARefusal) const;
  HRESULT ForwardToDefault(const TQOBInvokeItem& AItem, uint16_t AFlags, DISPPARAMS* AParams,
                           Variant* AResult, EXCEPINFO* AExcepInfo, uint32_t* AArgErr);
  HRESULT Perform(const TQOBInvokeItem& AItem, uint16_t AFlags, DISPPARAMS* AParams,
                  Variant* AResult);

  const TQOBWrapperClass& FClass;
  std::atomic<uint32_t> FRefCount{0};
};

// The wrapper behind a Variant: Empty, Null and a nil object give none when
// `AAllowNil`, else the value error; an object that is not a wrapper of this
// library raises the value error.
TQOBDispWrapper* VarToWrapper(const Variant& V, bool AAllowNil);

// Raises the wrong-argument-count error naming `AName`.
[[noreturn]] void QOBRaiseWrongArgCount(std::u16string_view AName);
// Raises the value error "Invalid NULL variant operation".
[[noreturn]] void QOBRaiseValueError();

}  // namespace qob
