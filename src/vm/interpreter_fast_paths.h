// The in-line paths of the dispatch loop: the hottest operand types of the
// value operations, elements of arrays by Integer indexes, appending to
// a string variable, and names whose meaning an earlier search of the same
// call record already found.
// Each path either gives exactly the general operation's answer or declines
// (returns false / nil) and leaves the work to the general operation, which
// also raises every error; none of them allocates.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/global_objects.h"
#include "ole/safearray.h"
#include "vm/interpreter.h"
#include "vm/value_ops.h"

namespace qob::fast {

// Results are written as whole 16-byte slots: the next instruction usually
// reads the whole slot, and a load that spans several smaller stores cannot
// be forwarded from them and stalls. The old value must own nothing.
inline void StoreWhole(Variant& ATarget, TVarType AType, uint64_t APayload) noexcept {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<TVarData*>(&ATarget)),
                   _mm_set_epi64x(static_cast<int64_t>(APayload), AType));
#else
  TVarData data{};
  data.VType = AType;
  data.VInt64 = static_cast<int64_t>(APayload);
  std::memcpy(static_cast<TVarData*>(&ATarget), &data, sizeof data);
#endif
}

// Variant::Clear with its common case in line: the dispatch loop is large
// enough for the compiler to call it out of line otherwise.
[[gnu::always_inline]] inline void Empty(Variant& ATarget) noexcept {
  if (Variant::NeedsCleanup(ATarget.VType)) [[unlikely]]
    ATarget.Clear();
  else
    StoreWhole(ATarget, varEmpty, 0);
}

// A copy with the common case (neither value owns anything) in line, for
// the same reason.
[[gnu::always_inline]] inline void Assign(Variant& ATarget, const Variant& ASource) {
  if (Variant::NeedsCleanup(ATarget.VType) || Variant::NeedsCleanup(ASource.VType)) [[unlikely]] {
    ATarget = ASource;
    return;
  }
  TVarData data;
  std::memcpy(&data, static_cast<const TVarData*>(&ASource), sizeof data);
  std::memcpy(static_cast<TVarData*>(&ATarget), &data, sizeof data);
}

inline void SetInteger(Variant& ATarget, int32_t AValue) noexcept {
  ATarget.Clear();
  StoreWhole(ATarget, varInteger, static_cast<uint32_t>(AValue));
}

inline void SetBool(Variant& ATarget, bool AValue) noexcept {
  ATarget.Clear();
  StoreWhole(ATarget, varBoolean, AValue ? uint16_t(VARIANT_TRUE) : uint16_t(VARIANT_FALSE));
}

// A reference to AVariable (0x400C), as Variant::RefTo makes it.
inline void SetRef(Variant& ATarget, Variant* AVariable) noexcept {
  ATarget.Clear();
  StoreWhole(ATarget, varVariantRef, reinterpret_cast<uintptr_t>(AVariable));
}

inline bool BothIntegers(const Variant& A, const Variant& B) noexcept {
  return A.VType == varInteger && B.VType == varInteger;
}

// An Integer or a Double as a double.
inline bool IntegerOrDouble(const TVarData& AValue, double& AResult) noexcept {
  if (AValue.VType == varDouble)
    AResult = AValue.VDouble;
  else if (AValue.VType == varInteger)
    AResult = AValue.VInteger;
  else
    return false;
  return true;
}

// Both operands as doubles when each is an Integer or a Double and at least
// one of them is a Double: the general operation's Double path.
inline bool FloatOperands(const TVarData& A, const TVarData& B, double& a, double& b) noexcept {
  return IntegerOrDouble(A, a) && IntegerOrDouble(B, b) &&
         (A.VType == varDouble || B.VType == varDouble);
}

// A value an in-line operation computed, before it is stored: an Integer, a
// Double or a Boolean, as a whole slot holds it. It owns nothing.
struct TOperated {
  TVarType Type;
  uint64_t Payload;

