// The three tiers of the value operations checked against each other over a
// grid of operand types and edge values, for every binary operator,
// comparison, negation and not:
// - the in-line paths of the dispatch loop, reached by running byte code,
//   also through the sequences that superinstructions and the string
//   append run in one step;
// - the fast operations (QOBBinaryOp, QOBCompare, QOBNegate, QOBNot);
// - the general operations (the general path, and the OLE Automation Variant
//   operations it is built on), which are the reference.
// The in-line tier must answer exactly as the fast tier. The fast tier must
// answer as the general path wherever no direct path applies. Where a direct
// path applies, the language fixes its result type: the path answers what
// the general operation computes on the operands as the path reads them
// (as Integers, Int64s or Doubles; two Booleans as 0 and 1), in the path's
// result type, and leaves to the general path what does not fit that type.
// Results are compared by type and value, errors by exception class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ole/variant_convert.h"
#include "ole/variant_ops.h"
#include "rtl/exceptions.h"
#include "support/empty_dispatch.h"
#include "support/source_text.h"
#include "support/variant_values.h"
#include "vm/operator_names.h"
#include "vm/value_ops.h"
#include "vm/value_ops_general.h"
#include "vm/vm_test_support.h"

namespace qob::vmtest {
namespace {

using namespace testing;

// ---- Answers of one tier: a value or the class of the exception raised ----

struct TAnswer {
  Variant Value;
  TClass Error = nullptr;
  WideString Message;  // of the error
};

template <class F>
TAnswer AnswerOf(F&& ACompute) {
  try {
    return {ACompute(), nullptr, {}};
  } catch (const Exception& e) {
    return {Variant(), e.ClassType(), e.Message()};
  }
}

std::string Show(const TAnswer& A) {
  if (!A.Error) return Describe(A.Value);
  return "raises " + U8(A.Error->Name) + " (" + U8(A.Message) + ")";
}

bool Agree(const TAnswer& A, const TAnswer& B) {
  if (A.Error || B.Error) return A.Error == B.Error;
  return Same(A.Value, B.Value);
}

// ---- The grid ----

// Every type the operations meet, each with 0, -1, its extremes, halves and
// large values where it has them; strings that read as numbers and one that
// does not; an object and nil.
std::vector<Variant> Grid(IDispatch* AObject) {
  constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
  constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
  // clang-format off
  return {
      Variant(), Null(), Bool(true), Bool(false),
      Byte(0), Byte(1), Byte(255),
      Short(0), Short(-1), Short(-128), Short(127),
      Small(0), Small(-1), Small(-32768), Small(32767),
      Int(0), Int(-1), Int(kIntMin), Int(kIntMax),
      Word(0), Word(65535),
      LongWord(0), LongWord(UINT32_MAX),
      I64(0), I64(-1), I64(kInt64Min), I64(kInt64Max),
      Sgl(0), Sgl(-1), Sgl(0.5f), Sgl(-0.5f), Sgl(FLT_MAX),
      Dbl(0), Dbl(-1), Dbl(0.5), Dbl(-0.5), Dbl(1e300), Dbl(-1e300), Dbl(0x1p63), Dbl(0x1p31),
      Cur(0), Cur(-10000), Cur(5000), Cur(-5000), Cur(kInt64Max), Cur(kInt64Min),
      Date(0), Date(-1), Date(0.5), Date(-0.5), Date(2958465), Date(-657434),
      Str(u"0"), Str(u"-1"), Str(u"0.5"), Str(u"1e300"), Str(u"abc"), Str(u""),
      Variant(AObject), Variant(static_cast<IDispatch*>(nullptr)),
  };
  // clang-format on
}

// ---- The in-line tier: one procedure per instruction ----

struct TInstruction {
  TQOBOperator Op;
  TQOBInstrCode Code;
};

constexpr TInstruction kBinary[] = {
    {opAdd, icPlus},      {opSubtract, icMinus},   {opMultiply, icMultiply},
    {opDivide, icDivide}, {opIntDivide, icIntDiv}, {opModulus, icMod},
    {opShl, icShl},       {opShr, icShr},          {opAnd, icAnd},
    {opOr, icOr},         {opXor, icXor},          {opConcat, icStrConcat},
    {opPower, icPower},   {opEqv, icEqv},          {opImp, icImp},
};

constexpr TInstruction kComparisons[] = {
    {opEqual, icEqual},
    {opNotEqual, icNotEqual},
    {opLess, icLess},
    {opLessEqual, icLessEqual},
    {opGreater, icGreater},
    {opGreaterEqual, icGreaterEqual},
    {opIdentityEqual, icRefEqual},
    {opIdentityNotEqual, icRefNotEqual},
};

// A machine with a function per instruction: it pushes its arguments, runs
// the instruction and answers the result.
class TInLineTier {
 public:
  TInLineTier() {
    for (const TInstruction& i : kBinary) Declare(i.Code, 2);
    for (const TInstruction& i : kComparisons) Declare(i.Code, 2);
    Declare(icUnaryMinus, 1);
    Declare(icUnaryNot, 1);
    FVM = FScript.Run();
  }

