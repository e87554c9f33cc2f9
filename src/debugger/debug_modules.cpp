/*
 * Keeps the debugger's modules in order, each owned by the collection. IDs come from FNextID,
 * which only grows, so no two modules of one collection ever share an ID. A module's index, by
 * contrast, shifts as modules are inserted or deleted. Every name change, insert and delete ends
 * in Update, which tells the debugger its breakpoints changed. Deleting a module first lets the
 * debugger release it.
 */
#include "debugger/debug_modules.h"

#include <algorithm>

#include "debugger/debugger_errors.h"
#include "debugger/script_debugger.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace qob {

void TQOBDebugModule::SetName(const WideString& AName) {
  // An unchanged name sends no notification.
  if (FName == AName) return;
  FName = AName;
  FCollection.Update();
}

int32_t TQOBDebugModule::Index() const {
  return FCollection.IndexOf(this);
}

TQOBScriptDebugger* TQOBDebugModule::Debugger() const noexcept {
  return &FCollection.Owner();
}

void TQOBDebugModule::Assign(const TQOBDebugModule& ASource) {
  SetName(ASource.Name());
}

void TQOBDebugModule::Delete() {
  FCollection.Delete(Index());
}

TQOBDebugModules::~TQOBDebugModules() = default;

TQOBDebugModule* TQOBDebugModules::Items(int32_t AIndex) const {
  // The bad index appears in the error text.
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format(SListIndexError, {AIndex}));
  return FItems[static_cast<size_t>(AIndex)].get();
}

void TQOBDebugModules::SetItems(int32_t AIndex, const TQOBDebugModule& ASource) {
  Items(AIndex)->Assign(ASource);
}

TQOBDebugModule* TQOBDebugModules::Add() {
  return Insert(Count());
}

TQOBDebugModule* TQOBDebugModules::Insert(int32_t AIndex) {
  // AIndex may equal Count, which appends.
  if (AIndex < 0 || AIndex > Count()) throw EListError(Format(SListIndexError, {AIndex}));
  std::unique_ptr<TQOBDebugModule> module(new TQOBDebugModule(*this, FNextID++));
  TQOBDebugModule* result = module.get();
  FItems.insert(FItems.begin() + AIndex, std::move(module));
  Update();
  return result;
}

void TQOBDebugModules::Delete(int32_t AIndex) {
  TQOBDebugModule* module = Items(AIndex);
  // Controls and breakpoints let go of it while it still exists.
  FOwner.ModuleDeleting(module);
  // Erases at the module's position found by pointer, not at AIndex.
  FItems.erase(FItems.begin() + IndexOf(module));
  Update();
}

void TQOBDebugModules::Assign(const TQOBDebugModules& ASource) {
  if (&ASource == this) return;
  while (Count() > ASource.Count()) Delete(Count() - 1);
  for (int32_t i = 0; i < ASource.Count(); ++i) {
    if (i == Count()) Add();
    Items(i)->Assign(*ASource.Items(i));
  }
}

// A linear search; IDs are unique, so at most one matches.
TQOBDebugModule* TQOBDebugModules::FindItemID(int32_t AID) const noexcept {
  for (const auto& module : FItems)
    if (module->ID() == AID) return module.get();
  return nullptr;
}

TQOBDebugModule* TQOBDebugModules::FindByName(const WideString& AName) const noexcept {
  for (const auto& module : FItems)
    if (module->Name() == AName) return module.get();
  return nullptr;
}

TQOBDebugModule* TQOBDebugModules::FindOrAdd(const WideString& AName) {
  if (TQOBDebugModule* module = FindByName(AName)) return module;
  // The new module goes at the end. Add notifies, and SetName notifies again when the name
  // differs.
  TQOBDebugModule* module = Add();
  module->SetName(AName);
  return module;
}

int32_t TQOBDebugModules::IndexOf(const TQOBDebugModule* AModule) const noexcept {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == AModule) return static_cast<int32_t>(i);
  return -1;
}

void TQOBDebugModules::Update() {
  FOwner.DoBreakpointsChanged();
}

}  // namespace qob
