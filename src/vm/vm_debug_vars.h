// Variables as a debugger shows them: name, type text and value text, and
// for objects and arrays a reference from which their children are listed
// later. Also the scope in which expressions are evaluated in a stopped
// frame, and the readers of a frame's variables.
#pragma once

#include <functional>

#include "compiler/language.h"
#include "compiler/name_search.h"
#include "ole/com.h"
#include "ole/variant.h"
#include "ole/widestring.h"

namespace qob {

struct TQOBCallStackFrame;
class IQOBPasDebugVarChildren;

// A variable as shown to the debugger.
struct TQOBPasDebugVar {
  WideString Name;
  WideString Type_;
  WideString Value;
  ComPtr<IQOBPasDebugVarChildren> Children;  // nil when it has none
};

// The children of an expandable variable, listed on demand.
class IQOBPasDebugVarChildren : public IUnknown {
 public:
  // Called for each child until AStop is set.
  using TChildProc = std::function<void(const TQOBPasDebugVar& AVariable, bool& AStop)>;
  virtual void Enum(const TChildProc& AProc) = 0;

 protected:
  ~IQOBPasDebugVarChildren() = default;
};

// The debugger's name of a value's type ("Integer", "string", "array of Variant").
WideString QOBDebugTypeName(TVarType AVarType);
// The debugger's text of a value; objects and arrays show as "{...}".
WideString QOBDebugValueText(const Variant& AValue, IQOBLanguage* ALanguage);
// A variable with children for objects with readable properties and for
// arrays whose dimensions are all non-empty.
TQOBPasDebugVar QOBFillVar(const WideString& AName, const WideString& AType, const Variant& AValue,
                           IQOBLanguage* ALanguage);

// The variables of a stopped frame: a root "Globals" (the global statements'
// activation) or "Locals" whose children are the values as they are now.
TQOBPasDebugVar QOBFrameVariables(const TQOBCallStackFrame& F);
// The value of AExpr in the scope of a stopped frame, evaluated on the
// calling thread (which must be the frame's); errors propagate.
Variant QOBEvalInFrame(const TQOBCallStackFrame& F, const WideString& AExpr);

// The scope of expressions evaluated in a stopped frame: the frame's own
// names, with locals, constants, parameters and the result read from the
// frame's slots as debug variables (copies that cannot be assigned).
class TDebugVarsNamespace final : public TQOBAbstractNamespace {
 public:
  explicit TDebugVarsNamespace(const TQOBCallStackFrame& AFrame) noexcept
      : TQOBAbstractNamespace(nullptr), FFrame(AFrame) {}
  TQOBNameSearchRes Find(TQOBThread* AThread, TQOBNameId AName,
                         const WideString& AStrName) override;
  void EnumDebugVars(bool ALocalsOnly, const TQOBNamespaceEnumVarsProc& AProc) override;

 private:
  const TQOBCallStackFrame& FFrame;
};

}  // namespace qob
