// The built-in routines and constants of the VB-like language. Each is a
// TVbIntrinsic subclass named T + the routine's name; Execute checks the
// call's form and argument count before the routine runs, so a wrong call
// raises before anything is evaluated. QOBVbEnumBuiltins hands them to a
// machine in their fixed order: the constants first, then the routines.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/global_objects.h"
#include "compiler/intrinsic_args.h"
#include "compiler/language.h"
#include "ole/variant.h"
#include "ole/widestring.h"
#include "vm/bytecode_instr.h"

namespace qob {

using TVbIntrinsicKind = TQOBIntrinsicKind;

// The argument count of a built-in that checks its own count.
inline constexpr int32_t kVbAnyArgCount = -1;

class TVbIntrinsic : public TIntrinsic {
 public:
  TVbIntrinsic(TQOBNameId AName, WideString AStrName, TVbIntrinsicKind AKind, int32_t AArgsCount)
      : TIntrinsic(AName, std::move(AStrName)), FKind(AKind), FArgsCount(AArgsCount) {}

  void Execute(TQOBVMBase* AVM, TQOBCall* ACall, Variant* AArgs, Variant& AResult) final;

  TVbIntrinsicKind Kind() const noexcept { return FKind; }
  int32_t ArgsCount() const noexcept { return FArgsCount; }

 protected:
  // AArgs holds ACall.FArgCount arguments in source order; a variable passed
  // as an argument arrives as a reference. AVM is the calling machine, handed
  // on instead of kept so that threads running one machine share no state.
  virtual void DoExecute(TQOBVMBase* AVM, const TQOBCall& ACall, Variant* AArgs,
                         Variant& AResult) = 0;

 private:
  TVbIntrinsicKind FKind;
  int32_t FArgsCount;
};

// Creates every built-in (the constants, then the routines, in their fixed
// order) and hands each to AProc with AData.
void QOBVbEnumBuiltins(TQOBEnumGlobalObjectsProc AProc, void* AData);

// Helpers shared by the routine families.
namespace vb_builtins {

using intrinsic_args::Arg;
using intrinsic_args::RaiseParamCount;

// An argument out of the routine's range: the runtime's Variant error
// "Invalid NULL variant operation".
[[noreturn]] void RaiseValueError();

// Raises the argument-count error unless ALow <= the call's count <= AHigh.
void CheckArgCount(const TQOBCall& ACall, int32_t ALow, int32_t AHigh);

// The longest text a built-in makes; a longer one, or one the script's memory
// limit has no room for, raises the runtime's out-of-memory error before
// anything is allocated.
inline constexpr int64_t kMaxTextLength = int64_t{1} << 26;
void CheckTextLength(int64_t ALength);

// Ordinal comparison of two texts, ignoring letter case (by upper-casing
// both) when asked: -1, 0 or 1.
int32_t CompareStrings(std::u16string_view A, std::u16string_view B, bool AIgnoreCase);

// An optional argument: the value when the call passed it, else ADefault.
inline const Variant& OptArg(const TQOBCall& ACall, const Variant* AArgs, int32_t AIndex,
                             const Variant& ADefault) noexcept {
  return AIndex < ACall.FArgCount ? Arg(AArgs, AIndex) : ADefault;
}

// The type code of unsigned 64-bit integers, which the runtime's Variants
// do not carry but hosts may name.
inline constexpr qob::TVarType kVarUInt64 = 21;

// The constants: each yields its Integer value.
template <int32_t Value>
class TVbIntegerConstant : public TVbIntrinsic {
 public:
  using TVbIntrinsic::TVbIntrinsic;

 protected:
  void DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant& AResult) override {
    AResult = Variant(Value);
  }
};

}  // namespace vb_builtins

