// Date and time built-ins. Dates given as strings are read in the regional
// settings' format, as CDate reads them; results outside the Date range
// (years 100 to 9999) are value errors. Before 30 December 1899 a Date's
// fraction still counts forward from midnight, so arithmetic on times is
// done on a linear day count and converted back.
#include <cmath>
#include <cstdint>

#include "ole/variant_convert.h"
#include "ole/variant_support.h"
#include "rtl/datetime.h"
#include "rtl/datetime_parts.h"
#include "rtl/format_settings.h"
#include "rtl/unicode.h"
#include "vb/vb_builtins.h"

namespace qob::vb_builtins {

namespace {

TDateTime DateArg(const Variant* AArgs, int32_t AIndex) {
  return VarToDate(Arg(AArgs, AIndex));
}

// A Date result, or the value error when it lies outside the Date range.
Variant DateResult(double ADays) {
  if (!(ADays >= variant_detail::kMinDate && ADays < variant_detail::kMaxDateExclusive))
    RaiseValueError();
  return Variant::FromDate(ADays);
}

// The calendar parts of the first argument; Null gives no parts.
bool PartsArg(const Variant* AArgs, dateparts::DateTimeParts& AParts, Variant& AResult) {
  if (Arg(AArgs, 0).IsNull()) {
    AResult = Variant::Null();
    return false;
  }
  if (!dateparts::Split(DateArg(AArgs, 0), AParts)) RaiseValueError();
  return true;
}

// Days on a line without the jump at day 0: -1.25 (29 December, 06:00) is -0.75.
double ToLinear(TDateTime ADate) {
  const double whole = std::trunc(ADate);
  return whole + std::fabs(ADate - whole);
}

TDateTime FromLinear(double ALinear) {
  const double whole = std::floor(ALinear);
  const double time = ALinear - whole;
  return whole < 0 ? whole - time : whole + time;
}

// A first-day-of-week argument: 1 = Sunday .. 7, 0 for the regional setting.
int FirstDayArg(const TQOBCall& ACall, const Variant* AArgs, int32_t AIndex) {
  const int32_t first = AIndex < ACall.FArgCount ? VarToInt32(Arg(AArgs, AIndex)) : 1;
  if (first < 0 || first > 7) RaiseValueError();
  return first == 0 ? FormatSettings().FirstDayOfWeek : first;
}

bool AbbreviateArg(const TQOBCall& ACall, const Variant* AArgs, int32_t AIndex) {
  return AIndex < ACall.FArgCount && VarToBool(Arg(AArgs, AIndex));
}

// DateSerial's year: below 30 (negatives too) in this century, 30 to 99 in the last.
int64_t ExpandedYear(int64_t AYear) {
  if (AYear < 30) return AYear + 2000;
  if (AYear < 100) return AYear + 1900;
  return AYear;
}

int64_t FloorDiv(int64_t A, int64_t B) {
  const int64_t q = A / B;
  return (A % B != 0 && (A < 0) != (B < 0)) ? q - 1 : q;
}

}  // namespace

void TNow::DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant::FromDate(Now());
}

void TDate::DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant::FromDate(Date());
}

void TTime::DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant::FromDate(Time());
}

void TTimer::DoExecute(TQOBVMBase*, const TQOBCall&, Variant*, Variant& AResult) {
  AResult = Variant(Time() * 86400.0);
}

void TYear::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  dateparts::DateTimeParts parts;
  if (PartsArg(AArgs, parts, AResult)) AResult = Variant(int32_t{parts.Year});
}

void TMonth::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  dateparts::DateTimeParts parts;
  if (PartsArg(AArgs, parts, AResult)) AResult = Variant(int32_t{parts.Month});
}

void TDay::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  dateparts::DateTimeParts parts;
  if (PartsArg(AArgs, parts, AResult)) AResult = Variant(int32_t{parts.Day});
}

void THour::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  dateparts::DateTimeParts parts;
  if (PartsArg(AArgs, parts, AResult)) AResult = Variant(int32_t{parts.Hour});
}

void TMinute::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  dateparts::DateTimeParts parts;
  if (PartsArg(AArgs, parts, AResult)) AResult = Variant(int32_t{parts.Minute});
}

