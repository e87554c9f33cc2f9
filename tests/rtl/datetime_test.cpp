/*
 * Tests date-time serial numbers, in which the whole part counts days from 1899-12-30 as day 0 and
 * the fraction is the time of day, even when the whole part is negative. It covers encoding and
 * decoding of parts, weekdays, leap years, the two-digit-year window, picture formatting and
 * parsing driven by TFormatSettings. kUs comes from the invariant settings and German() uses dots
 * and day-first order; some tests build their own variants. Table rows pair each input with an
 * expected result, or with nullopt for rejection, and both the Try form and, where there is one,
 * the raising form are checked.
 */
#include "rtl/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "rtl/exceptions.h"

namespace qob {
namespace {

const TFormatSettings kUs = TFormatSettings::Invariant();

// Changing the separator and the order is enough, because '/' in a picture stands for
// DateSeparator; "d/M/yyyy" therefore prints 4 March 2021 as "4.3.2021".
TFormatSettings German() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DateSeparator = u'.';
  fs.ShortDateFormat = u"d/M/yyyy";
  fs.LongTimeFormat = u"hh:nn:ss";
  return fs;
}

// Date and time add because the time is the fraction; for example, At(2000, 1, 1, 12) is 36526.5.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

struct DateCase {
  int Year, Month, Day;
  std::optional<double> Serial;  // nullopt: not a date
};

TEST(DateEncoding, SerialNumbersAndInvalidParts) {
  // 1900-01-01 is day 2 and 1900-02-29 is rejected, so there is no leap day in 1900. Years run
  // from 1 to 9999, which gives serials from -693593 to 2958465.
  const DateCase cases[] = {
      {1899, 12, 30, 0},           {1900, 1, 1, 2},
      {2000, 1, 1, 36526},         {1899, 12, 29, -1},
      {1, 1, 1, -693593},          {9999, 12, 31, 2958465},
      {2000, 2, 29, 36585},        {1900, 2, 29, std::nullopt},
      {2021, 2, 29, std::nullopt}, {2021, 4, 31, std::nullopt},
      {2021, 13, 1, std::nullopt}, {2021, 0, 1, std::nullopt},
      {2021, 1, 0, std::nullopt},  {0, 1, 1, std::nullopt},
      {10000, 1, 1, std::nullopt},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Year << '-' << c.Month << '-' << c.Day);
    TDateTime date = -7;
    ASSERT_EQ(TryEncodeDate(c.Year, c.Month, c.Day, date), c.Serial.has_value());
    if (!c.Serial) {
      EXPECT_THROW(EncodeDate(c.Year, c.Month, c.Day), EConvertError);
      continue;
    }
    EXPECT_EQ(date, *c.Serial);
    int y, m, d;
    // Moving away from zero keeps the day: -1 - 0.75 = -1.75 still decodes as 1899-12-29, because
    // the whole part names the day and the fraction is the time whatever the sign.
    DecodeDate(date < 0 ? date - 0.75 : date + 0.75, y, m, d);  // 18:00 that day
    EXPECT_EQ(y, c.Year);
    EXPECT_EQ(m, c.Month);
    EXPECT_EQ(d, c.Day);
  }
}