// One class per built-in, named T + the routine's name. The routine bodies
// live in the vb_builtins_<family>.cpp files.
#define QOB_VB_BUILTIN(Name)                                               \
  class T##Name final : public TVbIntrinsic {                              \
   public:                                                                 \
    using TVbIntrinsic::TVbIntrinsic;                                      \
                                                                           \
   protected:                                                              \
    void DoExecute(TQOBVMBase* AVM, const TQOBCall& ACall, Variant* AArgs, \
                   Variant& AResult) override;                             \
  };
#define QOB_VB_CONSTANT(Name, Value)                       \
  class T##Name final : public TVbIntegerConstant<Value> { \
   public:                                                 \
    using TVbIntegerConstant<Value>::TVbIntegerConstant;   \
  };

namespace vb_builtins {

// Constants: Variant type codes.
QOB_VB_CONSTANT(vbEmpty, 0)
QOB_VB_CONSTANT(vbNull, 1)
QOB_VB_CONSTANT(vbSmallInt, 2)
QOB_VB_CONSTANT(LongWord, 19)
QOB_VB_CONSTANT(ShortInt, 16)
QOB_VB_CONSTANT(Int64, 20)
QOB_VB_CONSTANT(UInt64, 21)
QOB_VB_CONSTANT(vbInteger, 3)
QOB_VB_CONSTANT(vbSingle, 4)
QOB_VB_CONSTANT(vbDouble, 5)
QOB_VB_CONSTANT(vbCurrency, 6)
QOB_VB_CONSTANT(vbDate, 7)
QOB_VB_CONSTANT(vbString, 8)
QOB_VB_CONSTANT(vbObject, 9)
QOB_VB_CONSTANT(vbError, 10)
QOB_VB_CONSTANT(vbBoolean, 11)
QOB_VB_CONSTANT(vbVariant, 12)
QOB_VB_CONSTANT(vbDataObject, 13)
QOB_VB_CONSTANT(vbByte, 17)
QOB_VB_CONSTANT(vbArray, 8192)
// Days of the week.
QOB_VB_CONSTANT(vbUseSystemDayOfWeek, 0)
QOB_VB_CONSTANT(vbSunday, 1)
QOB_VB_CONSTANT(vbMonday, 2)
QOB_VB_CONSTANT(vbTuesday, 3)
QOB_VB_CONSTANT(vbWednesday, 4)
QOB_VB_CONSTANT(vbThursday, 5)
QOB_VB_CONSTANT(vbFriday, 6)
QOB_VB_CONSTANT(vbSaturday, 7)
// Comparison modes.
QOB_VB_CONSTANT(vbBinaryCompare, 0)
QOB_VB_CONSTANT(vbTextCompare, 1)
// Message-box buttons and icons, and the buttons' answers.
QOB_VB_CONSTANT(vbOKOnly, 0)
QOB_VB_CONSTANT(vbOKCancel, 1)
QOB_VB_CONSTANT(vbAbortRetryIgnore, 2)
QOB_VB_CONSTANT(vbYesNoCancel, 3)
QOB_VB_CONSTANT(vbYesNo, 4)
QOB_VB_CONSTANT(vbRetryCancel, 5)
QOB_VB_CONSTANT(vbCritical, 16)
QOB_VB_CONSTANT(vbQuestion, 32)
QOB_VB_CONSTANT(vbExclamation, 48)
QOB_VB_CONSTANT(vbInformation, 64)
QOB_VB_CONSTANT(vbOK, 1)
QOB_VB_CONSTANT(vbCancel, 2)
QOB_VB_CONSTANT(vbAbort, 3)
QOB_VB_CONSTANT(vbRetry, 4)
QOB_VB_CONSTANT(vbIgnore, 5)
QOB_VB_CONSTANT(vbYes, 6)
QOB_VB_CONSTANT(vbNo, 7)

// Numbers.
QOB_VB_BUILTIN(Abs)
QOB_VB_BUILTIN(Atn)
QOB_VB_BUILTIN(Cos)
QOB_VB_BUILTIN(Sin)
QOB_VB_BUILTIN(Tan)
QOB_VB_BUILTIN(Sqr)
QOB_VB_BUILTIN(Exp)
QOB_VB_BUILTIN(Int)
QOB_VB_BUILTIN(Fix)
QOB_VB_BUILTIN(Log)
QOB_VB_BUILTIN(Round)
QOB_VB_BUILTIN(Sgn)
QOB_VB_BUILTIN(RGB)
QOB_VB_BUILTIN(Rnd)
QOB_VB_BUILTIN(Randomize)

// Conversions.
QOB_VB_BUILTIN(CBool)
QOB_VB_BUILTIN(CByte)
QOB_VB_BUILTIN(CCur)
QOB_VB_BUILTIN(CDate)
QOB_VB_BUILTIN(CDbl)
QOB_VB_BUILTIN(CInt)
QOB_VB_BUILTIN(CLng)
QOB_VB_BUILTIN(CSng)
QOB_VB_BUILTIN(CStr)
QOB_VB_BUILTIN(Oct)
QOB_VB_BUILTIN(Hex)

// Strings.
QOB_VB_BUILTIN(Chr)
QOB_VB_BUILTIN(Asc)
QOB_VB_BUILTIN(UCase)
QOB_VB_BUILTIN(LCase)
QOB_VB_BUILTIN(Len)
QOB_VB_BUILTIN(LTrim)
QOB_VB_BUILTIN(RTrim)
QOB_VB_BUILTIN(Trim)
QOB_VB_BUILTIN(Space)
QOB_VB_BUILTIN(String)
QOB_VB_BUILTIN(StrReverse)
QOB_VB_BUILTIN(StrComp)
QOB_VB_BUILTIN(Left)
QOB_VB_BUILTIN(Mid)
QOB_VB_BUILTIN(Right)
QOB_VB_BUILTIN(Split)
QOB_VB_BUILTIN(Replace)
QOB_VB_BUILTIN(InStr)
QOB_VB_BUILTIN(InStrRev)

// Arrays.
QOB_VB_BUILTIN(Array)
QOB_VB_BUILTIN(LBound)
QOB_VB_BUILTIN(UBound)
QOB_VB_BUILTIN(Join)
QOB_VB_BUILTIN(Filter)

// Values and objects.
QOB_VB_BUILTIN(VarType)
QOB_VB_BUILTIN(TypeName)
QOB_VB_BUILTIN(IsArray)
QOB_VB_BUILTIN(IsDate)
QOB_VB_BUILTIN(IsEmpty)
QOB_VB_BUILTIN(IsNull)
QOB_VB_BUILTIN(IsNumeric)
QOB_VB_BUILTIN(IsObject)
QOB_VB_BUILTIN(CreateObject)
QOB_VB_BUILTIN(GetObject)
QOB_VB_BUILTIN(GetRef)

// Dates and times.
QOB_VB_BUILTIN(Now)
QOB_VB_BUILTIN(Date)
QOB_VB_BUILTIN(Time)
QOB_VB_BUILTIN(Year)
QOB_VB_BUILTIN(Month)
QOB_VB_BUILTIN(Day)
QOB_VB_BUILTIN(Hour)
QOB_VB_BUILTIN(Minute)
QOB_VB_BUILTIN(Second)
QOB_VB_BUILTIN(Weekday)
QOB_VB_BUILTIN(WeekdayName)
QOB_VB_BUILTIN(MonthName)
QOB_VB_BUILTIN(DateSerial)
QOB_VB_BUILTIN(TimeSerial)
QOB_VB_BUILTIN(DateValue)
QOB_VB_BUILTIN(TimeValue)
QOB_VB_BUILTIN(DateAdd)
QOB_VB_BUILTIN(Timer)

// Dialogs.
QOB_VB_BUILTIN(InputBox)
QOB_VB_BUILTIN(MsgBox)

}  // namespace vb_builtins

#undef QOB_VB_BUILTIN
#undef QOB_VB_CONSTANT

}  // namespace qob