  static TOperated Integer(int32_t AValue) noexcept {
    return {varInteger, static_cast<uint32_t>(AValue)};
  }
  static TOperated Boolean(bool AValue) noexcept {
    return {varBoolean, AValue ? uint16_t(VARIANT_TRUE) : uint16_t(VARIANT_FALSE)};
  }
  static TOperated Double(double AValue) noexcept {
    uint64_t bits;
    std::memcpy(&bits, &AValue, sizeof bits);
    return {varDouble, bits};
  }
  // As an operand of a further operation.
  TVarData Data() const noexcept {
    TVarData data{};
    data.VType = Type;
    data.VInt64 = static_cast<int64_t>(Payload);
    return data;
  }
};

inline void Store(Variant& ATarget, TOperated AValue) noexcept {
  ATarget.Clear();
  StoreWhole(ATarget, AValue.Type, AValue.Payload);
}

// An operator's in-line result R in place of the operand on top (a number,
// so it owns nothing), or straight in a local where ANext assigns it there,
// the operand popped: answers how many instructions that took beyond the
// operator, 1 or 0.
[[gnu::always_inline]] inline int32_t PutOperated(Variant* AStack, Variant*& S,
                                                  const TQOBInstr& ANext, TOperated R) noexcept {
  if (!ANext.IsBreakable() && ANext.Code == icAssignLocalVar) {
    Store(AStack[ANext.Data.Int], R);
    --S;
    return 1;
  }
  StoreWhole(*S, R.Type, R.Payload);
  return 0;
}

// The operator instructions with an in-line path (the operator each applies
// is the instruction table's), on two Integers, or on Integers and Doubles
// with at least one Double; the result types are the fast operation's.
// Declines (false) every other operand, and a result that overflows or a
// Double that is not finite: the fast operation computes those, and raises
// the faults. A comparison declines nothing it is given two such numbers
// for. Any other instruction declines.
// Operate's cases compute the operators the instruction table gives.
static_assert(QOBInstrOperator(icPlus) == opAdd && QOBInstrOperator(icMinus) == opSubtract &&
              QOBInstrOperator(icMultiply) == opMultiply &&
              QOBInstrOperator(icDivide) == opDivide && QOBInstrOperator(icIntDiv) == opIntDivide &&
              QOBInstrOperator(icMod) == opModulus && QOBInstrOperator(icEqual) == opEqual &&
              QOBInstrOperator(icNotEqual) == opNotEqual && QOBInstrOperator(icLess) == opLess &&
              QOBInstrOperator(icLessEqual) == opLessEqual &&
              QOBInstrOperator(icGreater) == opGreater &&
              QOBInstrOperator(icGreaterEqual) == opGreaterEqual);
// The comparison instructions on two numbers of one type; any other declines.
template <class T>
inline bool CompareNumbers(uint8_t ACode, T a, T b, TOperated& AResult) noexcept {
  switch (ACode) {
    case icEqual:
      AResult = TOperated::Boolean(a == b);
      return true;
    case icNotEqual:
      AResult = TOperated::Boolean(a != b);
      return true;
    case icLess:
      AResult = TOperated::Boolean(a < b);
      return true;
    case icLessEqual:
      AResult = TOperated::Boolean(a <= b);
      return true;
    case icGreater:
      AResult = TOperated::Boolean(a > b);
      return true;
    case icGreaterEqual:
      AResult = TOperated::Boolean(a >= b);
      return true;
    default:
      return false;
  }
}

[[gnu::always_inline]] inline bool Operate(uint8_t ACode, const TVarData& L, const TVarData& R,
                                           TOperated& AResult) noexcept {
  if (L.VType == varInteger && R.VType == varInteger) {
    const int32_t a = L.VInteger;
    const int32_t b = R.VInteger;
    int32_t r;
    switch (ACode) {
      case icPlus:
        if (__builtin_add_overflow(a, b, &r)) return false;
        break;
      case icMinus:
        if (__builtin_sub_overflow(a, b, &r)) return false;
        break;
      case icMultiply:
        if (__builtin_mul_overflow(a, b, &r)) return false;
        break;
      case icDivide:
        // Integers divide as Doubles; a zero divisor raises on the general path.
        if (b == 0) return false;
        AResult = TOperated::Double(static_cast<double>(a) / b);
        return true;
      case icIntDiv:
      case icMod:
        // The minimum by -1 overflows.
        if (b == 0 || b == -1) return false;
        r = ACode == icIntDiv ? a / b : a % b;
        break;
      default:
        return CompareNumbers(ACode, a, b, AResult);
    }
    AResult = TOperated::Integer(r);
    return true;
  }
  double a;
  double b;
  if (!FloatOperands(L, R, a, b)) return false;
  double r;
  switch (ACode) {
    case icPlus:
      r = a + b;
      break;
    case icMinus:
      r = a - b;
      break;
    case icMultiply:
      r = a * b;
      break;
    case icDivide:
      r = a / b;
      break;
    default:
      return CompareNumbers(ACode, a, b, AResult);
  }
  if (!std::isfinite(r)) return false;
  AResult = TOperated::Double(r);
  return true;
}