TEST(DateEncoding, TimesRoundToMillisecondsAndNegativeDatesKeepTheirTime) {
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // Each pass puts one part just out of range: hour 24, minute 60, second 60 or millisecond 1000.
  // Separately, a millisecond of -1 makes EncodeTime throw.
  for (const int bad : {0, 1, 2, 3}) {
    int parts[4] = {0, 0, 0, 0};
    parts[bad] = bad == 0 ? 24 : bad == 3 ? 1000 : 60;
    TDateTime t;
    EXPECT_FALSE(TryEncodeTime(parts[0], parts[1], parts[2], parts[3], t)) << bad;
    EXPECT_THROW(EncodeTime(parts[0], parts[1], parts[2], -1), EConvertError);
  }

  // -1.25 is 1899-12-29 at 06:00, so negative values keep the time as a positive fraction. Values
  // within half a millisecond of midnight round into the next day on both sides of day 0; for
  // example, -1.9999999999 becomes 1899-12-30. NaN and 1e10 decode to all zeros.
  const struct {
    TDateTime Value;
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
  } cases[] = {
      {At(2021, 3, 4, 23, 59, 59, 999), 2021, 3, 4, 23, 59, 59, 999},
      {-1.25, 1899, 12, 29, 6, 0, 0, 0},  // the fraction is the time of day
      {-0.5, 1899, 12, 30, 12, 0, 0, 0},
      {EncodeDate(2020, 1, 1) + 0.9999999999, 2020, 1, 2, 0, 0, 0, 0},  // rounds into the next day
      {-1.9999999999, 1899, 12, 30, 0, 0, 0, 0},                        // before the epoch, too
      {-0.9999999999, 1899, 12, 31, 0, 0, 0, 0},
      {std::nan(""), 0, 0, 0, 0, 0, 0, 0},
      {1e10, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    int y, mo, d, h, mi, s, ms;
    DecodeDate(c.Value, y, mo, d);
    DecodeTime(c.Value, h, mi, s, ms);
    EXPECT_EQ(y, c.Year);
    EXPECT_EQ(mo, c.Month);
    EXPECT_EQ(d, c.Day);
    EXPECT_EQ(h, c.Hour);
    EXPECT_EQ(mi, c.Minute);
    EXPECT_EQ(s, c.Second);
    EXPECT_EQ(ms, c.Millisecond);
  }
}

TEST(DateEncoding, WeekdaysLeapYearsAndCenturyWindow) {
  // Serial 0 gives 7, so the numbering runs from Sunday = 1 to Saturday = 7; -1.25 falls on day
  // -1.
  EXPECT_EQ(DayOfWeek(0), 7);                       // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2);  // Monday
  EXPECT_EQ(DayOfWeek(-1.25), 6);                   // Friday
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);     // Monday, proleptic Gregorian
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));

  // The window starts at the current year minus the window size, here 1975, and the result is the
  // first year from there that ends in the given digits: 74 gives 2074 and 75 gives 1975. With a
  // window of 0, 99 in 2025 gives 2099.
  EXPECT_EQ(ExpandTwoDigitYear(74, 2025, 50), 2074);
  EXPECT_EQ(ExpandTwoDigitYear(75, 2025, 50), 1975);
  EXPECT_EQ(ExpandTwoDigitYear(0, 2025, 50), 2000);
  EXPECT_EQ(ExpandTwoDigitYear(30, 2099, 50), 2130);
  EXPECT_EQ(ExpandTwoDigitYear(99, 2025, 0), 2099);
}

TEST(DateEncoding, NowIsTodayPlusTimeOfDay) {
  const TDateTime today = Date();
  const TDateTime now = Now();
  // The bounds are loose because the clock is read live; the extra 0.001 allows for midnight
  // passing between the Date and Now calls.
  EXPECT_EQ(today, std::trunc(today));
  EXPECT_GE(now, today);
  EXPECT_LT(now, today + 1.001);
  const TDateTime time = Time();
  EXPECT_GE(time, 0);
  EXPECT_LT(time, 1);
  int year, month, day;
  DecodeDate(now, year, month, day);
  EXPECT_GE(year, 2024);
}

struct PictureCase {
  std::u16string_view Picture;
  std::string_view Text;
};