  TAnswer Run(TQOBInstrCode ACode, std::span<const Variant> AArgs) {
    return AnswerOf([&] { return FVM->RunProc(NameOf(ACode), AArgs); });
  }

 private:
  static WideString NameOf(TQOBInstrCode ACode) {
    return WideString::FromUtf8("I" + std::to_string(ACode));
  }
  void Declare(TQOBInstrCode ACode, uint16_t AArgCount) {
    FScript.Proc(NameOf(ACode).str(), AArgCount, true, [ACode, AArgCount](TAsm& a) {
      for (uint16_t i = 0; i < AArgCount; ++i) a.Emit(icPushArg, TQOBParamInfo{i, pkSimple});
      a.Emit(ACode);
      a.Emit(icAssignResult);
      a.Emit(icRet);
    });
  }

  TTestScript FScript;
  std::unique_ptr<TQOBVirtMachine> FVM;
};

// ---- Sequences the dispatch loop runs in one step ----

// How a push-push-operate sequence uses the operator's result: pushed,
// assigned to a local, jumped on, or the right operand of an arithmetic
// operator whose left operand was pushed before the sequence (the left
// operand of the sequence again), that operator's result pushed or assigned.
enum class TUse { kPush, kAssign, kJump, kApply, kApplyAssign };

constexpr TUse kUses[] = {TUse::kPush, TUse::kAssign, TUse::kJump, TUse::kApply,
                          TUse::kApplyAssign};

bool IsApplied(TUse AUse) {
  return AUse == TUse::kApply || AUse == TUse::kApplyAssign;
}

// The operators a sequence's result is applied to, taken in turn by the
// fused operators, so that each meets results of several types.
constexpr TInstruction kApplied[] = {
    {opAdd, icPlus}, {opSubtract, icMinus}, {opMultiply, icMultiply}, {opDivide, icDivide}};

// The operators the push-push-operate superinstructions compute.
constexpr TInstruction kFused[] = {
    {opAdd, icPlus},          {opSubtract, icMinus},
    {opMultiply, icMultiply}, {opDivide, icDivide},
    {opIntDivide, icIntDiv},  {opModulus, icMod},
    {opEqual, icEqual},       {opNotEqual, icNotEqual},
    {opLess, icLess},         {opLessEqual, icLessEqual},
    {opGreater, icGreater},   {opGreaterEqual, icGreaterEqual},
};

bool IsComparison(TQOBOperator AOp) {
  return AOp >= opEqual && AOp <= opGreaterEqual;
}

// The operator a fused operator's result is applied to.
const TInstruction& AppliedTo(const TInstruction& AOp) {
  const auto* fused = std::find_if(std::begin(kFused), std::end(kFused),
                                   [&](const TInstruction& i) { return i.Code == AOp.Code; });
  return kApplied[static_cast<size_t>(fused - std::begin(kFused)) % std::size(kApplied)];
}

// Where a sequence takes an operand from. A computed left operand (an
// argument passed through unary plus) is on the stack before a literal is
// pushed: the push-literal-operate superinstruction.
enum class TFrom { kLocal, kArgument, kLiteral, kComputed };

struct TForm {
  TFrom Left, Right;  // the left operand from a local or an argument
};

constexpr TForm kForms[] = {
    {TFrom::kLocal, TFrom::kLocal},       {TFrom::kLocal, TFrom::kArgument},
    {TFrom::kLocal, TFrom::kLiteral},     {TFrom::kArgument, TFrom::kLocal},
    {TFrom::kArgument, TFrom::kArgument}, {TFrom::kArgument, TFrom::kLiteral},
    {TFrom::kComputed, TFrom::kLiteral},
};

std::string FormName(const TForm& AForm) {
  const char* const kNames[] = {"local", "argument", "literal", "computed"};
  return std::string(kNames[static_cast<int>(AForm.Left)]) + " op " +
         kNames[static_cast<int>(AForm.Right)];
}

// Functions whose code holds the sequences: an operand pushed from a local
// or an argument, another from a local, an argument or a literal, an
// operator and a use of its result (the superinstructions), the applied uses
// with the left operand pushed from an argument before; and X := X + R
// twice on a string local X (the in-place append, which the second time
// finds X the only holder of its string).
class TSequenceTier {
 public:
  TSequenceTier() {
    for (const TInstruction& i : kFused)
      for (const TForm& form : kForms)
        for (const TUse use : kUses)
          if (use != TUse::kJump || IsComparison(i.Op)) DeclareFused(i, form, use);
    DeclareAppend(icPlus);
    DeclareAppend(icStrConcat);
    FVM = FScript.Run();
  }

