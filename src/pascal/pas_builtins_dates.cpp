// Date and time built-ins. Formats and parsing follow the regional settings.
#include <cstdint>

#include "ole/variant_convert.h"
#include "pascal/pas_builtins.h"
#include "rtl/datetime.h"
#include "rtl/datetime_parts.h"

namespace qob::pas_builtins {

namespace {

// Converts argument AIndex with VarToDate, so a value that cannot become a date raises before the
// routine does any work.
TDateTime DateArg(const Variant* AArgs, int32_t AIndex) {
  return VarToDate(Arg(AArgs, AIndex));
}

WideString StrArg(const Variant* AArgs, int32_t AIndex) {
  return VarToStr(Arg(AArgs, AIndex));
}

// Writes decoded parts to the var arguments from AFirst on. Their current
// values must convert to integers first, as the parts are integers.
void WriteParts(Variant* AArgs, int32_t AFirst, std::initializer_list<int> AParts) {
  // This first pass converts each target's current value and throws the result away. A target that
  // cannot hold an integer therefore raises before any part is written, so no target is left half
  // updated.
  for (size_t i = 0; i < AParts.size(); ++i) (void)VarToInt32(Arg(AArgs, AFirst + int32_t(i)));
  int32_t index = AFirst;
  // Parts go to consecutive arguments in the order given: for DecodeDate, year goes to argument 1,
  // month to 2 and day to 3.
  for (int part : AParts) SetVarArg(AArgs[index++], Variant(int32_t{part}));
}

// ADate moved by AMonths calendar months; outside the calendar there is no
// date and the encoder raises its error.
TDateTime AddMonths(TDateTime ADate, int64_t AMonths) {
  TDateTime result = 0;
  if (!dateparts::TryAddMonths(ADate, AMonths, result)) return EncodeDate(0, 1, 1);
  return result;
}

}  // namespace

// Date, Now and Time take no arguments, and all three wrap their result with FromDate, so the
// script sees a date value rather than a plain number.
void TDate::DoExecute(const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant::FromDate(Date());
}

void TNow::DoExecute(const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant::FromDate(Now());
}

void TTime::DoExecute(const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant::FromDate(Time());
}

void TEncodeDate::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  // The three parts are converted in argument order, so a part that is not an integer raises
  // before EncodeDate is reached.
  const int32_t year = VarToInt32(Arg(AArgs, 0));
  const int32_t month = VarToInt32(Arg(AArgs, 1));
  const int32_t day = VarToInt32(Arg(AArgs, 2));
  AResult = Variant::FromDate(EncodeDate(year, month, day));
}

void TEncodeTime::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const int32_t hour = VarToInt32(Arg(AArgs, 0));
  const int32_t minute = VarToInt32(Arg(AArgs, 1));
  const int32_t second = VarToInt32(Arg(AArgs, 2));
  const int32_t millisecond = VarToInt32(Arg(AArgs, 3));
  AResult = Variant::FromDate(EncodeTime(hour, minute, second, millisecond));
}

// DecodeDate is a procedure: AResult is left untouched, and the output reaches the script only
// through the var arguments 1 to 3.
void TDecodeDate::DoExecute(const TQOBCall&, Variant* AArgs, Variant&) {
  int year = 0, month = 0, day = 0;
  DecodeDate(DateArg(AArgs, 0), year, month, day);
  WriteParts(AArgs, 1, {year, month, day});
}

// Same as DecodeDate but with four parts, written to arguments 1 to 4.
void TDecodeTime::DoExecute(const TQOBCall&, Variant* AArgs, Variant&) {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  DecodeTime(DateArg(AArgs, 0), hour, minute, second, millisecond);
  WriteParts(AArgs, 1, {hour, minute, second, millisecond});
}

void TDayOfWeek::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(int32_t{DayOfWeek(DateArg(AArgs, 0))});
}

void TIncMonth::DoExecute(const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  // The routine checks its own argument count and accepts one or two arguments; any other count
  // raises.
  if (ACall.FArgCount < 1 || ACall.FArgCount > 2) RaiseParamCount();
  const TDateTime date = DateArg(AArgs, 0);
  // Without a second argument the step is one month, so IncMonth(d) gives the same result as
  // IncMonth(d, 1).
  const int64_t months = ACall.FArgCount == 2 ? VarToInt32(Arg(AArgs, 1)) : 1;
  AResult = Variant::FromDate(AddMonths(date, months));
}

void TIsLeapYear::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  // The year is converted to an integer and the answer comes back as a boolean Variant.
  AResult = Variant(IsLeapYear(VarToInt32(Arg(AArgs, 0))));
}

void TDateToStr::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(DateToStr(DateArg(AArgs, 0)));
}

void TTimeToStr::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(TimeToStr(DateArg(AArgs, 0)));
}

void TDateTimeToStr::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(DateTimeToStr(DateArg(AArgs, 0)));
}

void TStrToDate::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant::FromDate(StrToDate(StrArg(AArgs, 0)));
}

void TStrToTime::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant::FromDate(StrToTime(StrArg(AArgs, 0)));
}

void TStrToDateTime::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant::FromDate(StrToDateTime(StrArg(AArgs, 0)));
}

// The picture string comes first and the date second. The picture is converted first, so a bad
// picture raises before the date is read.
void TFormatDateTime::DoExecute(const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const WideString picture = StrArg(AArgs, 0);
  AResult = Variant(FormatDateTime(picture, DateArg(AArgs, 1)));
}

}  // namespace qob::pas_builtins