// An operator instruction with an in-line path, the result replacing the
// left operand. Declines (false, nothing changed) as Operate does. The
// dispatch loop's handlers call the fast operation themselves, so that the
// in-line path carries no test of its answer.
template <TQOBInstrCode Code>
inline bool InlineBinary(Variant& ALeft, const Variant& ARight) noexcept {
  TOperated r;
  if (!Operate(Code, ALeft, ARight, r)) return false;
  StoreWhole(ALeft, r.Type, r.Payload);  // the left operand was a number
  return true;
}

// A comparison of two Integers in line; anything else goes to the general
// comparison.
inline bool Compare(const Variant& ALeft, const Variant& ARight, TQOBOperator AOp) {
  if (BothIntegers(ALeft, ARight)) {
    const int32_t a = ALeft.VInteger;
    const int32_t b = ARight.VInteger;
    switch (AOp) {
      case opEqual:
        return a == b;
      case opNotEqual:
        return a != b;
      case opLess:
        return a < b;
      case opLessEqual:
        return a <= b;
      case opGreater:
        return a > b;
      case opGreaterEqual:
        return a >= b;
      default:
        break;
    }
  }
  return QOBCompare(ALeft, ARight, AOp);
}

// The operators a push-push-operate superinstruction applies to the operand
// below its own and its result: the arithmetic that has a Double path.
constexpr bool IsAppliedOperator(uint8_t ACode) noexcept {
  constexpr uint64_t kApplied =
      1ull << icPlus | 1ull << icMinus | 1ull << icMultiply | 1ull << icDivide;
  return ACode < 64 && ((kApplied >> ACode) & 1u) != 0;
}

// The value a push the superinstructions fuse (icPushLocalVar, icPushArg,
// icPushLiteral, icPushLocalConst) pushes, read in place.
inline const Variant& PushedValue(const TQOBCallStackFrame& F, const TQOBInstr& APush) noexcept {
  switch (APush.Code) {
    case icPushLocalVar:
      return F.Stack[APush.Data.Int];
    case icPushArg:
      return F.Ctx->Args[APush.Data.Param.Index].Deref();
    default:
      return *APush.Data.Literal;
  }
}

// Adds ADelta (+1 or -1) to a loop variable.
inline void StepInPlace(Variant& AVariable, int32_t ADelta) {
  int32_t r;
  if (AVariable.VType == varInteger && !__builtin_add_overflow(AVariable.VInteger, ADelta, &r)) {
    StoreWhole(AVariable, varInteger, static_cast<uint32_t>(r));
    return;
  }
  QOBBinaryOp(AVariable, VarIntOne(), AVariable, ADelta > 0 ? opAdd : opSubtract);
}

// ---- Appending to a string variable: X := X + E and X := X & E. ----

// The variable AAssign (the instruction after a concatenation, its code as
// the dispatch would see it) stores into, when it is one only this
// activation reaches: a local slot or the function result.
inline Variant* AssignedLocal(const TQOBCallStackFrame& F, const TQOBInstr& AAssign,
                              uint8_t ACode) noexcept {
  if (ACode == icAssignLocalVar) return &F.Stack[AAssign.Data.Int];
  if (ACode == icAssignResult) return F.Ctx->Result;
  return nullptr;
}

