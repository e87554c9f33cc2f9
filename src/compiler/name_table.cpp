/*
 * Interns identifiers ignoring case: a name is upper-cased and hashed, then looked up in FMap. A
 * new name gets the next id, FCount, and its item is owned by FNameByIndex, so an id finds the
 * item back. FSection is taken shared for lookups and exclusively for additions, and GetNameIndex
 * checks again under the exclusive lock. QOBNameTable is one table per process.
 */
#include "compiler/name_table.h"

#include <mutex>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/unicode.h"

namespace qob {

TQOBNameTable::TQOBNameTable() = default;
TQOBNameTable::~TQOBNameTable() = default;

TQOBNameId TQOBNameTable::Lookup(std::u16string_view AUpperName, size_t AHash) const {
  const TQOBIdentifierItem* item = FMap.Find(AUpperName, AHash);
  return item ? item->Data : kQOBNoName;
}

TQOBNameId TQOBNameTable::GetNameIndex(std::u16string_view AName, bool ACreateNewItem) {
  const UpperCasedName upper(AName);
  const std::u16string_view key = upper.View();
  const size_t hash = TQOBIdentifierHashTable::HashOf(key);
  {
    std::shared_lock lock(FSection);
    const TQOBNameId id = Lookup(key, hash);
    // Without ACreateNewItem, an unknown name answers kQOBNoName.
    if (id != kQOBNoName || !ACreateNewItem) return id;
  }
  std::unique_lock lock(FSection);
  // Another thread may have added the name between the two locks.
  if (const TQOBNameId id = Lookup(key, hash); id != kQOBNoName) return id;

  // Make room first so that nothing can fail once the item is in the map.
  if (FNameByIndex.size() == FNameByIndex.capacity())
    FNameByIndex.reserve(FNameByIndex.empty() ? 4 : FNameByIndex.size() * 2);
  // FMap holds only a raw pointer; FNameByIndex owns the item.
  auto item = std::make_unique<TQOBIdentifierItem>(WideString(key), FCount, hash);
  FMap.Add(item.get());
  FNameByIndex.push_back(std::move(item));
  // The old count is answered, so ids run 0, 1, 2 in order of first use.
  return FCount++;
}

const TQOBIdentifierItem& TQOBNameTable::NameIndexes(TQOBNameId AIndex) const {
  std::shared_lock lock(FSection);
  // An id outside 0..FCount-1 throws EListError with the id in the message.
  if (AIndex < 0 || AIndex >= FCount)
    throw EListError(u"List index out of bounds (" + Utf8ToUtf16(std::to_string(AIndex)) + u")");
  // The item is heap-allocated, so the reference survives FNameByIndex growing after the lock is
  // released.
  return *FNameByIndex[static_cast<size_t>(AIndex)];
}

WideString TQOBNameTable::GetName(TQOBNameId AIndex) const {
  return NameIndexes(AIndex).Name;
}

int32_t TQOBNameTable::Count() const {
  std::shared_lock lock(FSection);
  return FCount;
}

TQOBNameTable& QOBNameTable() {
  // It is created once, thread-safely as a function-local static, and never deleted, so it stays
  // usable during static destruction.
  static TQOBNameTable* const table = new TQOBNameTable();
  return *table;
}

TQOBNameId QOBNameId(std::u16string_view AName) {
  return QOBNameTable().GetNameIndex(AName, true);
}

}  // namespace qob
