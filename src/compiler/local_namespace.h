// The scopes of a language's locals: a scope answers its own names and
// hands every other name on to its parent, at compile time and at run time.
// A handler's scope holds only the variable the handled exception is kept in.
#pragma once

#include <cstdint>

#include "compiler/name_search.h"
#include "ole/widestring.h"

namespace qob {

class TQOBLocalNamespace : public TQOBAbstractNamespace {
 public:
  using TQOBAbstractNamespace::TQOBAbstractNamespace;

  TQOBNameSearchRes Find(TQOBThread* AThread, TQOBNameId AName,
                         const WideString& AStrName) override;
  TQOBNameSearchRes CompileTimeFind(TQOBNameId AName) override;

 protected:
  // The scope's own answer; srNotFound when it has no such name.
  virtual TQOBNameSearchRes FindLocal(TQOBNameId AName) const = 0;
};

class TQOBHandlerVarNamespace : public TQOBLocalNamespace {
 public:
  TQOBHandlerVarNamespace(TQOBAbstractNamespace* AParent, TQOBNameId AVarName, WideString AVarSName,
                          int32_t AVarIndex)
      : TQOBLocalNamespace(AParent),
        FVarName(AVarName),
        FVarSName(std::move(AVarSName)),
        FVarIndex(AVarIndex) {}

  void EnumDebugVars(bool ALocalsOnly, const TQOBNamespaceEnumVarsProc& AProc) override;

  TQOBNameId FVarName;
  WideString FVarSName;
  int32_t FVarIndex;

 protected:
  TQOBNameSearchRes FindLocal(TQOBNameId AName) const override;
};

}  // namespace qob