  TAnswer Fused(const TInstruction& AOp, const TForm& AForm, TUse AUse, const Variant& L,
                const Variant& R) {
    const WideString name = FusedName(AOp, AForm, AUse);
    if (AForm.Right == TFrom::kLiteral) *FLiterals.at(name.ToUtf8()) = R;  // read when it runs
    const Variant args[] = {L, R};
    return AnswerOf([&] { return FVM->RunProc(name, args); });
  }

  TAnswer Appended(TQOBInstrCode AOp, const Variant& L, const Variant& R) {
    const Variant args[] = {L, R};
    return AnswerOf([&] { return FVM->RunProc(AppendName(AOp), args); });
  }

 private:
  static WideString FusedName(const TInstruction& AOp, const TForm& AForm, TUse AUse) {
    return WideString::FromUtf8("F" + std::to_string(AOp.Code) + "_" +
                                std::to_string(static_cast<int>(AForm.Left)) +
                                std::to_string(static_cast<int>(AForm.Right)) + "_" +
                                std::to_string(static_cast<int>(AUse)));
  }
  static WideString AppendName(TQOBInstrCode AOp) {
    return WideString::FromUtf8("A" + std::to_string(AOp));
  }

  // Pushes argument AIndex as the form takes it: from the argument itself,
  // from the local ALocal it was copied to, or from the literal.
  void Push(TAsm& a, TFrom AFrom, uint16_t AIndex, int32_t ALocal, const WideString& AName) {
    switch (AFrom) {
      case TFrom::kLocal:
        a.Emit(icPushLocalVar, ALocal);
        break;
      case TFrom::kArgument:
        a.Emit(icPushArg, TQOBParamInfo{AIndex, pkSimple});
        break;
      case TFrom::kLiteral:
        a.Lit(Variant());
        FLiterals[AName.ToUtf8()] = &a.data.literals.back();
        break;
      case TFrom::kComputed:
        a.Emit(icPushArg, TQOBParamInfo{AIndex, pkSimple});
        a.Emit(icUnaryPlus);
        break;
    }
  }

  void DeclareFused(const TInstruction& AOp, const TForm& AForm, TUse AUse) {
    const WideString name = FusedName(AOp, AForm, AUse);
    FScript.Proc(name.str(), 2, true, [this, AOp, AForm, AUse, name](TAsm& a) {
      const int32_t left = a.bc.AddLocalVar();
      const int32_t right = a.bc.AddLocalVar();
      const int32_t result = a.bc.AddLocalVar();
      for (const auto& [index, local] : {std::pair<uint16_t, int32_t>{0, left}, {1, right}}) {
        a.Emit(icPushArg, TQOBParamInfo{index, pkSimple});
        a.Emit(icAssignLocalVar, local);
      }
      if (IsApplied(AUse)) a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
      Push(a, AForm.Left, 0, left, name);
      Push(a, AForm.Right, 1, right, name);
      a.Emit(AOp.Code);
      if (IsApplied(AUse)) a.Emit(AppliedTo(AOp).Code);
      switch (AUse) {
        case TUse::kPush:
        case TUse::kApply:
          a.Emit(icAssignResult);
          break;
        case TUse::kAssign:
        case TUse::kApplyAssign:
          a.Emit(icAssignLocalVar, result);
          a.Emit(icPushLocalVar, result);
          a.Emit(icAssignResult);
          break;
        case TUse::kJump: {
          TQOBLabel* taken = a.Label();
          a.Emit(icPopJmpIfTrue, taken);
          a.Lit(Bool(false));
          a.Emit(icAssignResult);
          a.Emit(icRet);
          a.Bind(taken);
          a.Lit(Bool(true));
          a.Emit(icAssignResult);
          break;
        }
      }
      a.Emit(icRet);
    });
  }

