/*
 * Builds the debugger's view of values: QOBFillVar turns a name, type text and value into a
 * displayed variable and attaches a children list, listed later, for arrays with no empty
 * dimension and for objects whose type information has a property get. Three children lists share
 * TVarChildrenBase's reference count: stored frame variables captured up front, object properties
 * invoked each time Enum runs, and one array dimension that nests a further list per index until
 * the last dimension yields elements. QOBFrameVariables and QOBEvalInFrame read a stopped frame
 * through FrameValue, which maps a name-search result to the frame's slot, and TDebugVarsNamespace
 * routes expression lookups through that same mapping.
 */
#include "vm/vm_debug_vars.h"

#include <atomic>
#include <vector>

#include "compiler/global_objects.h"
#include "ole/safearray.h"
#include "ole/typeinfo.h"
#include "ole/variant_convert.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "vm/dyn_code.h"
#include "vm/interpreter.h"
#include "vm/virt_machine.h"
#include "vm/vm_invoke.h"

namespace qob {

namespace {

// Reference counting for the children lists; they answer IUnknown only.
class TVarChildrenBase : public IQOBPasDebugVarChildren {
 public:
  // Only IUnknown is answered, so a holder can keep the list alive but query no other interface
  // from it; a null out pointer gives E_POINTER.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++FRefCount; }
  // The count is returned from the local copy because this object may already be deleted.
  uint32_t Release() override {
    const uint32_t count = --FRefCount;
    if (count == 0) delete this;
    return count;
  }

 protected:
  virtual ~TVarChildrenBase() = default;

 private:
  std::atomic<uint32_t> FRefCount{0};
};

// The variables of a frame, captured when the frame was asked.
class TStoredVarChildren final : public TVarChildrenBase {
 public:
  std::vector<TQOBPasDebugVar> FItems;
  // Stops as soon as the callback sets stop.
  void Enum(const TChildProc& AProc) override {
    bool stop = false;
    for (const TQOBPasDebugVar& item : FItems) {
      AProc(item, stop);
      if (stop) return;
    }
  }
};

// The readable properties of an object, read when listed.
class TDispatchVarChildren final : public TVarChildrenBase {
 public:
  TDispatchVarChildren(ComPtr<IDispatch> AObject, ComPtr<ITypeInfo> AInfo,
                       ComPtr<IQOBLanguage> ALanguage)
      : FObject(std::move(AObject)), FInfo(std::move(AInfo)), FLanguage(std::move(ALanguage)) {}

  // Counts the functions once, then for each property get without parameters invokes it on the
  // live object; getters with parameters show as a collection placeholder and are never invoked.
  // Each descriptor is released before any callback runs.
  void Enum(const TChildProc& AProc) override {
    TYPEATTR* attr = nullptr;
    if (FInfo->GetTypeAttr(&attr) != S_OK || !attr) return;
    const uint16_t count = attr->cFuncs;
    FInfo->ReleaseTypeAttr(attr);
    bool stop = false;
    for (uint16_t i = 0; i < count && !stop; ++i) {
      FUNCDESC* desc = nullptr;
      if (FInfo->GetFuncDesc(i, &desc) != S_OK || !desc) continue;
      const MEMBERID id = desc->memid;
      const INVOKEKIND kind = desc->invkind;
      const int16_t params = desc->cParams;
      const TVarType resultType = desc->elemdescFunc.tdesc.vt;
      FInfo->ReleaseFuncDesc(desc);
      // Methods and setters are skipped; only property gets become children.
      if (kind != INVOKE_PROPERTYGET) continue;
      WideString name;
      uint32_t names = 0;
      FInfo->GetNames(id, &name, 1, &names);
      if (params > 0) {
        AProc({name + u"[]", WideString(u"Collection"), WideString(u"{...}"), nullptr}, stop);
        continue;
      }
      Variant value;
      DISPPARAMS none;
      EXCEPINFO info;
      // A failing getter yields an error entry instead of ending the listing.
      if (FObject->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, &info, nullptr) !=
          S_OK) {
        AProc({name, WideString(u"Error"), WideString(u"Inaccessible value"), nullptr}, stop);
        continue;
      }
      // The type text comes from the declared result type, not from the returned value.
      AProc(QOBFillVar(name, QOBDebugTypeName(resultType), value, FLanguage.get()), stop);
    }
  }

