// Designators and their byte code, shared by the code generators of both
// languages: a name followed by selectors, `a.b(1)[2]` being the items a,
// b(1) and [2]. Names bound at compile time become local accesses,
// everything else becomes a call record bound at run time.
//
// Arrays are values, and so are elements read from arrays and properties
// read from objects. Where such a value must be changed in place, the code
// copies it in, changes the copy and writes it back:
// - a by-reference argument written as an element, a property or a name that
//   may be a host value is read into a temporary, passed by reference, and
//   written back after the call when the callee changed it;
// - an assignment to an element of an element (`M[I][J] := V`) changes a
//   copy of the row and writes the row back.
// Index expressions and the object in front of the written item are
// evaluated once; the rows in between are read again at write-back, so
// that a change the callee made to them directly is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/emit_context.h"

namespace qob {

class TQOBDesignatorItem {
 public:
  TQOBDesignatorItem(TQOBNameId AName, WideString AStrName, int32_t ASourcePos)
      : FName(AName), FStrName(std::move(AStrName)), FSourcePos(ASourcePos) {}

  bool IsNamed() const noexcept { return !FStrName.empty(); }
  // Square brackets, or VB-style brackets that may index: an element.
  bool IsIndex() const noexcept { return FBracketType == bkBlock || FBracketType == bkVbRound; }

  TQOBNameId FName;
  WideString FStrName;
  std::vector<std::unique_ptr<IQOBArgumentExpr>> FArgs;
  TQOBBracketType FBracketType = bkNon;
  int32_t FSourcePos;
  bool FIsResultUsed = true;
};

class TQOBDesignator {
 public:
  // The value, or nothing when AResultUsed is false (a call statement).
  void EmitDesignatorValue(TQOBContext& C, bool AResultUsed);
  // A reference where the designator names a variable, else the value.
  void EmitDesignatorReference(TQOBContext& C);
  // What a by-reference parameter binds to, with write-back after the
  // enclosing call where the designator is not a variable.
  void EmitDesignatorArgument(TQOBContext& C);
  // The last item receives the value of AValue.
  void EmitDesignatorAssignment(TQOBContext& C, IQOBArgumentExpr& AValue);

  std::vector<std::unique_ptr<TQOBDesignatorItem>> FItems;
  // The item that creates an object (`New C(1)`), whose object is the value
  // of the items before it (the class); kQOBNoNewItem when there is none.
  // Such a designator is a value, never assigned or written back.
  size_t FNewItem = kQOBNoNewItem;
  static constexpr size_t kQOBNoNewItem = SIZE_MAX;
};

// The write-backs of one call's arguments, emitted after the call.
class TQOBWriteBacks {
 public:
  // Collects the write-backs of the arguments emitted while it lives.
  explicit TQOBWriteBacks(TQOBContext& C);
  ~TQOBWriteBacks();
  TQOBWriteBacks(const TQOBWriteBacks&) = delete;
  TQOBWriteBacks& operator=(const TQOBWriteBacks&) = delete;

  struct TEntry;
  void Add(std::unique_ptr<TEntry> AEntry);
  // Emits them, in argument order; call once, right after the call.
  void EmitAfterCall();

 private:
  TQOBContext& FContext;
  TQOBWriteBacks* FOuter;
  std::vector<std::unique_ptr<TEntry>> FEntries;
};

}  // namespace qob
