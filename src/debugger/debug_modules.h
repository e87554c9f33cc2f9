// The debug modules of a script debugger: named entries that identify a
// script in breakpoints and call stacks. Names match exactly (letter case
// counts). Every change of the collection tells the debugger that its
// breakpoints changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ole/widestring.h"
#include "rtl/persistent.h"

namespace qob {

class TQOBScriptDebugger;
class TQOBDebugModules;

// Publishes Name.
class TQOBDebugModule : public TPersistent {
  QOB_CLASS(TQOBDebugModule, TPersistent)
 public:
  TQOBDebugModule(const TQOBDebugModule&) = delete;
  TQOBDebugModule& operator=(const TQOBDebugModule&) = delete;

  const WideString& Name() const noexcept { return FName; }
  void SetName(const WideString& AName);
  int32_t ID() const noexcept { return FID; }
  int32_t Index() const;
  TQOBScriptDebugger* Debugger() const noexcept;
  // Copies the name.
  void Assign(const TQOBDebugModule& ASource);
  // Frees the module: its controls lose it and its breakpoints go.
  void Delete();

 private:
  friend class TQOBDebugModules;
  TQOBDebugModule(TQOBDebugModules& ACollection, int32_t AID) noexcept
      : FCollection(ACollection), FID(AID) {}

  TQOBDebugModules& FCollection;
  int32_t FID;
  WideString FName;
};

class TQOBDebugModules : public TPersistent {
  QOB_CLASS(TQOBDebugModules, TPersistent)
 public:
  explicit TQOBDebugModules(TQOBScriptDebugger& AOwner) noexcept : FOwner(AOwner) {}
  TQOBDebugModules(const TQOBDebugModules&) = delete;
  TQOBDebugModules& operator=(const TQOBDebugModules&) = delete;
  ~TQOBDebugModules() override;

  TQOBScriptDebugger& Owner() const noexcept { return FOwner; }
  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  TQOBDebugModule* Items(int32_t AIndex) const;
  // Assigns ASource to the module at AIndex.
  void SetItems(int32_t AIndex, const TQOBDebugModule& ASource);
  TQOBDebugModule* Add();
  TQOBDebugModule* Insert(int32_t AIndex);
  void Delete(int32_t AIndex);
  // The modules of ASource, by name, in place of the current ones.
  void Assign(const TQOBDebugModules& ASource);
  TQOBDebugModule* FindItemID(int32_t AID) const noexcept;
  // The first module with exactly this name; nil when none.
  TQOBDebugModule* FindByName(const WideString& AName) const noexcept;
  TQOBDebugModule* FindOrAdd(const WideString& AName);
  int32_t IndexOf(const TQOBDebugModule* AModule) const noexcept;

 private:
  friend class TQOBDebugModule;
  void Update();

  TQOBScriptDebugger& FOwner;
  std::vector<std::unique_ptr<TQOBDebugModule>> FItems;
  int32_t FNextID = 0;
};

}  // namespace qob