 private:
  ComPtr<IDispatch> FObject;
  ComPtr<ITypeInfo> FInfo;
  ComPtr<IQOBLanguage> FLanguage;
};

// One dimension of an array: indexes from the lower bound up, named "[%d]".
class TArrayVarChildren final : public TVarChildrenBase {
 public:
  TArrayVarChildren(Variant AArray, std::vector<int32_t> AIndices, int32_t ADim,
                    ComPtr<IQOBLanguage> ALanguage)
      : FArray(std::move(AArray)),
        FIndices(std::move(AIndices)),
        FDim(ADim),
        FLanguage(std::move(ALanguage)) {}

  // Each index copies the indices of the outer dimensions and appends its own; before the last
  // dimension the entry is another list one dimension deeper, at the last it is the element.
  // Example: a 2 by 3 array lists two entries, each expanding to three elements read with indices
  // {i, j}.
  void Enum(const TChildProc& AProc) override {
    const TSafeArray& array = *QOBArrayOf(FArray);
    const int32_t dims = SafeArrayDimCount(array);
    const int32_t low = SafeArrayLowBound(array, FDim);
    const int32_t high = SafeArrayHighBound(array, FDim);
    const WideString elemType = QOBDebugTypeName(array.ElementType);
    bool stop = false;
    // int64_t so the loop still ends when high is the largest int32_t.
    for (int64_t index = low; index <= high && !stop; ++index) {
      std::vector<int32_t> indices = FIndices;
      indices.push_back(static_cast<int32_t>(index));
      const WideString name = Format(u"[%d]", {static_cast<int32_t>(index)});
      if (FDim < dims) {
        auto* next = new TArrayVarChildren(FArray, std::move(indices), FDim + 1, FLanguage);
        AProc({name, WideString(u"array"), WideString(u"{...}"),
               ComPtr<IQOBPasDebugVarChildren>(next)},
              stop);
      } else {
        AProc(QOBFillVar(name, elemType, SafeArrayGetElement(array, indices), FLanguage.get()),
              stop);
      }
    }
  }

 private:
  Variant FArray;  // a copy: the script may change or free its own meanwhile
  std::vector<int32_t> FIndices;
  int32_t FDim;  // 1-based
  ComPtr<IQOBLanguage> FLanguage;
};

// The object's type information when it lists at least one property get.
ComPtr<ITypeInfo> PropertyTypeInfo(IDispatch* AObject) {
  uint32_t count = 0;
  if (AObject->GetTypeInfoCount(&count) != S_OK || count == 0) return nullptr;
  ITypeInfo* raw = nullptr;
  if (AObject->GetTypeInfo(0, 0, &raw) != S_OK || !raw) return nullptr;
  ComPtr<ITypeInfo> info = ComPtr<ITypeInfo>::Attach(raw);
  TYPEATTR* attr = nullptr;
  if (info->GetTypeAttr(&attr) != S_OK || !attr) return nullptr;
  const uint16_t funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  for (uint16_t i = 0; i < funcs; ++i) {
    FUNCDESC* desc = nullptr;
    if (info->GetFuncDesc(i, &desc) != S_OK || !desc) continue;
    const bool getter = desc->invkind == INVOKE_PROPERTYGET;
    info->ReleaseFuncDesc(desc);
    if (getter) return info;
  }
  return nullptr;
}

// Accepts a dispatch value held directly or by reference; any other type, varUnknown included,
// gives nullptr.
IDispatch* DispatchOfValue(const Variant& AValue) noexcept {
  if (AValue.VType == varDispatch) return AValue.VDispatch;
  if (AValue.VType == (varByRef | varDispatch)) return *static_cast<IDispatch**>(AValue.VPointer);
  return nullptr;
}

// An array with no dimensions or any empty dimension has no elements, so it gets no children list.
bool AllDimensionsFilled(const TSafeArray& AArray) noexcept {
  if (AArray.Bounds.empty()) return false;
  for (const TSafeArrayBound& bound : AArray.Bounds)
    if (bound.ElementCount <= 0) return false;
  return true;
}

// Whether the frame is the activation of its machine's global statements.
bool IsGlobalActivation(const TQOBCallStackFrame& F) noexcept {
  // Any other byte code belongs to a routine's activation.
  return F.Ctx->Code == F.VM->GlobalByteCode();
}

// The value a frame holds for a name the frame's scope reported; nil for
// kinds that have no value here.
const Variant* FrameValue(const TQOBCallStackFrame& F, const TQOBNameSearchRes& ARes) {
  // Globals come from their named object, locals from the frame's stack slot, parameters from the
  // context's argument array, which may be absent.
  switch (ARes.ObjKind) {
    case srGlobalVar:
    case srGlobalConst:
      return &static_cast<TQOBGlobalValuedObject*>(ARes.NamedObject)->Value;
    case srLocalVar:
      return &F.Stack[ARes.LocalVarIndex];
    case srLocalConst:
      return ARes.LocalConst;
    case srParam:
      return F.Ctx->Args ? &F.Ctx->Args[ARes.ParamInfo.Index] : nullptr;
    case srResult:
      return F.Ctx->Result;
    default:
      return nullptr;
  }
}

}  // namespace

