// Dispatch information of wrappers: one invoke item per member, found by
// upper-cased name or by dispatch id (its position), and type information
// over such a table for debuggers and engines.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ole/typeinfo.h"
#include "ole/variant.h"
#include "rtl/object.h"
#include "rtl/unicode.h"

namespace qob {

enum TQOBInvokeItemAttr : uint32_t {
  iiaHidden = 1,        // not found by name (a protected member a subclass may publish)
  iiaOptParams = 2,     // accepts ParamCount or more arguments
  iiaNoResult = 4,      // a procedure
  iiaMetaMember = 8,    // class-level: reachable through the type itself
  iiaConstructor = 16,  // a constructor
  iiaDefaultProp = 32,  // the default property, also dispatch id 0
};
using TQOBInvokeItemAttrs = uint32_t;

class TQOBDispWrapper;

// What a member works on: the host object of an instance member, the class
// of a class-level member, or the record or unit wrapper itself.
struct TQOBInvokeObj {
  TObject* Object = nullptr;
  TClass Class = nullptr;
  TQOBDispWrapper* Wrapper = nullptr;
};

// Performs one member access. `AArgs` holds the arguments in source order;
// `IsGet` is false only for a property assignment, whose value is the last
// argument. By-reference arguments may be written through.
using TQOBInvokeProc = Variant (*)(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t AArgsSize,
                                   bool IsGet);

// The Variant type code of a member's value, as a bound function (code and
// data) so that a wrapper class can answer for its members. Empty for procedures.
struct TQOBDebugTypeFunc {
  TVarType (*Code)(const void* AData) = nullptr;
  const void* Data = nullptr;

  explicit operator bool() const noexcept { return Code != nullptr; }
  TVarType operator()() const { return Code ? Code(Data) : varEmpty; }
};

// The debug type function of a plain Variant type code.
struct TVarDebugType {
  static TQOBDebugTypeFunc Get(TVarType AType) noexcept;
};

struct TQOBInvokeItem {
  int32_t Index = 0;
  WideString UppName;
  WideString Name;
  TQOBInvokeProc InvokeProc = nullptr;
  TQOBDebugTypeFunc DebugType;
  TQOBInvokeItemAttrs Attrs = 0;
  int32_t ParamCount = 0;
  int32_t MinParamCount = std::numeric_limits<int32_t>::max();
  uint32_t InvokeFlags = 0;
  int32_t ResMask = -1;

  // Copies every field except Index.
  void Assign(const TQOBInvokeItem& AItem);
  bool Has(TQOBInvokeItemAttr AAttr) const noexcept { return (Attrs & AAttr) != 0; }
};

using TQOBInvokeItemList = std::vector<std::unique_ptr<TQOBInvokeItem>>;

// Items are found by id in a list that each table owns or views: in line,
// since every call by id looks its item up.
class TQOBAbstractDispInfo {
 public:
  TQOBAbstractDispInfo(const TQOBAbstractDispInfo&) = delete;
  TQOBAbstractDispInfo& operator=(const TQOBAbstractDispInfo&) = delete;
  virtual ~TQOBAbstractDispInfo();

  // The dispatch id of a name (letter case ignored), or -1.
  virtual int32_t FindName(std::u16string_view AName, bool AIncludeHidden) const = 0;
  const TQOBInvokeItem& GetItem(int32_t AIndex) const { return *FItemView[AIndex]; }
  int32_t GetCount() const noexcept { return static_cast<int32_t>(FItemView.size()); }
  const TQOBInvokeItemList& Items() const noexcept { return FItemView; }
  // The number that stands for FindName's answers without hidden members
  // (see ole/name_scope.h); zero when the table makes no such promise.
  virtual uint64_t NameScope() const noexcept { return 0; }

  const ComPtr<ITypeInfo>& TypeInfo() const noexcept { return FTypeInfo; }

 protected:
  // AItems: the list, which lives as long as the table.
  explicit TQOBAbstractDispInfo(const TQOBInvokeItemList& AItems);

 private:
  const TQOBInvokeItemList& FItemView;
  ComPtr<ITypeInfo> FTypeInfo;
};

// The list an ordinary table owns: a base of its own, so that it is built
// before the table's view of it.
struct TQOBInvokeItemStore {
  TQOBInvokeItemList FItems;
};

// The ordinary table. Filled while its wrapper class builds its data, read
// only afterwards.
class TQOBDispInfo final : private TQOBInvokeItemStore, public TQOBAbstractDispInfo {
 public:
  TQOBDispInfo() : TQOBAbstractDispInfo(FItems) {}
  int32_t FindName(std::u16string_view AName, bool AIncludeHidden) const override;
  // Renewed by every change of the table.
  uint64_t NameScope() const noexcept override { return FNameScope; }

  TQOBInvokeItem& Add(std::u16string_view AName, TQOBInvokeItemAttrs AAttrs,
                      TQOBDebugTypeFunc ADebugType, int32_t AParamCount, uint32_t AInvokeFlags,
                      TQOBInvokeProc AInvokeProc);
  TQOBInvokeItem& AddItem(std::unique_ptr<TQOBInvokeItem> AItem);
  TQOBInvokeItem& AddItemCopy(const TQOBInvokeItem& AItem, bool AUnhide, bool ASetDefault);
  void Clear() noexcept;

 private:
  // Keyed by upper-case names and searched with the caller's spelling: no
  // upper-cased copy is built per lookup.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(const std::u16string& AUpper) const noexcept { return UpperNameHash(AUpper); }
    size_t operator()(const UpperNameKey& AKey) const noexcept { return AKey.Hash(); }
  };
  struct TNameEqual {
    using is_transparent = void;
    bool operator()(const std::u16string& A, const std::u16string& B) const noexcept {
      return A == B;
    }
    bool operator()(const UpperNameKey& AKey, const std::u16string& AUpper) const noexcept {
      return AKey.Matches(AUpper);
    }
    bool operator()(const std::u16string& AUpper, const UpperNameKey& AKey) const noexcept {
      return AKey.Matches(AUpper);
    }
  };
  std::unordered_map<std::u16string, TQOBInvokeItem*, TNameHash, TNameEqual> FNameIndex;
  uint64_t FNameScope = NewNameScope();

  static uint64_t NewNameScope() noexcept;
};

// A type's class-level view of another table: the same items and ids, but
// only class-level members are found by name.
class TQOBMetatypeDispInfo final : public TQOBAbstractDispInfo {
 public:
  explicit TQOBMetatypeDispInfo(const TQOBAbstractDispInfo& AOriginalInfo)
      : TQOBAbstractDispInfo(AOriginalInfo.Items()), FOriginalInfo(AOriginalInfo) {}
  int32_t FindName(std::u16string_view AName, bool AIncludeHidden) const override;

 private:
  const TQOBAbstractDispInfo& FOriginalInfo;
};

}  // namespace qob
