// The date and time built-ins: parts of dates, days of the week and their
// names, date arithmetic in 64 bits with the Date range checked, and dates
// before 30 December 1899, whose fraction still counts from midnight.
#include <gtest/gtest.h>

#include <cmath>

#include "rtl/format_settings.h"
#include "vb/vb_builtins_test_support.h"

namespace qob {
namespace {

using namespace testing;
using vb_test::kParamCountError;
using vb_test::kValueError;
using vb_test::VbBuiltinsTest;

// 3 February 2021 at 18:00, and 29 December 1899 at 06:00.
constexpr double kFeb3Evening = 44230.75;
// The whole part is the day and the fraction counts forward from midnight even below zero, so
// -1.25 is 06:00 rather than 18:00; DateValue and TimeValue below therefore split it into -1 and
// 0.25.
constexpr double kBeforeEpoch = -1.25;

// Every part function passes Null through as Null, and a string that cannot become a Date raises
// the cast error. DateValue keeps only the day and TimeValue only the fraction.
TEST_F(VbBuiltinsTest, PartsOfDatesAndTimes) {
  CheckCases({
      {"Year", {Date(kFeb3Evening)}, "Integer 2021"},
      {"Month", {Date(kFeb3Evening)}, "Integer 2"},
      {"Day", {Date(kFeb3Evening)}, "Integer 3"},
      {"Hour", {Date(kFeb3Evening)}, "Integer 18"},
      {"Minute", {Str(u"2/3/2021 6:30:15 PM")}, "Integer 30"},
      {"Second", {Str(u"2/3/2021 6:30:15 PM")}, "Integer 15"},
      {"Year", {Date(kBeforeEpoch)}, "Integer 1899"},
      {"Day", {Date(kBeforeEpoch)}, "Integer 29"},
      {"Hour", {Date(kBeforeEpoch)}, "Integer 6"},
      {"Year", {Null()}, "Null"},
      {"Month", {Null()}, "Null"},
      {"Day", {Null()}, "Null"},
      {"Hour", {Null()}, "Null"},
      {"Minute", {Null()}, "Null"},
      {"Second", {Null()}, "Null"},
      {"Year",
       {Str(u"soon")},
       "error EVariantTypeCastError: Could not convert variant of type (String) into type "
       "(Date)"},
      {"DateValue", {Str(u"2/3/2021 6:00 PM")}, "Date 44230"},
      {"TimeValue", {Str(u"2/3/2021 6:00 PM")}, "Date 0.75"},
      {"DateValue", {Date(kBeforeEpoch)}, "Date -1"},
      {"TimeValue", {Date(kBeforeEpoch)}, "Date 0.25"},
  });
}

// 3 January 2021 was a Sunday.
TEST_F(VbBuiltinsTest, WeekdaysCountFromTheChosenFirstDay) {
  // With first day f, Sunday counts as 7 when f is 2 (Monday) and as 2 when f is 7 (Saturday).
  // Only 0 through 7 are accepted, yet a Null date still returns Null with first day 9, so the
  // Null check comes before the range check.
  const Variant sunday = Date(44199);
  CheckCases({
      {"Weekday", {sunday}, "Integer 1"},
      {"Weekday", {sunday, Int(2)}, "Integer 7"},
      {"Weekday", {sunday, Int(1)}, "Integer 1"},
      {"Weekday", {sunday, Int(7)}, "Integer 2"},
      {"Weekday", {sunday, Int(0)}, "Integer 1"},
      {"Weekday", {Date(kBeforeEpoch)}, "Integer 6"},  // a Friday
      {"Weekday", {Null(), Int(9)}, "Null"},
      {"Weekday", {sunday, Int(8)}, kValueError},
      {"Weekday", {sunday, Int(-1)}, kValueError},
      {"Weekday", {}, kParamCountError},
      {"WeekdayName", {Int(1)}, "String \"Sunday\""},
      {"WeekdayName", {Int(1), Bool(true)}, "String \"Sun\""},
      {"WeekdayName", {Int(1), Bool(false), Int(2)}, "String \"Monday\""},
      {"WeekdayName", {Int(7), Bool(false), Int(2)}, "String \"Sunday\""},
      {"WeekdayName", {Int(1), Bool(false), Int(0)}, "String \"Sunday\""},
      {"WeekdayName", {Int(0)}, kValueError},
      {"WeekdayName", {Int(8)}, kValueError},
      {"WeekdayName", {Int(1), Bool(false), Int(8)}, kValueError},
      {"MonthName", {Int(1)}, "String \"January\""},
      {"MonthName", {Int(12), Bool(true)}, "String \"Dec\""},
      {"MonthName", {Int(0)}, kValueError},
      {"MonthName", {Int(13)}, kValueError},
  });
}

// First day 0 is the regional settings' first day of the week.
TEST_F(VbBuiltinsTest, FirstDayZeroFollowsTheRegionalSettings) {
  // The first day is set on the shared format settings, and only an explicit first day of 0 reads
  // it. In WeekdayName, day 1 then names Monday and day 7 names Sunday.
  FormatSettings().FirstDayOfWeek = 2;  // Monday
  CheckCases({
      {"Weekday", {Date(44199), Int(0)}, "Integer 7"},
      {"Weekday", {Date(44199)}, "Integer 1"},  // the default stays Sunday
      {"WeekdayName", {Int(1), Bool(false), Int(0)}, "String \"Monday\""},
      {"WeekdayName", {Int(7), Bool(true), Int(0)}, "String \"Sun\""},
  });
}

// Months and days outside their range roll over. Month 14 of 2021 gives 1 February 2022 (44593),
// and day 0 gives the last day of the month before (44196, 31 December 2020). Year 100 gives
// -657434. Inputs near the 32-bit limits must raise the value error instead of wrapping. For
// TimeSerial, 90 minutes is 0.0625 of a day and 36 hours is 1.5.
TEST_F(VbBuiltinsTest, DateSerialAndTimeSerialComputeIn64Bits) {
  CheckCases({
      {"DateSerial", {Int(2021), Int(14), Int(1)}, "Date 44593"},
      {"DateSerial", {Int(21), Int(1), Int(0)}, "Date 44196"},
      {"DateSerial", {Int(-5), Int(1), Int(1)}, "Date 34700"},
      {"DateSerial", {Int(99), Int(5), Int(1)}, "Date 36281"},
      {"DateSerial", {Int(2021), Int(-1), Int(1)}, "Date 44136"},
      {"DateSerial", {Int(100), Int(1), Int(1)}, "Date -657434"},
      {"DateSerial", {Int(9999), Int(12), Int(32)}, kValueError},
      {"DateSerial", {Int(2021), Int(1), Int(INT32_MAX)}, kValueError},
      {"DateSerial", {Int(INT32_MAX), Int(INT32_MAX), Int(INT32_MAX)}, kValueError},
      {"DateSerial", {Int(INT32_MIN), Int(INT32_MIN), Int(INT32_MIN)}, kValueError},
      {"TimeSerial", {Int(12), Int(0), Int(0)}, "Date 0.5"},
      {"TimeSerial", {Int(0), Int(90), Int(0)}, "Date 0.0625"},
      {"TimeSerial", {Int(-6), Int(0), Int(0)}, "Date -0.25"},
      {"TimeSerial", {Int(36), Int(0), Int(0)}, "Date 1.5"},
      {"TimeSerial", {Int(INT32_MAX), Int(INT32_MAX), Int(INT32_MAX)}, kValueError},
  });
}

TEST_F(VbBuiltinsTest, DateAddMovesByEachIntervalAndKeepsToTheDateRange) {
  // 31 January 2021, so month steps land on shorter months.
  const Variant jan31 = Date(44227);
  // A month added to 31 January is clamped to 28 February (44255), and a year added to 29 February
  // 2020 lands on the same day. "w" and "y" move by single days and "ww" by weeks, so two weeks is
  // +14. An unknown interval, or a result or count outside the Date range, raises the value error.
  CheckCases({
      {"DateAdd", {Str(u"m"), Int(1), jan31}, "Date 44255"},
      {"DateAdd", {Str(u"M"), Int(-2), jan31}, "Date 44165"},
      {"DateAdd", {Str(u"q"), Int(1), jan31}, "Date 44316"},
      {"DateAdd", {Str(u"yyyy"), Int(1), Date(43890)}, "Date 44255"},  // 29 Feb 2020
      {"DateAdd", {Str(u"d"), Int(1), Str(u"1/31/2021")}, "Date 44228"},
      {"DateAdd", {Str(u"w"), Int(-1), jan31}, "Date 44226"},
      {"DateAdd", {Str(u"y"), Int(1), jan31}, "Date 44228"},
      {"DateAdd", {Str(u"ww"), Int(2), jan31}, "Date 44241"},
      {"DateAdd", {Str(u"h"), Int(6), Date(kFeb3Evening)}, "Date 44231"},
      {"DateAdd", {Str(u"n"), Int(-90), Date(44231)}, "Date 44230.9375"},
      {"DateAdd", {Str(u"s"), Int(43200), Date(44230)}, "Date 44230.5"},
      {"DateAdd", {Str(u"x"), Int(1), jan31}, kValueError},
      {"DateAdd", {Str(u"yyyy"), Int(10000), jan31}, kValueError},
      {"DateAdd", {Str(u"d"), Int(INT32_MAX), jan31}, kValueError},
      {"DateAdd", {Str(u"m"), Int(INT32_MAX), jan31}, kValueError},
      {"DateAdd", {Str(u"yyyy"), Int(INT32_MIN), jan31}, kValueError},
  });
}

// Before the epoch, adding time moves the time of day forward.
TEST_F(VbBuiltinsTest, DateAddBeforeTheEpochMovesTheTimeOfDayForward) {
  // 07:00 on 29 December is -(1 + 7/24), not -1.25 + 1/24, because the fraction counts forward
  // from midnight. EXPECT_NEAR allows for hour fractions that binary doubles cannot hold exactly.
  const Variant hourLater = Call("DateAdd", {Str(u"h"), Int(1), Date(kBeforeEpoch)});
  EXPECT_NEAR(hourLater.VDouble, -(1 + 7.0 / 24), 1e-9);  // 29 December, 07:00
  EXPECT_EQ(Outcome("Hour", {hourLater}), "Integer 7");
  // A whole day crosses the epoch from -1.25 to 0.25 and keeps 06:00. The next line goes back the
  // other way.
  EXPECT_EQ(Outcome("DateAdd", {Str(u"d"), Int(1), Date(kBeforeEpoch)}), "Date 0.25");
  EXPECT_EQ(Outcome("DateAdd", {Str(u"d"), Int(-1), Date(0.25)}), "Date -1.25");
  // Seven hours before 06:00 on 30 December is 23:00 on the day before, so the result is -(1 +
  // 23/24).
  const Variant lateEvening = Call("DateAdd", {Str(u"h"), Int(-7), Date(0.25)});
  EXPECT_NEAR(lateEvening.VDouble, -(1 + 23.0 / 24), 1e-9);  // 29 December, 23:00
  EXPECT_EQ(Outcome("DateAdd", {Str(u"m"), Int(1), Date(kBeforeEpoch)}),
            "Date 30.25");  // 29 January 1900
}

// Now and Date are read in separate calls, so midnight may fall between them. The checks also
// bound Time to [0, 1) and Timer to one day of seconds, and expect Date to have no fraction.
TEST_F(VbBuiltinsTest, TheClockFunctionsAgree) {
  const Variant now = Call("Now", {}, bkNon);
  const Variant today = Call("Date", {}, bkNon);
  const Variant time = Call("Time", {});
  const Variant timer = Call("Timer", {});
  ASSERT_EQ(now.Type(), varDate);
  ASSERT_EQ(today.Type(), varDate);
  ASSERT_EQ(time.Type(), varDate);
  ASSERT_EQ(timer.Type(), varDouble);
  EXPECT_EQ(today.VDouble, std::trunc(today.VDouble));
  EXPECT_LE(std::fabs(today.VDouble - std::trunc(now.VDouble)), 1.0);  // midnight may pass
  EXPECT_GE(time.VDouble, 0.0);
  EXPECT_LT(time.VDouble, 1.0);
  EXPECT_GE(timer.VDouble, 0.0);
  EXPECT_LT(timer.VDouble, 86400.0);
  // Now takes no arguments, so passing one raises the parameter count error.
  EXPECT_EQ(Outcome("Now", {Int(1)}), kParamCountError);
}

}  // namespace
}  // namespace qob
