// Reading and writing the arguments of a built-in routine, shared by the
// languages' built-in libraries.
#pragma once

#include <cstdint>
#include <utility>

#include "ole/variant.h"
#include "vm/vm_runtime_error.h"

namespace qob::intrinsic_args {

// The value of an argument, references followed.
inline const Variant& Arg(const Variant* AArgs, int32_t AIndex) noexcept {
  return AArgs[AIndex].Deref();
}

// Whether an argument is a variable a routine may write to.
inline bool IsVarArg(const Variant& AArg) noexcept {
  return AArg.IsRef() && AArg.VVariantRef != nullptr;
}

// Writes AValue to a var argument; an argument that is not a variable is
// left alone without an error.
inline void SetVarArg(Variant& AArg, Variant AValue) {
  if (IsVarArg(AArg)) AArg.Deref() = std::move(AValue);
}

// A routine's own argument-count error, for routines that accept several counts.
[[noreturn]] inline void RaiseParamCount() {
  EQOBVMRuntime::RaiseError(retInvalidParamCount);
}

}  // namespace qob::intrinsic_args