// Names the base type by table position, then two fixed codes, then whatever VarTypeName reports,
// and last a hex fallback; the array flag only adds a prefix. Example: base 3 with the array flag
// gives "array of Integer".
WideString QOBDebugTypeName(TVarType AVarType) {
  static constexpr std::u16string_view kNames[] = {
      u"Unassigned", u"Null",   u"SmallInt", u"Integer", u"Single",  u"Double",   u"Currency",
      u"Date",       u"string", u"Object",   u"Error",   u"Boolean", u"Variant",  u"Unknown",
      u"Decimal",    u"$0F",    u"ShortInt", u"Byte",    u"Word",    u"LongWord", u"Int64"};
  // The array and by-reference flags are masked off before the lookup.
  const TVarType base = AVarType & varTypeMask;
  WideString name;
  if (base < std::size(kNames)) {
    name = WideString(kNames[base]);
  } else if (base == 256) {
    name = WideString(u"string");
  } else if (base == 257) {
    name = WideString(u"Any");
  } else if (std::u16string_view runtime = VarTypeName(base); !runtime.empty()) {
    name = WideString(runtime);
  } else {
    name = Format(u"Unknown type $%x", {static_cast<int32_t>(base)});
  }
  if (AVarType & varArray) return WideString(u"array of ") + name;
  return name;
}

// Works on the dereferenced value; a conversion that throws Exception shows its message as the
// text instead of propagating.
WideString QOBDebugValueText(const Variant& AValue, IQOBLanguage* ALanguage) {
  const Variant& value = AValue.Deref();
  try {
    if (value.IsArray()) return WideString(u"{...}");
    switch (value.VType & varTypeMask) {
      case varEmpty:
        return ALanguage ? ALanguage->GetEmptyLiteral() : WideString();
      case varNull:
        return ALanguage ? ALanguage->GetNullLiteral() : WideString(u"Null");
      case varDispatch:
      case varUnknown:
        // A non-null interface shows as {...}; a null one as the language's nil literal, or nil
        // without a language.
        if (DispatchOfValue(value) || (value.VType == varUnknown && value.VUnknown))
          return WideString(u"{...}");
        return ALanguage ? ALanguage->GetNilLiteral() : WideString(u"nil");
      case varOleStr: {
        // Strings are quoted with each embedded quote doubled, so it's becomes 'it''s'.
        std::u16string text = u"'";
        for (char16_t c : VarToStr(value).view()) {
          text += c;
          if (c == u'\'') text += c;
        }
        text += u'\'';
        return WideString(text);
      }
      case varBoolean:
        return WideString(VarToBool(value) ? u"True" : u"False");
      default:
        return VarToStr(value);
    }
  } catch (Exception& e) {
    return e.Message();
  }
}

