/*
 * Implements the member tables of wrappers and an ITypeInfo view over them. A table keeps item 0
 * reserved for the default property and gives every added item its position as its dispatch id. It
 * indexes each item by upper-cased name and renews its name scope number on every change, so
 * answers cached under an older number no longer match. The metatype table shares another table's
 * items but finds only class-level members by name. TDispTypeInfo reads the table it was built
 * over and maps function index i to item i + 1.
 */
#include "wrappers/dispatch_info.h"

#include <atomic>

#include "ole/dispatch_object.h"
#include "ole/name_scope.h"
#include "rtl/unicode.h"

namespace qob {

namespace {

// Marks an item without iiaOptParams: its MinParamCount is set to this value.
constexpr int32_t kNoMinimum = std::numeric_limits<int32_t>::max();

// Type information over a table: members are items 1 .. count - 1. The table
// outlives it (tables live as long as their wrapper classes, the process).
class TDispTypeInfo final : public ComObject<ITypeInfo, IID_ITypeInfo> {
 public:
  explicit TDispTypeInfo(const TQOBAbstractDispInfo& AInfo) : FInfo(AInfo) {}

  HRESULT GetTypeAttr(TYPEATTR** AAttr) override {
    if (!AAttr) return E_INVALIDARG;
    auto* attr = new TYPEATTR();
    attr->typekind = TKIND_DISPATCH;
    // cFuncs counts members only; item 0, the default-property slot, is left out.
    attr->cFuncs = static_cast<uint16_t>(FuncCount());
    attr->wTypeFlags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FNONEXTENSIBLE;
    *AAttr = attr;
    return S_OK;
  }
  HRESULT GetFuncDesc(uint32_t AIndex, FUNCDESC** ADesc) override {
    if (!ADesc || AIndex >= static_cast<uint32_t>(FuncCount())) return E_INVALIDARG;
    // Function index 0 is item 1. For example, with 4 items, indexes 0..2 map to items 1..3, and
    // index 3 is rejected above.
    const TQOBInvokeItem& item = FInfo.GetItem(static_cast<int32_t>(AIndex) + 1);
    auto* desc = new FUNCDESC();
    // memid is the item's dispatch id, which equals its position in the list.
    desc->memid = item.Index;
    desc->funckind = FUNC_DISPATCH;
    desc->invkind = static_cast<INVOKEKIND>(item.InvokeFlags);
    desc->cParams = static_cast<int16_t>(item.ParamCount);
    desc->elemdescFunc.tdesc.vt = item.DebugType();
    *ADesc = desc;
    return S_OK;
  }
  // Members are described only as functions, so the out pointer is nulled and E_NOTIMPL is
  // returned.
  HRESULT GetVarDesc(uint32_t, VARDESC** ADesc) override {
    if (ADesc) *ADesc = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetNames(MEMBERID AId, WideString* ANames, uint32_t AMaxNames,
                   uint32_t* ACount) override {
    // The count is zeroed first, so a failed call or one without a buffer reports no names.
    if (ACount) *ACount = 0;
    // Id 0, the default-property slot, is accepted here, unlike in GetFuncDesc.
    if (!ValidId(AId)) return E_INVALIDARG;
    if (ANames && AMaxNames > 0) {
      ANames[0] = FInfo.GetItem(AId).Name;
      if (ACount) *ACount = 1;
    }
    return S_OK;
  }
  HRESULT GetIDsOfNames(const char16_t** ANames, uint32_t ACount, MEMBERID* AIds) override {
    if (!ANames || !AIds || ACount == 0 || !ANames[0]) return E_INVALIDARG;
    // Only the member name is resolved; every parameter-name slot is set to MEMBERID_NIL.
    for (uint32_t i = 1; i < ACount; ++i) AIds[i] = MEMBERID_NIL;
    // Hidden members are included. FindName gives -1 for an unknown name, so only a positive id
    // counts as found.
    const int32_t id = FInfo.FindName(ANames[0], true);
    AIds[0] = id > 0 ? id : MEMBERID_NIL;
    return id > 0 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  HRESULT GetDocumentation(MEMBERID AId, WideString* AName, WideString* ADocString,
                           uint32_t* AHelpContext, WideString* AHelpFile) override {
    if (!ValidId(AId)) return E_INVALIDARG;
    const WideString& name = FInfo.GetItem(AId).Name;
    if (AName) *AName = name;
    // The name doubles as the doc string; help context -1 and an empty help file mean no help is
    // offered.
    if (ADocString) *ADocString = name;
    if (AHelpContext) *AHelpContext = static_cast<uint32_t>(-1);
    if (AHelpFile) *AHelpFile = WideString();
    return S_OK;
  }
  void ReleaseTypeAttr(TYPEATTR* AAttr) override { delete AAttr; }
  void ReleaseFuncDesc(FUNCDESC* ADesc) override { delete ADesc; }
  void ReleaseVarDesc(VARDESC*) override {}

 private:
  // Clamped at zero, so a table without even item 0 reports no functions.
  int32_t FuncCount() const noexcept { return std::max(FInfo.GetCount() - 1, 0); }
  bool ValidId(MEMBERID AId) const noexcept { return AId >= 0 && AId < FInfo.GetCount(); }

  const TQOBAbstractDispInfo& FInfo;
};

}  // namespace

// For example, Get(varDispatch) stores that code's value as the pointer, and Code casts it back,
// so calling the result returns varDispatch.
TQOBDebugTypeFunc TVarDebugType::Get(TVarType AType) noexcept {
  // The code itself is the bound data: no object per code is needed.
  return {
      [](const void* AData) { return static_cast<TVarType>(reinterpret_cast<uintptr_t>(AData)); },
      reinterpret_cast<const void*>(static_cast<uintptr_t>(AType))};
}

void TQOBInvokeItem::Assign(const TQOBInvokeItem& AItem) {
  // Index is saved and restored, so the target keeps its own position; AddItem relies on this to
  // refill item 0 with the default property.
  const int32_t index = Index;
  *this = AItem;
  Index = index;
}

// FTypeInfo is built over *this during construction; TDispTypeInfo only stores the reference and
// reads nothing yet.
TQOBAbstractDispInfo::TQOBAbstractDispInfo(const TQOBInvokeItemList& AItems)
    : FItemView(AItems), FTypeInfo(new TDispTypeInfo(*this)) {}
TQOBAbstractDispInfo::~TQOBAbstractDispInfo() = default;

uint64_t TQOBDispInfo::NewNameScope() noexcept {
  // One process-wide counter is shared by all tables; the first scope handed out is 1, which
  // leaves 0 meaning no promise.
  static std::atomic<uint64_t> last{0};
  const uint64_t scope = last.fetch_add(1, std::memory_order_relaxed) + 1;
  return scope < kQOBNameScopeLimit ? scope : 0;  // past the limit: no promises
}

int32_t TQOBDispInfo::FindName(std::u16string_view AName, bool AIncludeHidden) const {
  // The transparent hash and equality search with the caller's spelling, so no upper-cased key is
  // built.
  auto found = FNameIndex.find(UpperNameKey(AName));
  if (found == FNameIndex.end()) return -1;
  // A hidden name is reported as unknown unless hidden members are asked for.
  if (!AIncludeHidden && found->second->Has(iiaHidden)) return -1;
  return found->second->Index;
}

TQOBInvokeItem& TQOBDispInfo::Add(std::u16string_view AName, TQOBInvokeItemAttrs AAttrs,
                                  TQOBDebugTypeFunc ADebugType, int32_t AParamCount,
                                  uint32_t AInvokeFlags, TQOBInvokeProc AInvokeProc) {
  auto item = std::make_unique<TQOBInvokeItem>();
  item->UppName = UpperCase(AName);
  item->Name = WideString(AName);
  item->DebugType = ADebugType;
  item->Attrs = AAttrs;
  item->ParamCount = AParamCount;
  // With iiaOptParams, the declared count becomes the minimum: ParamCount 2 accepts 2 or more
  // arguments. Without it the item gets kNoMinimum.
  item->MinParamCount = (AAttrs & iiaOptParams) ? AParamCount : kNoMinimum;
  // A procedure's result mask is 0, and a function's is -1, with all bits set.
  item->ResMask = (AAttrs & iiaNoResult) ? 0 : -1;
  item->InvokeFlags = AInvokeFlags;
  item->InvokeProc = AInvokeProc;
  return AddItem(std::move(item));
}

TQOBInvokeItem& TQOBDispInfo::AddItem(std::unique_ptr<TQOBInvokeItem> AItem) {
  // The first add creates the reserved item 0, so the first member gets id 1.
  if (FItems.empty()) FItems.push_back(std::make_unique<TQOBInvokeItem>());  // reserved item 0
  // The id is the count before the push. For example, after item 0 and two members, GetCount is 3
  // and the new item gets id 3.
  AItem->Index = GetCount();
  TQOBInvokeItem& item = *FItems.emplace_back(std::move(AItem));
  // A later item with the same upper-cased name replaces the earlier one in the index. Name lookup
  // finds the newer item, while the older one stays reachable by id.
  if (!item.UppName.empty()) FNameIndex[item.UppName.str()] = &item;
  // Every change renews the scope, so lookups cached against the old number no longer match.
  FNameScope = NewNameScope();
  // A visible default property is copied into item 0 while keeping Index 0, so id 0 calls it. A
  // later visible default overwrites an earlier one.
  if (item.Has(iiaDefaultProp) && !item.Has(iiaHidden)) FItems[0]->Assign(item);
  return item;
}

TQOBInvokeItem& TQOBDispInfo::AddItemCopy(const TQOBInvokeItem& AItem, bool AUnhide,
                                          bool ASetDefault) {
  auto copy = std::make_unique<TQOBInvokeItem>(AItem);
  // Unhiding lets a copied protected member be found by name in this table.
  if (AUnhide) copy->Attrs &= ~static_cast<TQOBInvokeItemAttrs>(iiaHidden);
  if (ASetDefault) copy->Attrs |= iiaDefaultProp;
  return AddItem(std::move(copy));
}

void TQOBDispInfo::Clear() noexcept {
  // The reserved item is dropped too; the next add recreates it.
  FNameIndex.clear();
  FItems.clear();
  FNameScope = NewNameScope();
}

int32_t TQOBMetatypeDispInfo::FindName(std::u16string_view AName, bool AIncludeHidden) const {
  const int32_t id = FOriginalInfo.FindName(AName, AIncludeHidden);
  // Ids and the handling of hidden members come from the original table; only items marked
  // iiaMetaMember pass.
  if (id < 0 || !FOriginalInfo.GetItem(id).Has(iiaMetaMember)) return -1;
  return id;
}

}  // namespace qob