TEST(FormatDateTimePictures, EverySpecifier) {
  const TDateTime value = At(2021, 3, 4, 13, 5, 9, 7);  // a Thursday afternoon
  // "c" and the empty picture both give the short date plus the long time. m right after an hour
  // means minutes, but after another field it is the month again. The case of am/pm and a/p
  // markers is copied, AMPM uses the settings' strings, quoted text is literal, and unknown
  // letters such as x pass through.
  const PictureCase cases[] = {
      {u"c", "3/4/2021 1:05:09 PM"},
      {u"", "3/4/2021 1:05:09 PM"},
      {u"d dd ddd dddd", "4 04 Thu Thursday"},
      {u"ddddd", "3/4/2021"},
      {u"dddddd", "Thursday, March 4, 2021"},
      {u"m mm mmm mmmm", "3 03 Mar March"},
      {u"M MM MMM MMMM", "3 03 Mar March"},
      {u"yy yyyy", "21 2021"},
      {u"h hh n nn s ss z zzz", "13 13 5 05 9 09 7 007"},
      {u"hh:mm", "13:05"},  // m after h: minutes
      {u"h m", "13 5"},
      {u"mm/dd", "03/04"},
      {u"hh:nn mm", "13:05 03"},  // after another field: month again
      {u"t", "1:05 PM"},
      {u"tt", "1:05:09 PM"},
      {u"h:nn am/pm", "1:05 pm"},
      {u"hh:nn AM/PM", "01:05 PM"},
      {u"h a/p", "1 p"},
      {u"h A/P", "1 P"},
      {u"h ampm", "1 PM"},
      {u"\"day\" d 'of' mmmm", "day 4 of March"},
      {u"x-y", "x-21"},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FormatDateTime(c.Picture, value, kUs).ToUtf8(), c.Text);
  }
  // Midnight prints as 12 in the 12-hour form.
  EXPECT_EQ(FormatDateTime(u"h:nn AMPM", At(2021, 3, 4, 0, 30), kUs).ToUtf8(), "12:30 AM");
  // For a whole-day value, "c" leaves out the time.
  EXPECT_EQ(FormatDateTime(u"c", EncodeDate(2021, 3, 4), kUs).ToUtf8(), "3/4/2021");
  EXPECT_EQ(FormatDateTime(u"yyyy/mm/dd hh:nn", -1.25, kUs).ToUtf8(), "1899/12/29 06:00");
  // Years are padded to four digits.
  EXPECT_EQ(FormatDateTime(u"yyyy", EncodeDate(5, 1, 1), kUs).ToUtf8(), "0005");

  TFormatSettings separators = kUs;
  separators.DateSeparator = u'-';
  separators.TimeSeparator = u'.';
  // '/' and ':' in a picture are replaced by the separators from the settings.
  EXPECT_EQ(FormatDateTime(u"yyyy/mm/dd hh:nn", value, separators).ToUtf8(), "2021-03-04 13.05");
}

TEST(FormatDateTimePictures, InvalidValuesAndSelfReferringSettings) {
  EXPECT_THROW(FormatDateTime(u"c", std::nan(""), kUs), EConvertError);
  EXPECT_THROW(DateToStr(1e10, kUs), EConvertError);
  TFormatSettings loop = kUs;
  loop.ShortDateFormat = u"c";
  loop.LongTimeFormat = u"tt";
  // These settings refer to themselves through "c" and "tt", and formatting must still finish
  // without throwing.
  EXPECT_NO_THROW(DateTimeToStr(At(2021, 3, 4, 1), loop));
}

TEST(DateTimeText, RegionalRoutines) {
  const TDateTime value = At(2021, 3, 4, 13, 5, 9);
  EXPECT_EQ(DateToStr(value, kUs).ToUtf8(), "3/4/2021");
  EXPECT_EQ(TimeToStr(value, kUs).ToUtf8(), "1:05:09 PM");
  EXPECT_EQ(DateTimeToStr(value, kUs).ToUtf8(), "3/4/2021 1:05:09 PM");
  EXPECT_EQ(DateTimeToStr(std::trunc(value), kUs).ToUtf8(), "3/4/2021");
  EXPECT_EQ(DateToStr(value, German()).ToUtf8(), "4.3.2021");
  EXPECT_EQ(DateTimeToStr(value, German()).ToUtf8(), "4.3.2021 13:05:09");
}

struct ParseCase {
  std::u16string_view Text;
  std::optional<TDateTime> Value;
};

// The result is checked only on success, within 1e-9, because parsed values sum a date and a time
// fraction.
void ExpectParses(bool (*parse)(std::u16string_view, TDateTime&, const TFormatSettings&),
                  const TFormatSettings& settings, std::initializer_list<ParseCase> cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(WideString(c.Text).ToUtf8());
    TDateTime value = -99;
    ASSERT_EQ(parse(c.Text, value, settings), c.Value.has_value());
    if (c.Value) {
      EXPECT_NEAR(value, *c.Value, 1e-9);
    }
  }
}