  void DeclareAppend(TQOBInstrCode AOp) {
    FScript.Proc(AppendName(AOp).str(), 2, true, [AOp](TAsm& a) {
      const int32_t x = a.bc.AddLocalVar();
      a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
      a.Emit(icAssignLocalVar, x);
      for (int i = 0; i < 2; ++i) {
        a.Emit(icPushLocalVar, x);
        a.Emit(icPushArg, TQOBParamInfo{1, pkSimple});
        a.Emit(AOp);
        a.Emit(icAssignLocalVar, x);
      }
      a.Emit(icPushLocalVar, x);
      a.Emit(icAssignResult);
      a.Emit(icRet);
    });
  }

  TTestScript FScript;
  std::map<std::string, Variant*> FLiterals;  // of the literal forms, by function name
  std::unique_ptr<TQOBVirtMachine> FVM;
};

// ---- The direct paths as the language defines them ----

// kUnary: the direct path of negation or not.
enum class TPath { kNone, kInt32, kInt64, kDouble, kBoolean, kDispatch, kUnary };

const char* PathName(TPath APath) {
  switch (APath) {
    case TPath::kInt32:
      return "32-bit path";
    case TPath::kInt64:
      return "64-bit path";
    case TPath::kDouble:
      return "double path";
    case TPath::kBoolean:
      return "Boolean path";
    case TPath::kDispatch:
      return "object path";
    case TPath::kUnary:
      return "direct path";
    case TPath::kNone:
      break;
  }
  return "general path";
}

// Narrow integers (Boolean counts as one), wide integers, floating values.
enum class TClassOfType { kNarrow, kWide, kFloat, kDispatch, kOther };

TClassOfType ClassOfType(TVarType AType) {
  switch (AType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varBoolean:
      return TClassOfType::kNarrow;
    case varWord:
    case varLongWord:
    case varInt64:
      return TClassOfType::kWide;
    case varSingle:
    case varDouble:
      return TClassOfType::kFloat;
    case varDispatch:
      return TClassOfType::kDispatch;
    default:
      return TClassOfType::kOther;
  }
}

TPath PathOf(const Variant& L, const Variant& R) {
  const TClassOfType l = ClassOfType(L.VType), r = ClassOfType(R.VType);
  if (l == TClassOfType::kDispatch && r == TClassOfType::kDispatch) return TPath::kDispatch;
  if (l >= TClassOfType::kDispatch || r >= TClassOfType::kDispatch) return TPath::kNone;
  if (l == TClassOfType::kFloat || r == TClassOfType::kFloat) return TPath::kDouble;
  if (l == TClassOfType::kWide || r == TClassOfType::kWide) return TPath::kInt64;
  return L.VType == varBoolean && R.VType == varBoolean ? TPath::kBoolean : TPath::kInt32;
}

bool IsOneOf(TQOBOperator AOp, std::initializer_list<TQOBOperator> AOps) {
  return std::find(AOps.begin(), AOps.end(), AOp) != AOps.end();
}

bool IsIntegerArithmetic(TQOBOperator AOp) {
  return IsOneOf(AOp, {opAdd, opSubtract, opMultiply, opIntDivide, opModulus, opShl, opShr, opAnd,
                       opOr, opXor, opEqv, opImp});
}

bool IsLogic(TQOBOperator AOp) {
  return IsOneOf(AOp, {opAnd, opOr, opXor, opEqv, opImp});
}

// How the operands look to a path.
Variant AsInteger(const Variant& V) {
  return Int(VarToInt32(V));
}
Variant AsInt64(const Variant& V) {
  return I64(VarToInt64(V));
}
Variant AsDouble(const Variant& V) {
  return Dbl(VarToDouble(V));
}
Variant AsZeroOrOne(const Variant& V) {
  return Int(V.VBoolean ? 1 : 0);
}

// The type of a direct path's result.
enum class TResultType {
  kInteger,
  kInt64,
  kIntegerOrInt64,  // the narrower that holds the value
  kDouble,
  kBoolean,
  kSmallint,
  kOperandType,  // the operand's own type, when the value fits it
  kOperandBits,  // the operand's own type, the value's low bits
};

std::optional<int64_t> IntegerValue(const Variant& V) {
  switch (V.VType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return VarToInt64(V);
    default:
      return std::nullopt;
  }
}

// AValue as a Variant of the integer type AType; nothing when it does not
// fit, unless AWrap keeps its low bits.
std::optional<Variant> IntegerOfType(int64_t AValue, TVarType AType, bool AWrap) {
  auto fits = [&](auto ASample) {
    using T = decltype(ASample);
    return AWrap || (AValue >= std::numeric_limits<T>::min() &&
                     AValue <= static_cast<int64_t>(std::numeric_limits<T>::max()));
  };
  switch (AType) {
    case varSmallint:
      if (fits(int16_t{})) return Small(static_cast<int16_t>(AValue));
      break;
    case varInteger:
      if (fits(int32_t{})) return Int(static_cast<int32_t>(AValue));
      break;
    case varShortInt:
      if (fits(int8_t{})) return Short(static_cast<int8_t>(AValue));
      break;
    case varByte:
      if (fits(uint8_t{})) return Byte(static_cast<uint8_t>(AValue));
      break;
    case varWord:
      if (fits(uint16_t{})) return Word(static_cast<uint16_t>(AValue));
      break;
    case varLongWord:
      if (fits(uint32_t{})) return LongWord(static_cast<uint32_t>(AValue));
      break;
    case varInt64:
      return I64(AValue);
  }
  return std::nullopt;
}

// AGeneral (the general operation's answer on the path's operands) as the
// path gives it; nothing when the path must leave the case to the general
// path because the value does not fit its result type.
std::optional<TAnswer> AsPathGives(const TAnswer& AGeneral, TResultType AType,
                                   TVarType AOperandType) {
  if (AGeneral.Error) return AGeneral;
  const Variant& v = AGeneral.Value;
  std::optional<Variant> result;
  switch (AType) {
    case TResultType::kDouble:
    case TResultType::kBoolean:
      if (v.VType == (AType == TResultType::kDouble ? varDouble : varBoolean)) result = v;
      break;
    case TResultType::kOperandType:
      if (v.VType == AOperandType) {
        result = v;
        break;
      }
      [[fallthrough]];
    default: {
      const std::optional<int64_t> value = IntegerValue(v);
      if (!value) break;
      switch (AType) {
        case TResultType::kInteger:
          result = IntegerOfType(*value, varInteger, false);
          break;
        case TResultType::kInt64:
          result = IntegerOfType(*value, varInt64, false);
          break;
        case TResultType::kIntegerOrInt64:
          result = IntegerOfType(*value, varInteger, false);
          if (!result) result = IntegerOfType(*value, varInt64, false);
          break;
        case TResultType::kSmallint:
          result = IntegerOfType(*value, varSmallint, false);
          break;
        case TResultType::kOperandType:
        case TResultType::kOperandBits:
          result = IntegerOfType(*value, AOperandType, AType == TResultType::kOperandBits);
          break;
        default:
          break;
      }
    }
  }
  if (!result) return std::nullopt;
  return TAnswer{*result, nullptr, {}};
}

// What the fast tier must answer, and how it was found: by a direct path
// from the general operation on the operands as the path reads them, or by
// the general path.
struct TExpected {
  TAnswer Answer;
  TPath Path = TPath::kNone;
  bool Direct = false;                 // else the general path answers, Path having declined
  std::optional<Variant> Left, Right;  // as the direct path reads them