// Concatenates two strings into AVariable when the left operand was read
// from it and the two hold the only references to the string: the block
// grows in place, or into one with room to spare, instead of being copied
// whole for every append. Does the assignment as well, so that no state
// between the two is ever seen; the caller pops both operands and skips the
// assignment. Declines (false, nothing changed) in every other case.
inline bool AppendToVariable(Variant* AVariable, Variant& ALeft, Variant& ARight) {
  const Variant& right = ARight.Deref();
  if (!AVariable || AVariable->VType != varOleStr || right.VType != varOleStr) return false;
  WideString::Rep* const block = ALeft.VOleStr;
  if (!block || AVariable->VOleStr != block || block->refs.load(std::memory_order_acquire) != 2)
    return false;
  WideString::Rep* const result =
      WideString::AppendUnshared(block, WideString::ViewOf(right.VOleStr));
  ALeft.VType = varEmpty;  // its reference is dropped below
  if (result != block) {
    AVariable->VOleStr = result;
    WideString::Release(block);  // the variable's reference
  }
  WideString::Release(block);  // the operand's reference
  ARight.Clear();
  return true;
}

// ---- Elements of arrays, by Integer indexes. ----

// The array a value holds by value (not through a reference), or nil.
inline TSafeArray* ArrayHeld(const Variant& AValue) noexcept {
  return (AValue.VType & (varArray | varByRef)) == varArray ? AValue.VArray : nullptr;
}

// The element ACount indexes name, one Integer per dimension of the array
// (first dimension fastest, as the array stores them); nil for any other
// count or index, and outside the bounds, where the general path raises. A
// variable given as an index arrives as a reference to it.
// The offset of an Integer index within a dimension, or -1.
inline int64_t IndexOffset(const Variant& AIndex, const TSafeArrayBound& ABound) noexcept {
  const Variant& index = AIndex.Deref();
  if (index.VType != varInteger) return -1;
  const int64_t offset = int64_t{index.VInteger} - ABound.LowBound;
  return offset < ABound.ElementCount ? offset : -1;
}

inline Variant* ElementOf(TSafeArray* AArray, const Variant* AIndexes, int32_t ACount) noexcept {
  if (!AArray || AArray->Bounds.size() != static_cast<size_t>(ACount)) return nullptr;
  const TSafeArrayBound* bounds = AArray->Bounds.data();
  int64_t flat = IndexOffset(AIndexes[0], bounds[0]);
  if (flat < 0) return nullptr;
  int64_t stride = bounds[0].ElementCount;
  for (int32_t d = 1; d < ACount; ++d) {
    const int64_t offset = IndexOffset(AIndexes[d], bounds[d]);
    if (offset < 0) return nullptr;
    flat += offset * stride;
    stride *= bounds[d].ElementCount;
  }
  return &AArray->Elements[static_cast<size_t>(flat)];
}

// Elements are stored in the array's element type, so a read copies one
// whatever that type is.
inline bool ReadElement(const Variant& AContainer, const Variant* AIndexes, int32_t ACount,
                        Variant& AResult) {
  const Variant* element = ElementOf(ArrayHeld(AContainer), AIndexes, ACount);
  if (!element) return false;
  Assign(AResult, *element);
  return true;
}

// The element a value of type AType is stored into as it is: any value but a
// reference in a Variant array, a value of the element type in a typed one.
// The rest is converted on the general path.
inline Variant* StoredElement(const Variant& AContainer, const Variant* AIndexes, int32_t ACount,
                              TVarType AType) noexcept {
  if (AType & varByRef) return nullptr;
  TSafeArray* array = ArrayHeld(AContainer);
  if (!array || (array->ElementType != varVariant && array->ElementType != AType)) return nullptr;
  return ElementOf(array, AIndexes, ACount);
}

// The stored value is moved out of its operand slot, which is popped next.
inline bool WriteElement(const Variant& AContainer, const Variant* AIndexes, int32_t ACount,
                         Variant& AValue) {
  Variant* element = StoredElement(AContainer, AIndexes, ACount, AValue.VType);
  if (!element) return false;
  *element = std::move(AValue);
  return true;
}

// ---- Names an earlier search of the same call record already found. ----

// The packed form of TQOBCall::FResolvedLocal for a local variable or a
// parameter that a search found.
inline uint64_t PackLocal(const TQOBNameSearchRes& ARes) noexcept {
  uint32_t payload;
  if (ARes.ObjKind == srLocalVar)
    payload = static_cast<uint32_t>(ARes.LocalVarIndex);
  else
    std::memcpy(&payload, &ARes.ParamInfo, sizeof payload);
  return static_cast<uint64_t>(ARes.ObjKind) | (static_cast<uint64_t>(payload) << 32);
}