TQOBPasDebugVar QOBFillVar(const WideString& AName, const WideString& AType, const Variant& AValue,
                           IQOBLanguage* ALanguage) {
  TQOBPasDebugVar var{AName, AType, QOBDebugValueText(AValue, ALanguage), nullptr};
  // Children are chosen from the dereferenced value, while the text above was derived the same way
  // inside QOBDebugValueText.
  const Variant& value = AValue.Deref();
  if (const TSafeArray* array = QOBArrayOf(value)) {
    if (AllDimensionsFilled(*array))
      var.Children = ComPtr<IQOBPasDebugVarChildren>(
          new TArrayVarChildren(Variant(value), {}, 1, ComPtr<IQOBLanguage>(ALanguage)));
  } else if (IDispatch* object = DispatchOfValue(value)) {
    if (ComPtr<ITypeInfo> info = PropertyTypeInfo(object))
      var.Children = ComPtr<IQOBPasDebugVarChildren>(new TDispatchVarChildren(
          ComPtr<IDispatch>(object), std::move(info), ComPtr<IQOBLanguage>(ALanguage)));
  }
  return var;
}

// Captures each current value into a stored list while enumerating; a routine's frame passes true
// for locals only, the global activation false.
TQOBPasDebugVar QOBFrameVariables(const TQOBCallStackFrame& F) {
  const bool global = IsGlobalActivation(F);
  IQOBLanguage* language = F.VM->Language();
  auto* children = new TStoredVarChildren();
  ComPtr<IQOBPasDebugVarChildren> holder(children);
  F.CurNS->EnumDebugVars(!global, [&](const WideString& AName, const TQOBNameSearchRes& ARes) {
    const Variant* value = FrameValue(F, ARes);
    // Names whose kind has no value in this frame are left out.
    if (!value) return;
    const Variant& final = value->Deref();
    // The type text comes from the dereferenced value's own type, not a declared one.
    children->FItems.push_back(QOBFillVar(AName, QOBDebugTypeName(final.VType), final, language));
  });
  return {WideString(global ? u"Globals" : u"Locals"), WideString(u"object"), WideString(u"{...}"),
          std::move(holder)};
}

// The global activation is evaluated without the frame scope; a routine's frame supplies its slots
// through scope, a local that lives through both preparation and evaluation.
Variant QOBEvalInFrame(const TQOBCallStackFrame& F, const WideString& AExpr) {
  TDebugVarsNamespace scope(F);
  const std::unique_ptr<TObject> prepared =
      F.VM->PrepareDebugExpr(AExpr, IsGlobalActivation(F) ? nullptr : &scope);
  return F.VM->Eval(prepared.get());
}

TQOBNameSearchRes TDebugVarsNamespace::Find(TQOBThread* AThread, TQOBNameId AName,
                                            const WideString& AStrName) {
  // Names of the frame's own slots come back wrapping the slot's value as a debug variable; a slot
  // with no value here is reported as not found, and every other kind passes through unchanged.
  const TQOBNameSearchRes res = FFrame.CurNS->Find(AThread, AName, AStrName);
  switch (res.ObjKind) {
    case srLocalVar:
    case srLocalConst:
    case srParam:
    case srResult:
      if (const Variant* value = FrameValue(FFrame, res))
        return TQOBNameSearchRes::DebugVariable(const_cast<Variant*>(value));
      return TQOBNameSearchRes::NotFound();
    default:
      return res;
  }
}

void TDebugVarsNamespace::EnumDebugVars(bool ALocalsOnly, const TQOBNamespaceEnumVarsProc& AProc) {
  // Enumeration goes unchanged to the frame's own scope.
  FFrame.CurNS->EnumDebugVars(ALocalsOnly, AProc);
}

}  // namespace qob