  std::string Reason() const {
    if (!Direct)
      return Path == TPath::kNone
                 ? "general path"
                 : std::string("general path: the ") + PathName(Path) + " declines";
    std::string reason = std::string(PathName(Path)) + ": the general operation on ";
    if (Left) reason += Describe(*Left);
    if (Right) reason += ", " + Describe(*Right);
    return reason;
  }
};

using TVarOperation = Variant (*)(const Variant&, const Variant&);

// The OLE Automation operation a direct path computes for AOp. Its Eqv and
// Imp are bitwise in the operands' class (an Int64 stays an Int64), unlike
// the general path's own three-valued Eqv and Imp on Integers.
TVarOperation OleOperation(TQOBOperator AOp) {
  switch (AOp) {
    case opAdd:
      return &VarAdd;
    case opSubtract:
      return &VarSub;
    case opMultiply:
      return &VarMul;
    case opDivide:
      return &VarDiv;
    case opIntDivide:
      return &VarIdiv;
    case opModulus:
      return &VarMod;
    case opShl:
      return &VarShl;
    case opShr:
      return &VarShr;
    case opAnd:
      return &VarAnd;
    case opOr:
      return &VarOr;
    case opXor:
      return &VarXor;
    case opEqv:
      return &VarEqv;
    default:
      return &VarImp;
  }
}

TAnswer GeneralBinary(const Variant& L, const Variant& R, TQOBOperator AOp) {
  return AnswerOf([&] {
    Variant result;
    GeneralBinaryOp(L, R, result, AOp);
    return result;
  });
}

// AGeneral is the general path's answer on L and R.
TExpected ExpectedBinary(const Variant& L, const Variant& R, TQOBOperator AOp,
                         const TAnswer& AGeneral) {
  const TPath path = PathOf(L, R);
  std::optional<Variant> l, r;
  TResultType type = TResultType::kInteger;
  if (path == TPath::kInt32 && IsIntegerArithmetic(AOp)) {
    l = AsInteger(L), r = AsInteger(R);
  } else if (path == TPath::kInt64 && IsIntegerArithmetic(AOp)) {
    l = AsInt64(L), r = AsInt64(R), type = TResultType::kInt64;
  } else if ((path == TPath::kInt32 || path == TPath::kInt64) && AOp == opDivide) {
    l = AsDouble(L), r = AsDouble(R), type = TResultType::kDouble;  // Integers divide as Doubles
  } else if (path == TPath::kDouble && IsOneOf(AOp, {opAdd, opSubtract, opMultiply, opDivide})) {
    l = AsDouble(L), r = AsDouble(R), type = TResultType::kDouble;
  } else if (path == TPath::kBoolean && IsLogic(AOp)) {
    l = L, r = R, type = TResultType::kBoolean;
  } else if (path == TPath::kBoolean && IsIntegerArithmetic(AOp)) {
    l = AsZeroOrOne(L), r = AsZeroOrOne(R);
  }
  if (l) {
    const TAnswer onPathOperands = AnswerOf([&] { return OleOperation(AOp)(*l, *r); });
    if (auto answer = AsPathGives(onPathOperands, type, varEmpty))
      return {*answer, path, true, l, r};
  }
  return {AGeneral, l ? path : TPath::kNone, false, {}, {}};
}

TAnswer GeneralComparison(const Variant& L, const Variant& R, TQOBOperator AOp) {
  return AnswerOf([&] { return Bool(GeneralCompare(L, R, AOp)); });
}

TExpected ExpectedComparison(const Variant& L, const Variant& R, TQOBOperator AOp,
                             const TAnswer& AGeneral) {
  const TPath path = PathOf(L, R);
  const bool ordering = AOp >= opEqual && AOp <= opGreaterEqual;
  std::optional<Variant> l, r;
  if (ordering && path == TPath::kInt32) l = AsInteger(L), r = AsInteger(R);
  if (ordering && path == TPath::kInt64) l = AsInt64(L), r = AsInt64(R);
  if (ordering && path == TPath::kDouble) l = AsDouble(L), r = AsDouble(R);
  if (ordering && path == TPath::kBoolean) l = AsZeroOrOne(L), r = AsZeroOrOne(R);
  if (l) return {GeneralComparison(*l, *r, AOp), path, true, l, r};
  // Two objects are equal when they are the same object.
  if (path == TPath::kDispatch && IsOneOf(AOp, {opEqual, opNotEqual}))
    return {GeneralComparison(L, R, AOp == opEqual ? opIdentityEqual : opIdentityNotEqual),
            path,
            true,
            {},
            {}};
  return {AGeneral, TPath::kNone, false, {}, {}};
}

// Negation keeps narrow signed types and Currency, widens Byte, Word and
// LongWord, and counts True as 1.
TExpected ExpectedNegation(const Variant& V, const TAnswer& AGeneral) {
  std::optional<Variant> operand;
  TResultType type = TResultType::kOperandType;
  switch (V.VType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
    case varCurrency:
    case varSingle:
    case varDouble:
    case varDate:
      operand = V;
      break;
    case varBoolean:
      operand = Small(V.VBoolean ? 1 : 0), type = TResultType::kSmallint;
      break;
    case varByte:
      operand = V, type = TResultType::kSmallint;
      break;
    case varWord:
      operand = V, type = TResultType::kInteger;
      break;
    case varLongWord:
      operand = AsInt64(V), type = TResultType::kIntegerOrInt64;
      break;
  }
  if (operand) {
    const TAnswer general = AnswerOf([&] { return VarNeg(*operand); });
    if (auto answer = AsPathGives(general, type, V.VType))
      return {*answer, TPath::kUnary, true, operand, {}};
  }
  return {AGeneral, operand ? TPath::kUnary : TPath::kNone, false, {}, {}};
}

// Not keeps integer types (all their bits), rounds floating values and
// Currency to Integer or Int64, and is logical for Booleans.
TExpected ExpectedNot(const Variant& V, const TAnswer& AGeneral) {
  std::optional<Variant> operand;
  TResultType type = TResultType::kOperandBits;
  switch (V.VType) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      operand = AsInt64(V);
      break;
    case varSingle:
    case varDouble:
    case varDate:
    case varCurrency:
      try {
        operand = VarAsType(V, varInt64);  // rounded, ties to even
      } catch (const Exception&) {
        // Out of any integer's range: the general not answers.
      }
      type = TResultType::kIntegerOrInt64;
      break;
  }
  if (operand) {
    const TAnswer general = AnswerOf([&] { return VarNot(*operand); });
    if (auto answer = AsPathGives(general, type, V.VType))
      return {*answer, TPath::kUnary, true, operand, {}};
  }
  return {AGeneral, operand ? TPath::kUnary : TPath::kNone, false, {}, {}};
}

// ---- Checking ----

// Collects disagreements and reports the first few with everything the tiers said.
class TDisagreements {
 public:
  // ACase() names the case; it is only called for a disagreement.
  template <class FName>
  void Check(FName&& ACase, const TAnswer& AInLine, const TAnswer& AFast, const TAnswer& AGeneral,
             const TExpected& AExpected) {
    ++FCases;
    const bool inLineAgrees = Agree(AInLine, AFast);
    const bool fastAgrees = Agree(AFast, AExpected.Answer);
    if (inLineAgrees && fastAgrees) return;
    if (FShown.size() < kShownAtMost)
      FShown.push_back(ACase() + "\n    in-line: " + Show(AInLine) + "\n    fast:    " +
                       Show(AFast) + "\n    general: " + Show(AGeneral) + "\n    " +
                       (inLineAgrees ? "" : "the in-line tier must answer as the fast tier; ") +
                       (fastAgrees ? ""
                                   : "the fast tier must answer " + Show(AExpected.Answer) + " (" +
                                         AExpected.Reason() + ")"));
    ++FCount;
  }