void TSecond::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  dateparts::DateTimeParts parts;
  if (PartsArg(AArgs, parts, AResult)) AResult = Variant(int32_t{parts.Second});
}

// The day of the week counted from the given first day (1..7).
void TWeekday::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 2);
  dateparts::DateTimeParts parts;
  if (!PartsArg(AArgs, parts, AResult)) return;
  const int first = FirstDayArg(ACall, AArgs, 1);
  AResult = Variant(int32_t{(parts.DayOfWeek - first + 7) % 7 + 1});
}

// WeekdayName(Weekday [, Abbreviate [, FirstDay]]): Weekday counts from FirstDay.
void TWeekdayName::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 3);
  const int32_t weekday = VarToInt32(Arg(AArgs, 0));
  if (weekday < 1 || weekday > 7) RaiseValueError();
  const bool abbreviate = AbbreviateArg(ACall, AArgs, 1);
  int day = FirstDayArg(ACall, AArgs, 2) + weekday - 1;
  if (day > 7) day -= 7;
  const TFormatSettings& settings = FormatSettings();
  AResult = Variant(abbreviate ? settings.ShortDayNames[day - 1] : settings.LongDayNames[day - 1]);
}

void TMonthName::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 2);
  const int32_t month = VarToInt32(Arg(AArgs, 0));
  if (month < 1 || month > 12) RaiseValueError();
  const TFormatSettings& settings = FormatSettings();
  AResult = Variant(AbbreviateArg(ACall, AArgs, 1) ? settings.ShortMonthNames[month - 1]
                                                   : settings.LongMonthNames[month - 1]);
}

// The month is brought into 1..12 by whole years; day 0 is the last day of
// the month before.
void TDateSerial::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const int64_t year = ExpandedYear(VarToInt32(Arg(AArgs, 0)));
  const int64_t month = VarToInt32(Arg(AArgs, 1));
  const int64_t day = VarToInt32(Arg(AArgs, 2));
  const int64_t months = year * 12 + (month - 1);
  const int64_t normalYear = FloorDiv(months, 12);
  const int normalMonth = static_cast<int>(months - normalYear * 12) + 1;
  const int64_t days = dateparts::DayNumber(normalYear, normalMonth, 1) + day - 1;
  AResult = DateResult(static_cast<double>(days));
}

void TTimeSerial::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const int64_t seconds = int64_t{VarToInt32(Arg(AArgs, 0))} * 3600 +
                          int64_t{VarToInt32(Arg(AArgs, 1))} * 60 + VarToInt32(Arg(AArgs, 2));
  AResult = DateResult(static_cast<double>(seconds) / 86400.0);
}

void TDateValue::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant::FromDate(std::trunc(DateArg(AArgs, 0)));
}

void TTimeValue::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const TDateTime date = DateArg(AArgs, 0);
  AResult = Variant::FromDate(std::fabs(date - std::trunc(date)));
}

// DateAdd(Interval, Number, Date).
void TDateAdd::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const WideString interval = UpperCase(VarToStr(Arg(AArgs, 0)).view());
  const int64_t number = VarToInt32(Arg(AArgs, 1));
  const TDateTime date = DateArg(AArgs, 2);
  const std::u16string_view unit = interval.view();
  int64_t months = 0;
  double days = 0;
  if (unit == u"D" || unit == u"W" || unit == u"Y") {
    days = static_cast<double>(number);
  } else if (unit == u"WW") {
    days = static_cast<double>(number * 7);
  } else if (unit == u"H") {
    days = static_cast<double>(number) / 24.0;
  } else if (unit == u"N") {
    days = static_cast<double>(number) / 1440.0;
  } else if (unit == u"S") {
    days = static_cast<double>(number) / 86400.0;
  } else if (unit == u"M") {
    months = number;
  } else if (unit == u"Q") {
    months = number * 3;
  } else if (unit == u"YYYY") {
    months = number * 12;
  } else {
    RaiseValueError();
  }
  if (months != 0) {
    TDateTime moved = 0;
    if (!dateparts::TryAddMonths(date, months, moved)) RaiseValueError();
    AResult = DateResult(moved);
  } else {
    AResult = DateResult(FromLinear(ToLinear(date) + days));
  }
}

}  // namespace qob::vb_builtins