TEST(DateTimeParsing, DatesFollowTheShortDateOrder) {
  int thisYear, month, day;
  DecodeDate(Now(), thisYear, month, day);
  // Derived from the running year, so the expectation holds in any year.
  const int twoDigit = ExpandTwoDigitYear(21, thisYear, kUs.TwoDigitYearCenturyWindow);
  // Blanks around the parts are allowed, and a four-digit 0021 stays year 21 instead of going
  // through the window. A missing year takes the current one. A wrong separator, trailing text, a
  // time or a single number is rejected.
  ExpectParses(TryStrToDate, kUs,
               {
                   {u"3/4/2021", EncodeDate(2021, 3, 4)},
                   {u" 3 / 4 / 2021 ", EncodeDate(2021, 3, 4)},
                   {u"3/4/21", EncodeDate(twoDigit, 3, 4)},
                   {u"3/4/0021", EncodeDate(21, 3, 4)},
                   {u"3/4", EncodeDate(thisYear, 3, 4)},
                   {u"2/29/2021", std::nullopt},
                   {u"13/1/2021", std::nullopt},
                   {u"3-4-2021", std::nullopt},
                   {u"3/4/2021x", std::nullopt},
                   {u"3/4/2021 10:00", std::nullopt},
                   {u"3", std::nullopt},
                   {u"", std::nullopt},
               });
  // The order follows ShortDateFormat, day first here. A trailing separator with no year is
  // accepted, and slashes are rejected.
  ExpectParses(TryStrToDate, German(),
               {
                   {u"4.3.2021", EncodeDate(2021, 3, 4)},
                   {u"4.3.", EncodeDate(thisYear, 3, 4)},
                   {u"3/4/2021", std::nullopt},
               });
  TFormatSettings iso = kUs;
  iso.DateSeparator = u'-';
  iso.ShortDateFormat = u"yyyy/MM/dd";
  // Year-first order: when only two parts are given, they are taken as month and day.
  ExpectParses(TryStrToDate, iso,
               {
                   {u"2021-03-04", EncodeDate(2021, 3, 4)},
                   {u"03-04", EncodeDate(thisYear, 3, 4)},
               });
}

TEST(DateTimeParsing, TimesWithSecondsFractionsAndAmPm) {
  // AM/PM may follow the time, with or without a space, or come before it. 12 AM is 0 and 12 PM is
  // noon. A fraction of up to three digits is accepted. 13 PM, 0 AM, a bare hour and a dangling
  // separator are rejected.
  ExpectParses(TryStrToTime, kUs,
               {
                   {u"13:05", EncodeTime(13, 5, 0, 0)},
                   {u"1:05:09 PM", EncodeTime(13, 5, 9, 0)},
                   {u"1:05pm", EncodeTime(13, 5, 0, 0)},
                   {u"1:05 pmx", std::nullopt},
                   {u"12:00 AM", 0},
                   {u"12:00 pm", 0.5},
                   {u"1 p", EncodeTime(13, 0, 0, 0)},
                   {u"PM 1:05", EncodeTime(13, 5, 0, 0)},
                   {u"13:05:09.5", EncodeTime(13, 5, 9, 500)},
                   {u"13:05:09.1234", std::nullopt},
                   {u"25:00", std::nullopt},
                   {u"12:60", std::nullopt},
                   {u"13:00 PM", std::nullopt},
                   {u"0 AM", std::nullopt},
                   {u"10", std::nullopt},
                   {u"10:", std::nullopt},
                   {u"ab", std::nullopt},
               });
  TFormatSettings local = kUs;
  local.TimeAMString = u"vorm.";
  local.TimePMString = u"nachm.";
  // The AM and PM words come from the settings.
  ExpectParses(TryStrToTime, local, {{u"1:05 nachm.", EncodeTime(13, 5, 0, 0)}});
}

TEST(DateTimeParsing, DateAndTimeTogether) {
  ExpectParses(TryStrToDateTime, kUs,
               {
                   {u"3/4/2021 1:05:09 PM", At(2021, 3, 4, 13, 5, 9)},
                   {u"3/4/2021", EncodeDate(2021, 3, 4)},
                   {u"13:05", EncodeTime(13, 5, 0, 0)},
                   {u"12/29/1899 6:00", -1.25},  // before day 0 the time still counts forward
                   {u"3/4/2021 x", std::nullopt},
                   {u"3/4/2021 13", std::nullopt},
               });
}

TEST(DateTimeParsing, RaisingVersionsQuoteTheText) {
  const struct {
    TDateTime (*Parse)(std::u16string_view, const TFormatSettings&);
    std::string_view Message;
  } cases[] = {
      {StrToDate, "'31/31' is not a valid date"},
      {StrToTime, "'31/31' is not a valid time"},
      {StrToDateTime, "'31/31' is not a valid date and time"},
  };
  // Each raising parser quotes the input in its message and names what it expected.
  for (const auto& c : cases) {
    try {
      c.Parse(u"31/31", kUs);
      ADD_FAILURE() << "no exception for " << c.Message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message().ToUtf8(), c.Message);
    }
  }
  EXPECT_EQ(StrToDate(u"3/4/2021", kUs), EncodeDate(2021, 3, 4));
}

}  // namespace
}  // namespace qob
