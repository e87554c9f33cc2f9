// Name search in the scopes of locals; see local_namespace.h.
#include "compiler/local_namespace.h"

namespace qob {

// Only srNotFound falls through to the parent: a name found here of any kind hides the parent's.
// At the root, the not-found result itself is answered.
TQOBNameSearchRes TQOBLocalNamespace::CompileTimeFind(TQOBNameId AName) {
  TQOBNameSearchRes found = FindLocal(AName);
  if (found.ObjKind == srNotFound && FParent) return FParent->CompileTimeFind(AName);
  return found;
}

// Same chain at run time; AThread and AStrName pass unchanged to the parent.
TQOBNameSearchRes TQOBLocalNamespace::Find(TQOBThread* AThread, TQOBNameId AName,
                                           const WideString& AStrName) {
  TQOBNameSearchRes found = FindLocal(AName);
  if (found.ObjKind == srNotFound && FParent) return FParent->Find(AThread, AName, AStrName);
  return found;
}

TQOBNameSearchRes TQOBHandlerVarNamespace::FindLocal(TQOBNameId AName) const {
  // The scope knows one name only, the handler's exception variable in slot FVarIndex.
  return AName == FVarName ? TQOBNameSearchRes::LocalVar(FVarIndex) : TQOBNameSearchRes::NotFound();
}

void TQOBHandlerVarNamespace::EnumDebugVars(bool ALocalsOnly,
                                            const TQOBNamespaceEnumVarsProc& AProc) {
  // The parent's variables are reported first and this scope's variable last, whatever ALocalsOnly
  // is.
  if (FParent) FParent->EnumDebugVars(ALocalsOnly, AProc);
  AProc(FVarSName, TQOBNameSearchRes::LocalVar(FVarIndex));
}

}  // namespace qob