  // A sequence run in one step must answer as its instructions one by one
  // do in the fast tier.
  template <class FName>
  void CheckSequence(FName&& ACase, const TAnswer& AInLine, const TAnswer& AFast) {
    CheckForms(ACase, "in one step: ", AInLine, "one by one:  ", AFast);
  }

  // Two forms of one operation must answer alike.
  template <class FName>
  void CheckForms(FName&& ACase, const char* AFirstName, const TAnswer& AFirst,
                  const char* ASecondName, const TAnswer& ASecond) {
    ++FCases;
    if (Agree(AFirst, ASecond) && AFirst.Message == ASecond.Message) return;
    if (FShown.size() < kShownAtMost)
      FShown.push_back(ACase() + "\n    " + AFirstName + Show(AFirst) + "\n    " + ASecondName +
                       Show(ASecond));
    ++FCount;
  }

  ::testing::AssertionResult None() const {
    if (FCount == 0) return ::testing::AssertionSuccess() << FCases << " cases";
    auto failure = ::testing::AssertionFailure()
                   << FCount << " of " << FCases << " cases disagree; the first ones:";
    for (const std::string& s : FShown) failure << "\n  " << s;
    return failure;
  }

 private:
  static constexpr size_t kShownAtMost = 12;
  std::vector<std::string> FShown;
  int FCount = 0;
  int FCases = 0;
};

class ValueOpsTiersTest : public ::testing::Test {
 protected:
  ComPtr<IDispatch> FObject{new TEmptyDispatch()};
  const std::vector<Variant> FGrid = Grid(FObject.get());
  TInLineTier FInLine;
  TSequenceTier FSequences;
  TDisagreements FDisagreements;
};

TEST_F(ValueOpsTiersTest, BinaryOperatorsAgreeAcrossTheTiers) {
  for (const TInstruction& i : kBinary)
    for (const Variant& l : FGrid)
      for (const Variant& r : FGrid) {
        const Variant args[] = {l, r};
        const TAnswer fast = AnswerOf([&] {
          Variant result;
          QOBBinaryOp(l, r, result, i.Op);
          return result;
        });
        const TAnswer general = GeneralBinary(l, r, i.Op);
        FDisagreements.Check([&] { return Describe(l) + " " + OpName(i.Op) + " " + Describe(r); },
                             FInLine.Run(i.Code, args), fast, general,
                             ExpectedBinary(l, r, i.Op, general));
      }
  EXPECT_TRUE(FDisagreements.None());
}

TEST_F(ValueOpsTiersTest, TheDispatchLoopsFormOfAnOperatorAnswersOrFailsAsTheThrowingForm) {
  for (const TInstruction& i : kBinary)
    for (const Variant& l : FGrid)
      for (const Variant& r : FGrid) {
        const TAnswer thrown = AnswerOf([&] {
          Variant result;
          QOBBinaryOp(l, r, result, i.Op);
          return result;
        });
        bool faulted = false;
        const TAnswer returned = AnswerOf([&] {
          Variant result;
          std::exception_ptr fault;
          faulted = !QOBBinaryOp(l, r, result, i.Op, fault);
          if (faulted) std::rethrow_exception(fault);
          return result;
        });
        FDisagreements.CheckForms(
            [&] { return Describe(l) + " " + OpName(i.Op) + " " + Describe(r); },
            "thrown:   ", thrown, faulted ? "returned: " : "returned (thrown): ", returned);
      }
  EXPECT_TRUE(FDisagreements.None());
}

TEST_F(ValueOpsTiersTest, ComparisonsAgreeAcrossTheTiers) {
  for (const TInstruction& i : kComparisons)
    for (const Variant& l : FGrid)
      for (const Variant& r : FGrid) {
        const Variant args[] = {l, r};
        const TAnswer fast = AnswerOf([&] { return Bool(QOBCompare(l, r, i.Op)); });
        const TAnswer general = GeneralComparison(l, r, i.Op);
        FDisagreements.Check([&] { return Describe(l) + " " + OpName(i.Op) + " " + Describe(r); },
                             FInLine.Run(i.Code, args), fast, general,
                             ExpectedComparison(l, r, i.Op, general));
      }
  EXPECT_TRUE(FDisagreements.None());
}

TEST_F(ValueOpsTiersTest, NegationAndNotAgreeAcrossTheTiers) {
  for (const Variant& v : FGrid) {
    const Variant args[] = {v};
    const TAnswer negated = AnswerOf([&] {
      Variant result;
      QOBNegate(v, result);
      return result;
    });
    const TAnswer generalNegated = AnswerOf([&] { return VarNeg(v); });
    FDisagreements.Check([&] { return "-" + Describe(v); }, FInLine.Run(icUnaryMinus, args),
                         negated, generalNegated, ExpectedNegation(v, generalNegated));
    const TAnswer complemented = AnswerOf([&] {
      Variant result;
      QOBNot(v, result);
      return result;
    });
    const TAnswer generalComplemented = AnswerOf([&] { return VarNot(v); });
    FDisagreements.Check([&] { return "not " + Describe(v); }, FInLine.Run(icUnaryNot, args),
                         complemented, generalComplemented, ExpectedNot(v, generalComplemented));
  }
  EXPECT_TRUE(FDisagreements.None());
}

TEST_F(ValueOpsTiersTest, SuperinstructionsAnswerAsTheirInstructionsOneByOne) {
  const char* const kUseNames[] = {"pushed", "assigned", "jumped on", "applied",
                                   "applied and assigned"};
  for (const TInstruction& i : kFused)
    for (const Variant& l : FGrid)
      for (const Variant& r : FGrid) {
        const TAnswer fast = AnswerOf([&] {
          if (IsComparison(i.Op)) return Bool(QOBCompare(l, r, i.Op));
          Variant result;
          QOBBinaryOp(l, r, result, i.Op);
          return result;
        });
        const TInstruction& applied = AppliedTo(i);
        const TAnswer fastApplied = fast.Error ? fast : AnswerOf([&] {
          Variant result;
          QOBBinaryOp(l, fast.Value, result, applied.Op);
          return result;
        });
        for (const TForm& form : kForms)
          for (const TUse use : kUses) {
            if (use == TUse::kJump && !IsComparison(i.Op)) continue;
            FDisagreements.CheckSequence(
                [&] {
                  std::string expression = Describe(l) + " " + OpName(i.Op) + " " + Describe(r);
                  if (IsApplied(use))
                    expression = Describe(l) + " " + OpName(applied.Op) + " (" + expression + ")";
                  return FormName(form) + ": " + expression + ", " +
                         kUseNames[static_cast<int>(use)];
                },
                FSequences.Fused(i, form, use, l, r), IsApplied(use) ? fastApplied : fast);
          }
      }
  EXPECT_TRUE(FDisagreements.None());
}

TEST_F(ValueOpsTiersTest, AppendingToAStringVariableAnswersAsTheConcatenation) {
  for (const TInstruction& i : {TInstruction{opAdd, icPlus}, TInstruction{opConcat, icStrConcat}})
    for (const Variant& l : FGrid)
      for (const Variant& r : FGrid) {
        const TAnswer fast = AnswerOf([&] {
          Variant once;
          QOBBinaryOp(l, r, once, i.Op);
          Variant twice;
          QOBBinaryOp(once, r, twice, i.Op);
          return twice;
        });
        FDisagreements.CheckSequence(
            [&] {
              return "X := " + Describe(l) + "; twice X := X " + OpName(i.Op) + " " + Describe(r);
            },
            FSequences.Appended(i.Code, l, r), fast);
      }
  EXPECT_TRUE(FDisagreements.None());
}

}  // namespace
}  // namespace qob::vmtest
