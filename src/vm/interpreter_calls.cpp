// The call instructions: names resolved in the current namespace at run
// time, members of objects, values applied to arguments, object creation,
// and the assigning forms of each.
#include "ole/name_scope.h"
#include "vm/code_object.h"
#include "vm/interpreter.h"
#include "vm/interpreter_fast_paths.h"
#include "vm/vm_globals.h"
#include "vm/vm_invoke.h"
#include "vm/vm_runtime_error.h"

namespace qob {

namespace {

// The object a member call is made on; Empty and Null mean none. The
// caller's slot keeps it alive until the call itself takes a reference.
IDispatch* ObjectOfSlow(const Variant& AValue) {
  const Variant& value = AValue.Deref();
  IDispatch* object = nullptr;
  switch (value.VType) {
    case varEmpty:
    case varNull:
      break;
    case varDispatch:
      object = value.VDispatch;
      break;
    case varByRef | varDispatch:
      object = *static_cast<IDispatch**>(value.VPointer);
      break;
    default:
      throw EVariantTypeCastError();
  }
  if (!object) EQOBVMRuntime::RaiseError(retObjectRequired);
  return object;
}

inline IDispatch* ObjectOf(const Variant& AValue) {
  if (AValue.VType == varDispatch && AValue.VDispatch) return AValue.VDispatch;
  return ObjectOfSlow(AValue);
}

constexpr uint64_t kIdMask = 0xFFFF;

// The id the record keeps for a name under the name scope AScope, if any.
inline bool KnownMemberId(uint64_t AScope, const TQOBCall& C, DISPID& AId) noexcept {
  const uint64_t known = C.FMemberId.load(std::memory_order_relaxed);
  if (!AScope || known >> 16 != AScope) return false;
  AId = static_cast<DISPID>(known & kIdMask);
  return true;
}

// The dispatch id GetIDsOfNames gives the record's name, kept for the name
// scope AScope when there is one. False when the object has no such member.
bool LookUpMemberId(IDispatch* AObject, uint64_t AScope, const TQOBCall& C, DISPID& AId) {
  const char16_t* name = C.FStrName.c_str();
  AId = DISPID_UNKNOWN;
  if (AObject->GetIDsOfNames(IID_NULL, &name, 1, 0, &AId) != S_OK) return false;
  // The scope was read before asking: a table changed since gives a new one.
  if (AScope && AId >= 0 && static_cast<uint64_t>(AId) <= kIdMask)
    C.FMemberId.store(AScope << 16 | static_cast<uint64_t>(AId), std::memory_order_relaxed);
  return true;
}

// A host member's dispatch id; names are looked up at every call, unless
// the object vouches by its name scope (AScope, zero for none) that it maps
// them as when the record asked before. False when the object has no member
// of that name.
inline bool FindMemberId(IDispatch* AObject, uint64_t AScope, const TQOBCall& C, DISPID& AId) {
  return KnownMemberId(AScope, C, AId) || LookUpMemberId(AObject, AScope, C, AId);
}

DISPID MemberId(IDispatch* AObject, uint64_t AScope, const TQOBCall& C) {
  DISPID id = DISPID_UNKNOWN;
  if (!FindMemberId(AObject, AScope, C, id))
    EQOBVMRuntime::RaiseError(retUndeclaredId, C.FStrName.view());
  return id;
}

int32_t CodeObjectMemberId(const TQOBCodeObject& ACode, const TQOBCall& C) {
  int32_t id = 0;
  if (!ACode.GetIdOfName(C.FName, id))
    EQOBVMRuntime::RaiseError(retUndeclaredId, C.FStrName.view());
  return id;
}

Variant& ResultOf(const TQOBCallStackFrame& F) {
  if (!F.Ctx->Result) EQOBVMRuntime::RaiseError(retIEInvalidObjKind);
  return *F.Ctx->Result;
}

}  // namespace

// A name that turns out to be one of the module's own globals means that
// global for the whole life of the byte code: module globals hide everything
// else, and the byte code goes with its module. A name found among the
// locals and parameters of the byte code's own scope means the same slot in
// every activation of it. Either answer is kept in the call record, so that
// the dispatch loop's in-line paths (and later searches) skip the search.
// A built-in or a host object is kept with the count of host-object changes
// it was found at.
// Dynamic code is searched each time, since it may run in other scopes.
TQOBNameSearchRes TQOBInterpreter::ResolveName(TQOBCallStackFrame& F, TQOBThread& T,
                                               const TQOBCall& C) {
  if (TQOBGlobalObject* global = C.FResolvedGlobal.load(std::memory_order_acquire))
    return TQOBNameSearchRes::Object(QOBSearchKindOf(global->FGlobalObjType), global);
  const int32_t changeNumber = F.VM->FExternObjects->ChangeNumber();
  if (TQOBGlobalObject* known = fast::KnownHostOrBuiltIn(C, changeNumber))
    return TQOBNameSearchRes::Object(QOBSearchKindOf(known->FGlobalObjType), known);
  TQOBNameSearchRes res = F.CurNS->Find(&T, C.FName, C.FStrName);
  if (F.Ctx->Source) return res;
  switch (res.ObjKind) {
    case srIntrinsic:
    case srExternal:
      // Only ever this one built-in or host object: the name is the record's own.
      C.FHostChangeNumber.store(-1, std::memory_order_relaxed);
      C.FResolvedHostOrBuiltIn.store(static_cast<TQOBGlobalObject*>(res.NamedObject),
                                     std::memory_order_release);
      C.FHostChangeNumber.store(changeNumber, std::memory_order_release);
      break;
    case srGlobalVar:
    case srGlobalConst:
    case srProcedure:
      C.FResolvedGlobal.store(static_cast<TQOBGlobalObject*>(res.NamedObject),
                              std::memory_order_release);
      break;
    case srLocalVar:
    case srParam:
      if (F.CurNS == F.Ctx->Code->InitialNamespace())
        C.FResolvedLocal.store(fast::PackLocal(res), std::memory_order_relaxed);
      break;
    default:
      break;
  }
  return res;
}

TQOBInterpreter::TStep TQOBInterpreter::GlobCall(TQOBCallStackFrame& F, TQOBThread& T,
                                                 const TQOBInstr* AIP, Variant* S, bool ARef) {
  TQOBCall& C = *AIP->Data.Call;
  Variant* A = S - C.FArgsOffset;
  Variant* R = S - C.FResOffset;
  const TStep advance{AIP + 1, R};
  TQOBNameSearchRes res = ResolveName(F, T, C);
  TQOBAbstractNamespace* scope = F.CurNS;
  for (;;) {
    Variant* source = nullptr;  // the named value, read in place (arrays are never copied)
    bool assignable = false;    // a reference to it may be handed out
    Variant object;             // a named host object as a value
    switch (res.ObjKind) {
      case srNotFound:
        EQOBVMRuntime::RaiseError(retUndeclaredId, C.FStrName.view());
      case srExternal:
        object.SetDispatch(static_cast<TQOBExternObject*>(res.NamedObject)->FObj.get());
        source = &object;
        break;
      case srExternalMember: {
        auto* host = static_cast<TQOBExternObject*>(res.NamedObject);
        if (host->FCodeObject)
          host->FCodeObject->InvokeMember(T, res.DispId, C.FBracketType, C.FResMask, C.FArgCount, A,
                                          *R);
        else
          QOBInvokeMember(host->FObj.get(), res.DispId, C.FBracketType, C.FResMask, C.FArgCount, A,
                          *R);
        return advance;
      }
      case srGlobalVar:
        source = &static_cast<TQOBGlobalValuedObject*>(res.NamedObject)->Value;
        assignable = true;
        break;
      case srGlobalConst:
        source = &static_cast<TQOBGlobalValuedObject*>(res.NamedObject)->Value;
        break;
      case srProcedure:
        // As the in-line call: an error that leaves the procedure travels without a throw.
        if (!CallProcedure(*F.VM, T, static_cast<TQOBProcObject*>(res.NamedObject), C, S))
          return {AIP, S, true};
        return advance;
      case srLocalVar:
        source = &F.Stack[res.LocalVarIndex];
        assignable = true;
        break;
      case srLocalConst:
        source = const_cast<Variant*>(res.LocalConst);
        break;
      case srParam: {
        Variant& slot = F.Ctx->Args[res.ParamInfo.Index];
        if (ARef && C.FBracketType == bkNon) {
          switch (res.ParamInfo.ParamKind()) {
            case pkSimple:
              if (slot.IsRef()) {
                Variant own(slot.Deref());
                slot = std::move(own);
              }
              *R = Variant::RefTo(&slot);
              break;
            case pkConst:
              *R = slot.Deref();
              break;
            case pkByRef:
              *R = Variant::RefTo(&slot.Deref());
              break;
          }
          return advance;
        }
        source = &slot;
        break;
      }
      case srResult:
        source = &ResultOf(F);
        assignable = true;
        break;
      case srExit:
      case srBreak:
      case srContinue: {
        // Exit, Break and Continue are statements: no brackets, no value.
        if (ARef || C.FBracketType != bkNon || C.FResMask != 0)
          EQOBVMRuntime::RaiseError(retTypeMismatch);
        TQOBLabel* target = res.ObjKind == srExit    ? C.FExitLabel
                            : res.ObjKind == srBreak ? C.FBreakLabel
                                                     : C.FContinueLabel;
        if (!target) {
          if (res.ObjKind == srExit) return {nullptr, nullptr};
          EQOBVMRuntime::RaiseError(retOutsideOfLoop);
        }
        return {target->Target(), F.Stack + F.Ctx->Code->StackLocalsOffset()};
      }
      case srIntrinsic:
        R->Clear();
        static_cast<TIntrinsic*>(res.NamedObject)->Execute(F.VM, &C, A, *R);
        return advance;
      case srDebugVar:
        source = res.DebugVar;
        break;
      default:
        EQOBVMRuntime::RaiseError(retIEInvalidObjKind);
    }
    switch (C.FBracketType) {
      case bkNon:
        if (ARef && assignable)
          *R = Variant::RefTo(source);
        else
          *R = source->Deref();
        return advance;
      case bkVbRound:
        if (res.ObjKind == srResult) {
          // F(...) inside function F: the enclosing scopes decide what F
          // means there, normally a recursive call.
          bool found = false;
          while (!found && (scope = scope->Parent())) {
            res = scope->Find(&T, C.FName, C.FStrName);
            found = res.ObjKind != srResult;
          }
          if (found) {
            // The scopes a call record runs in are fixed by where it
            // stands, so a module global found here is its answer for good.
            const bool moduleGlobal = res.ObjKind == srProcedure || res.ObjKind == srGlobalVar ||
                                      res.ObjKind == srGlobalConst;
            if (moduleGlobal && !F.Ctx->Source)
              C.FResolvedGlobal.store(static_cast<TQOBGlobalObject*>(res.NamedObject),
                                      std::memory_order_release);
            continue;
          }
        }
        [[fallthrough]];
      case bkBlock:
        QOBApplyArgs(source->Deref(), C.FArgCount, A, *R);
        return advance;
      case bkRound:
        EQOBVMRuntime::RaiseError(retTypeMismatch);
    }
    EQOBVMRuntime::RaiseError(retIEInvalidBracketType);
  }
}

Variant* TQOBInterpreter::MemberCall(TQOBCallStackFrame& /*F*/, TQOBThread& T, const TQOBCall& C,
                                     Variant* S) {
  Variant* A = S - C.FArgsOffset;
  Variant* R = S - C.FResOffset;
  const Variant& slot = S[-C.FObjectOffset];
  IDispatch* const object = ObjectOf(slot);
  // The library's own wrappers take the call directly, by the id kept
  // under their name scope.
  if (IQOBDirectInvoke* direct = QOBDirectInvokeOf(object)) {
    const DISPID id = MemberId(object, direct->NameScope(), C);
    // The slot's own reference, unless the result goes there, lasts the call.
    const bool held = slot.VType == varDispatch && &slot != R;
    if (!QOBInvokeDirect(*direct, object, held, id, C.FBracketType, C.FResMask, C.FArgCount, A, *R))
      QOBInvokeDispatch(object, id, C.FBracketType, C.FResMask, C.FArgCount, A, *R);
    return R;
  }
  // An object with a name scope is a host's, never a code object.
  const uint64_t scope = QOBNameScopeOf(object);
  TQOBCodeObject* const code = scope ? nullptr : TQOBCodeObject::FromDispatch(object);
  if (code) {
    const ComPtr<IDispatch> keep(object);  // the result may go to the object's own slot
    code->InvokeMember(T, CodeObjectMemberId(*code, C), C.FBracketType, C.FResMask, C.FArgCount, A,
                       *R);
  } else {
    QOBInvokeDispatch(object, MemberId(object, scope, C), C.FBracketType, C.FResMask, C.FArgCount,
                      A, *R);
  }
  return R;
}

Variant* TQOBInterpreter::UnnamedCall(const TQOBCall& C, Variant* S) {
  Variant* R = S - C.FResOffset;
  switch (C.FBracketType) {
    case bkVbRound:
    case bkBlock:
      QOBApplyArgs(S[-C.FObjectOffset].Deref(), C.FArgCount, S - C.FArgsOffset, *R);
      return R;
    case bkRound:
      EQOBVMRuntime::RaiseError(retTypeMismatch);
    case bkNon:
      break;
  }
  EQOBVMRuntime::RaiseError(retIEInvalidBracketType);
}

Variant* TQOBInterpreter::NewCall(TQOBCallStackFrame& F, const TQOBCall& C, Variant* S) {
  Variant* R = S - C.FResOffset;
  R->Clear();
  TQOBVirtMachine& vm = *F.VM;
  if (vm.OnNew) vm.OnNew(&vm, S[-C.FObjectOffset].Deref(), S - C.FArgsOffset, C.FArgCount, *R);
  return R;
}

Variant* TQOBInterpreter::AssignGlobCall(TQOBCallStackFrame& F, TQOBThread& T, const TQOBCall& C,
                                         Variant* S) {
  Variant* A = S - C.FArgsOffset;
  Variant* const popped = S - (C.FArgsOffset + 1);
  const TQOBNameSearchRes res = ResolveName(F, T, C);
  Variant* target = nullptr;
  switch (res.ObjKind) {
    case srNotFound:
      EQOBVMRuntime::RaiseError(retUndeclaredId, C.FStrName.view());
    case srExternalMember: {
      auto* host = static_cast<TQOBExternObject*>(res.NamedObject);
      if (host->FCodeObject)
        host->FCodeObject->InvokePropPut(T, res.DispId, C.FBracketType, C.FArgCount, A, *S,
                                         C.FIsWriteBack);
      else
        QOBPutDispatch(host->FObj.get(), res.DispId, C.FBracketType, C.FArgCount, A, *S,
                       C.FIsWriteBack);
      return popped;
    }
    case srExternal: {
      // Obj[7] := x on a published object, as reading Obj[7] indexes it:
      // a put through its default member. The name itself stays fixed.
      if (C.FBracketType != bkBlock && C.FBracketType != bkVbRound) {
        if (C.FIsWriteBack) return popped;
        EQOBVMRuntime::RaiseError(retCannotAssign);
      }
      Variant object;
      object.SetDispatch(static_cast<TQOBExternObject*>(res.NamedObject)->FObj.get());
      QOBIndexedAssign(object, C.FArgCount, A, *S);
      return popped;
    }
    case srGlobalVar:
      target = &static_cast<TQOBGlobalValuedObject*>(res.NamedObject)->Value;
      break;
    case srLocalVar:
      target = &F.Stack[res.LocalVarIndex];
      break;
    case srParam: {
      Variant& slot = F.Ctx->Args[res.ParamInfo.Index];
      switch (res.ParamInfo.ParamKind()) {
        case pkConst:
          if (C.FIsWriteBack) return popped;
          EQOBVMRuntime::RaiseError(retCannotAssign);
        case pkByRef:
          target = &slot.Deref();
          break;
        case pkSimple:
          // Indexing into a value parameter must not reach the caller's array.
          if (C.FBracketType != bkNon && slot.IsRef()) {
            Variant own(slot.Deref());
            slot = std::move(own);
          }
          target = &slot;
          break;
      }
      break;
    }
    case srResult:
      // F(...) inside function F was read as the enclosing scopes' F,
      // normally a recursive call: nothing to write back to.
      if (C.FIsWriteBack && C.FBracketType == bkVbRound) return popped;
      target = &ResultOf(F);
      break;
    default:
      // An argument read from a routine or a constant has nowhere to go back to.
      if (C.FIsWriteBack) return popped;
      EQOBVMRuntime::RaiseError(retCannotAssign);
  }
  switch (C.FBracketType) {
    case bkNon:
      *target = std::move(*S);
      return S - 1;
    case bkVbRound:
    case bkBlock:
      QOBIndexedAssign(target->Deref(), C.FArgCount, A, *S);
      return popped;
    case bkRound:
      break;
  }
  EQOBVMRuntime::RaiseError(retCannotAssign);
}

// A write-back to a member that turns out not to be assignable (no such
// member, a method, a constant) does nothing: `Foo Obj.Method(1)` passes a
// call's result, which has nowhere to go back to. A setter's own error
// still propagates.
Variant* TQOBInterpreter::AssignMemberCall(TQOBThread& T, const TQOBCall& C, Variant* S) {
  Variant* A = S - C.FArgsOffset;
  Variant* const popped = S - (C.FObjectOffset + 1);
  const ComPtr<IDispatch> object(ObjectOf(S[-C.FObjectOffset]));
  if (TQOBCodeObject* code = TQOBCodeObject::FromDispatch(object.get())) {
    int32_t id = 0;
    if (!code->GetIdOfName(C.FName, id)) {
      if (C.FIsWriteBack) return popped;
      EQOBVMRuntime::RaiseError(retUndeclaredId, C.FStrName.view());
    }
    code->InvokePropPut(T, id, C.FBracketType, C.FArgCount, A, *S, C.FIsWriteBack);
    return popped;
  }
  DISPID id = DISPID_UNKNOWN;
  if (!FindMemberId(object.get(), QOBNameScopeOf(object.get()), C, id)) {
    if (C.FIsWriteBack) return popped;
    EQOBVMRuntime::RaiseError(retUndeclaredId, C.FStrName.view());
  }
  QOBPutDispatch(object.get(), id, C.FBracketType, C.FArgCount, A, *S, C.FIsWriteBack);
  return popped;
}

Variant* TQOBInterpreter::AssignUnnamedCall(const TQOBCall& C, Variant* S) {
  if (C.FBracketType != bkVbRound && C.FBracketType != bkBlock)
    EQOBVMRuntime::RaiseError(retCannotAssign);
  QOBIndexedAssign(S[-C.FObjectOffset].Deref(), C.FArgCount, S - C.FArgsOffset, *S);
  return S - (C.FObjectOffset + 1);
}

}  // namespace qob
