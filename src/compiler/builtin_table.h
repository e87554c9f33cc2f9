// A language's table of built-ins: each row names a built-in, its call form
// and argument count, and makes its object. A language lists its rows in the
// order it hands the built-ins to a machine.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "compiler/global_objects.h"
#include "compiler/language.h"
#include "compiler/name_table.h"
#include "ole/widestring.h"

namespace qob {

struct TQOBBuiltinRow {
  using TFactory = std::unique_ptr<TQOBGlobalObject> (*)(TQOBNameId, WideString, TQOBIntrinsicKind,
                                                         int32_t);
  std::u16string_view Name;
  TQOBIntrinsicKind Kind;
  int32_t ArgsCount;
  TFactory Create;
};

// The row of built-in class T, which is constructed from (name id, name,
// kind, argument count).
template <class T>
constexpr TQOBBuiltinRow QOBBuiltinRow(std::u16string_view AName, TQOBIntrinsicKind AKind,
                                       int32_t AArgsCount) {
  return {AName, AKind, AArgsCount,
          [](TQOBNameId AId, WideString AStrName, TQOBIntrinsicKind AKindOf,
             int32_t ACount) -> std::unique_ptr<TQOBGlobalObject> {
            return std::make_unique<T>(AId, std::move(AStrName), AKindOf, ACount);
          }};
}

// Creates the built-in of every row, in order, and hands each to AProc.
inline void QOBHandOverBuiltins(std::span<const TQOBBuiltinRow> ARows,
                                TQOBEnumGlobalObjectsProc AProc, void* AData) {
  for (const TQOBBuiltinRow& row : ARows)
    AProc(AData, row.Create(QOBNameId(row.Name), WideString(row.Name), row.Kind, row.ArgsCount));
}

}  // namespace qob