// A parameter's slot as a name call reads it (AAssign false), or the
// variable an assign-call writes to; nil where the general path must write.
inline Variant* ParamSlot(const TQOBCallStackFrame& F, TQOBParamInfo AParam,
                          bool AAssign) noexcept {
  Variant& slot = F.Ctx->Args[AParam.Index];
  if (!AAssign) return &slot;
  switch (AParam.ParamKind()) {
    case pkByRef:
      return &slot.Deref();
    case pkSimple:
      // A value parameter still referring to the caller's variable gets its
      // own copy on the general path first.
      return slot.IsRef() ? nullptr : &slot;
    case pkConst:
      break;
  }
  return nullptr;
}

// The slot a local answer names in this activation, or nil when the record
// has none for the scope that runs it.
inline Variant* KnownLocal(const TQOBCallStackFrame& F, const TQOBCall& C, bool AAssign) noexcept {
  const uint64_t local = C.FResolvedLocal.load(std::memory_order_relaxed);
  if (local == 0 || F.CurNS != F.Ctx->Code->InitialNamespace()) return nullptr;
  const uint32_t payload = static_cast<uint32_t>(local >> 32);
  if (static_cast<TQOBNameSearchResKind>(local & 0xFF) == srLocalVar) return &F.Stack[payload];
  TQOBParamInfo param;
  std::memcpy(&param, &payload, sizeof param);
  return ParamSlot(F, param, AAssign);
}

// The variable an element instruction indexes (Data.Call->FBoundLocal), as
// KnownLocal gives it; nil where the general path must find or write it.
inline Variant* BoundLocal(const TQOBCallStackFrame& F, const TQOBCall& C, bool AAssign) noexcept {
  const TQOBNameSearchRes& bound = C.FBoundLocal;
  if (bound.ObjKind == srLocalVar) [[likely]]
    return &F.Stack[bound.LocalVarIndex];
  if (bound.ObjKind == srParam) return ParamSlot(F, bound.ParamInfo, AAssign);
  return bound.ObjKind == srResult ? F.Ctx->Result : nullptr;
}

// What icAssignLocalElement (AAssign) does with an in-line result as its
// value, before the value is pushed: AIndexes are its indexes.
inline bool WriteOperated(const TQOBCallStackFrame& F, const TQOBInstr& AAssign,
                          const Variant* AIndexes, TOperated AValue) noexcept {
  const TQOBCall& C = *AAssign.Data.Call;
  const Variant* target = BoundLocal(F, C, true);
  Variant* element =
      target ? StoredElement(target->Deref(), AIndexes, C.FArgCount, AValue.Type) : nullptr;
  if (!element) return false;
  Store(*element, AValue);
  return true;
}

// The built-in or host object an earlier search of the record found, while
// no host object added since may change the answer (AChangeNumber: the
// machine's count of host-object changes); nil otherwise.
inline TQOBGlobalObject* KnownHostOrBuiltIn(const TQOBCall& C, int32_t AChangeNumber) noexcept {
  if (C.FHostChangeNumber.load(std::memory_order_acquire) != AChangeNumber) return nullptr;
  return C.FResolvedHostOrBuiltIn.load(std::memory_order_acquire);
}

// The variable or constant a name call reads (its value is the final value
// of the answer), or nil when the general path must search. AGlobal is the
// record's module global, as the caller already loaded it.
inline Variant* KnownSource(const TQOBCallStackFrame& F, const TQOBCall& C,
                            TQOBGlobalObject* AGlobal) noexcept {
  if (AGlobal)
    return AGlobal->FGlobalObjType == gtProcedure
               ? nullptr
               : &static_cast<TQOBGlobalValuedObject*>(AGlobal)->Value;
  return KnownLocal(F, C, false);
}

// The variable an assign-call or a reference call writes to, or nil.
inline Variant* KnownTarget(const TQOBCallStackFrame& F, const TQOBCall& C) noexcept {
  if (TQOBGlobalObject* global = C.FResolvedGlobal.load(std::memory_order_acquire))
    return global->FGlobalObjType == gtVar ? &static_cast<TQOBGlobalValuedObject*>(global)->Value
                                           : nullptr;
  return KnownLocal(F, C, true);
}

}  // namespace qob::fast
