// The call-form checks every built-in shares, and the table of built-ins in
// the order the language hands them to a machine.
#include "vb/vb_builtins.h"

#include <memory>
#include <string_view>

#include "compiler/builtin_table.h"
#include "rtl/exceptions.h"
#include "vm/vm_runtime_error.h"

namespace qob {

// Round or square brackets are the other language's call forms; a
// procedure gives no value; a constant takes no brackets. Constants take
// what a bracket-less call passes without a count check.
void TVbIntrinsic::Execute(TQOBVMBase* AVM, TQOBCall* ACall, Variant* AArgs, Variant& AResult) {
  // The bracket form is read once and checked before the kind, so a call in the other language's
  // form fails with a type mismatch whatever the built-in is, before any argument count is looked
  // at.
  const TQOBBracketType brackets = ACall->FBracketType;
  if (brackets == bkRound || brackets == bkBlock) EQOBVMRuntime::RaiseError(retTypeMismatch);
  // Each kind either raises, runs and returns at once, or leaves the switch for the shared count
  // check below.
  switch (FKind) {
    case bokProcedure:
      // IsResUsed tells whether the caller takes the value. A procedure such as Randomize may only
      // stand as a statement, so using its result is a type mismatch rather than an empty value.
      if (ACall->IsResUsed()) EQOBVMRuntime::RaiseError(retTypeMismatch);
      break;
    case bokConstant:
      if (brackets == bkVbRound) EQOBVMRuntime::RaiseError(retTypeMismatch);
      // The early return is what spares constants the count check. Their rows all register 0, and
      // that count is never compared with the call's.
      DoExecute(AVM, *ACall, AArgs, AResult);
      return;
    // Functions have no kind-specific rule; they reach the count check just as procedures do.
    case bokFunction:
      break;
  }
  // A fixed count must match exactly: Left, registered with 2 and called with 3 arguments, raises
  // retInvalidParamCount here before its body runs. Rows with kVbAnyArgCount (-1) skip this check,
  // and their bodies call CheckArgCount themselves, as Join does with 1 to 2.
  if (FArgsCount != kVbAnyArgCount && ACall->FArgCount != FArgsCount)
    EQOBVMRuntime::RaiseError(retInvalidParamCount);
  // The call is passed on by reference; the body reads FArgCount from it to learn how many entries
  // of AArgs hold arguments.
  DoExecute(AVM, *ACall, AArgs, AResult);
}

namespace vb_builtins {

// It is declared [[noreturn]], so a failing branch can end with it and need no value after it. It
// throws the runtime's Variant error, not the machine's runtime error that Execute raises.
void RaiseValueError() {
  throw EVariantError();
}

// Both bounds are inclusive: with ALow 2 and AHigh 4, as Filter passes, counts 2, 3 and 4 pass and
// 5 raises. Each body that calls this does so before reading any argument, so a bad count fails
// before anything is converted.
void CheckArgCount(const TQOBCall& ACall, int32_t ALow, int32_t AHigh) {
  if (ACall.FArgCount < ALow || ACall.FArgCount > AHigh) RaiseParamCount();
}

}  // namespace vb_builtins

namespace {

// A row names its class T + Name, so the script name and the class agree.
#define QOB_VB_ROW(Name, Kind, ArgsCount) \
  QOBBuiltinRow<vb_builtins::T##Name>(u"" #Name, Kind, ArgsCount)
// A constant row reuses QOB_VB_ROW with bokConstant, so its class is still T + Name and matches a
// QOB_VB_CONSTANT class such as TvbEmpty.
#define QOB_VB_CONST_ROW(Name) QOB_VB_ROW(Name, bokConstant, 0)

// A short alias for the rows whose bodies check their own count.
constexpr int32_t kAny = kVbAnyArgCount;

// The built-ins in the order the language hands them to a machine.
constexpr TQOBBuiltinRow kBuiltins[] = {
    QOB_VB_CONST_ROW(vbEmpty),
    QOB_VB_CONST_ROW(vbNull),
    QOB_VB_CONST_ROW(vbSmallInt),
    QOB_VB_CONST_ROW(LongWord),
    QOB_VB_CONST_ROW(ShortInt),
    QOB_VB_CONST_ROW(Int64),
    QOB_VB_CONST_ROW(UInt64),
    QOB_VB_CONST_ROW(vbInteger),
    QOB_VB_CONST_ROW(vbSingle),
    QOB_VB_CONST_ROW(vbDouble),
    QOB_VB_CONST_ROW(vbCurrency),
    QOB_VB_CONST_ROW(vbDate),
    QOB_VB_CONST_ROW(vbString),
    QOB_VB_CONST_ROW(vbObject),
    QOB_VB_CONST_ROW(vbError),
    QOB_VB_CONST_ROW(vbBoolean),
    QOB_VB_CONST_ROW(vbVariant),
    QOB_VB_CONST_ROW(vbDataObject),
    QOB_VB_CONST_ROW(vbByte),
    QOB_VB_CONST_ROW(vbArray),
    QOB_VB_CONST_ROW(vbUseSystemDayOfWeek),
    QOB_VB_CONST_ROW(vbSunday),
    QOB_VB_CONST_ROW(vbMonday),
    QOB_VB_CONST_ROW(vbTuesday),
    QOB_VB_CONST_ROW(vbWednesday),
    QOB_VB_CONST_ROW(vbThursday),
    QOB_VB_CONST_ROW(vbFriday),
    QOB_VB_CONST_ROW(vbSaturday),
    QOB_VB_CONST_ROW(vbBinaryCompare),
    QOB_VB_CONST_ROW(vbTextCompare),
    QOB_VB_CONST_ROW(vbOKOnly),
    QOB_VB_CONST_ROW(vbOKCancel),
    QOB_VB_CONST_ROW(vbAbortRetryIgnore),
    QOB_VB_CONST_ROW(vbYesNoCancel),
    QOB_VB_CONST_ROW(vbYesNo),
    QOB_VB_CONST_ROW(vbRetryCancel),
    QOB_VB_CONST_ROW(vbCritical),
    QOB_VB_CONST_ROW(vbQuestion),
    QOB_VB_CONST_ROW(vbExclamation),
    QOB_VB_CONST_ROW(vbInformation),
    QOB_VB_CONST_ROW(vbOK),
    QOB_VB_CONST_ROW(vbCancel),
    QOB_VB_CONST_ROW(vbAbort),
    QOB_VB_CONST_ROW(vbRetry),
    QOB_VB_CONST_ROW(vbIgnore),
    QOB_VB_CONST_ROW(vbYes),
    QOB_VB_CONST_ROW(vbNo),
    // Routines.
    QOB_VB_ROW(Abs, bokFunction, 1),
    QOB_VB_ROW(Atn, bokFunction, 1),
    QOB_VB_ROW(Cos, bokFunction, 1),
    QOB_VB_ROW(Sin, bokFunction, 1),
    QOB_VB_ROW(Tan, bokFunction, 1),
    QOB_VB_ROW(Sqr, bokFunction, 1),
    QOB_VB_ROW(Exp, bokFunction, 1),
    QOB_VB_ROW(CBool, bokFunction, 1),
    QOB_VB_ROW(CByte, bokFunction, 1),
    QOB_VB_ROW(CCur, bokFunction, 1),
    QOB_VB_ROW(CDate, bokFunction, 1),
    QOB_VB_ROW(CDbl, bokFunction, 1),
    QOB_VB_ROW(CInt, bokFunction, 1),
    QOB_VB_ROW(CLng, bokFunction, 1),
    QOB_VB_ROW(CSng, bokFunction, 1),
    QOB_VB_ROW(CStr, bokFunction, 1),
    QOB_VB_ROW(Chr, bokFunction, 1),
    QOB_VB_ROW(Int, bokFunction, 1),
    QOB_VB_ROW(Fix, bokFunction, 1),
    QOB_VB_ROW(Log, bokFunction, 1),
    QOB_VB_ROW(Round, bokFunction, kAny),
    QOB_VB_ROW(Sgn, bokFunction, 1),
    QOB_VB_ROW(Oct, bokFunction, 1),
    QOB_VB_ROW(Hex, bokFunction, 1),
    QOB_VB_ROW(VarType, bokFunction, 1),
    QOB_VB_ROW(TypeName, bokFunction, 1),
    QOB_VB_ROW(IsArray, bokFunction, 1),
    QOB_VB_ROW(IsDate, bokFunction, 1),
    QOB_VB_ROW(IsEmpty, bokFunction, 1),
    QOB_VB_ROW(IsNull, bokFunction, 1),
    QOB_VB_ROW(IsNumeric, bokFunction, 1),
    QOB_VB_ROW(IsObject, bokFunction, 1),
    QOB_VB_ROW(Array, bokFunction, kAny),
    QOB_VB_ROW(LBound, bokFunction, kAny),
    QOB_VB_ROW(UBound, bokFunction, kAny),
    QOB_VB_ROW(Now, bokFunction, 0),
    QOB_VB_ROW(Date, bokFunction, 0),
    QOB_VB_ROW(Time, bokFunction, 0),
    QOB_VB_ROW(Year, bokFunction, 1),
    QOB_VB_ROW(Month, bokFunction, 1),
    QOB_VB_ROW(Day, bokFunction, 1),
    QOB_VB_ROW(Hour, bokFunction, 1),
    QOB_VB_ROW(Minute, bokFunction, 1),
    QOB_VB_ROW(Second, bokFunction, 1),
    QOB_VB_ROW(Weekday, bokFunction, kAny),
    QOB_VB_ROW(WeekdayName, bokFunction, kAny),
    QOB_VB_ROW(MonthName, bokFunction, kAny),
    QOB_VB_ROW(DateSerial, bokFunction, 3),
    QOB_VB_ROW(TimeSerial, bokFunction, 3),
    QOB_VB_ROW(DateValue, bokFunction, 1),
    QOB_VB_ROW(TimeValue, bokFunction, 1),
    QOB_VB_ROW(DateAdd, bokFunction, 3),
    QOB_VB_ROW(Timer, bokFunction, 0),
    QOB_VB_ROW(RGB, bokFunction, 3),
    QOB_VB_ROW(Join, bokFunction, kAny),
    QOB_VB_ROW(Filter, bokFunction, kAny),
    QOB_VB_ROW(Rnd, bokFunction, 0),
    QOB_VB_ROW(Randomize, bokProcedure, 0),
    QOB_VB_ROW(CreateObject, bokFunction, 1),
    QOB_VB_ROW(GetObject, bokFunction, 1),
    QOB_VB_ROW(Asc, bokFunction, 1),
    QOB_VB_ROW(UCase, bokFunction, 1),
    QOB_VB_ROW(LCase, bokFunction, 1),
    QOB_VB_ROW(Len, bokFunction, 1),
    QOB_VB_ROW(LTrim, bokFunction, 1),
    QOB_VB_ROW(RTrim, bokFunction, 1),
    QOB_VB_ROW(Trim, bokFunction, 1),
    QOB_VB_ROW(Space, bokFunction, 1),
    QOB_VB_ROW(String, bokFunction, 2),
    QOB_VB_ROW(StrReverse, bokFunction, 1),
    QOB_VB_ROW(StrComp, bokFunction, kAny),
    QOB_VB_ROW(Left, bokFunction, 2),
    QOB_VB_ROW(Mid, bokFunction, kAny),
    QOB_VB_ROW(Right, bokFunction, 2),
    QOB_VB_ROW(Split, bokFunction, kAny),
    QOB_VB_ROW(Replace, bokFunction, kAny),
    QOB_VB_ROW(InStr, bokFunction, kAny),
    QOB_VB_ROW(InStrRev, bokFunction, kAny),
    QOB_VB_ROW(InputBox, bokFunction, kAny),
    QOB_VB_ROW(MsgBox, bokFunction, kAny),
    QOB_VB_ROW(GetRef, bokFunction, 1),
};

#undef QOB_VB_CONST_ROW
#undef QOB_VB_ROW

}  // namespace

// kBuiltins is handed over whole and in its declared order, so moving a row changes the order in
// which a machine receives that built-in.
void QOBVbEnumBuiltins(TQOBEnumGlobalObjectsProc AProc, void* AData) {
  QOBHandOverBuiltins(kBuiltins, AProc, AData);
}

}  // namespace qob
