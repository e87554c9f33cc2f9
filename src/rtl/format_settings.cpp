/*
 * Builds TFormatSettings for a locale from ICU data. Invariant puts English month and day names
 * into default settings. ForLocale starts from those and overwrites separators, currency layout,
 * date and time pictures and names with what ICU supplies, keeping the invariant value wherever an
 * ICU step fails or returns nothing. Date and time pictures come from ICU skeleton patterns
 * translated by PatternTranslator, after FirstSeparator has picked the separators the translation
 * maps. FormatSettings builds the process-wide settings once from the environment's locale.
 */
#include "rtl/format_settings.h"

#include <unicode/calendar.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qob {

namespace {

constexpr const char16_t* kShortMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                              u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
constexpr const char16_t* kLongMonths[12] = {u"January",   u"February", u"March",    u"April",
                                             u"May",       u"June",     u"July",     u"August",
                                             u"September", u"October",  u"November", u"December"};
constexpr const char16_t* kShortDays[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const char16_t* kLongDays[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                          u"Thursday", u"Friday", u"Saturday"};

WideString ToWide(const icu::UnicodeString& s) {
  // Copies by length, so the ICU buffer need not be terminated.
  return WideString(std::u16string_view(s.getBuffer(), static_cast<size_t>(s.length())));
}

// ICU sometimes separates fields with no-break spaces; pictures and parsing want plain blanks.
char16_t PlainChar(char16_t c) {
  // The characters are the no-break space (U+00A0), the narrow no-break space (U+202F) and the
  // thin space (U+2009).
  return (c == 0x00A0 || c == 0x202F || c == 0x2009) ? u' ' : c;
}

bool IsPatternLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Translates an ICU date/time pattern into this runtime's picture language. Fields map to
// their picture letters; the first separator between date (or time) fields becomes the
// picture's '/' (or ':') so that changing DateSeparator/TimeSeparator takes effect.
class PatternTranslator {
 public:
  explicit PatternTranslator(char16_t dateSeparator, char16_t timeSeparator)
      : FDateSeparator(dateSeparator), FTimeSeparator(timeSeparator) {}

  std::u16string Translate(const icu::UnicodeString& pattern) const {
    std::u16string out;
    std::u16string literal;
    // Emits the collected literal text between '"' marks, or between apostrophes when the text
    // itself contains a '"'.
    auto flushLiteral = [&] {
      if (literal.empty()) return;
      const char16_t quote = literal.find(u'"') == std::u16string::npos ? u'"' : u'\'';
      out += quote;
      out += literal;
      out += quote;
      literal.clear();
    };
    const int32_t n = pattern.length();
    for (int32_t i = 0; i < n;) {
      const char16_t c = pattern.charAt(i);
      // Follows ICU quoting: text between apostrophes is literal, and "''" is one apostrophe both
      // inside and outside quotes. An unterminated quote takes the rest of the pattern.
      if (c == u'\'') {
        // Quoted text; '' is a literal apostrophe.
        int32_t j = i + 1;
        if (j < n && pattern.charAt(j) == u'\'') {
          literal += u'\'';
          i = j + 1;
          continue;
        }
        while (j < n) {
          const char16_t q = pattern.charAt(j);
          if (q == u'\'') {
            if (j + 1 < n && pattern.charAt(j + 1) == u'\'') {
              literal += u'\'';
              j += 2;
              continue;
            }
            break;
          }
          literal += PlainChar(q);
          ++j;
        }
        i = j + 1;
        continue;
      }
      if (IsPatternLetter(c)) {
        // A run of one letter is a single field, and its length selects the form, e.g. "MMM" for
        // an abbreviated month.
        int32_t count = 1;
        while (i + count < n && pattern.charAt(i + count) == c) ++count;
        flushLiteral();
        out += Field(c, count);
        i += count;
        continue;
      }
      flushLiteral();
      const char16_t plain = PlainChar(c);
      // Every character equal to a configured separator becomes the picture's separator, so
      // "dd.MM.y" with DateSeparator '.' becomes "dd/MM/yyyy". A translator given 0 for a
      // separator keeps those characters as they are.
      if (plain == FDateSeparator)
        out += u'/';
      else if (plain == FTimeSeparator)
        out += u':';
      else if (plain == u'/' || plain == u':' || plain == u'"')
        literal += plain;  // would otherwise read as a separator or a quote
      else
        out += plain;
      ++i;
    }
    flushLiteral();
    return out;
  }

 private:
  static std::u16string Field(char16_t letter, int count) {
    switch (letter) {
      // Any year length other than 2 becomes four digits, all four ICU hour letters map to "h" or
      // "hh" alike, minutes are written with 'n', and fractional seconds of any length become
      // "zzz".
      case u'y':
      case u'Y':
      case u'u':
        return count == 2 ? u"yy" : u"yyyy";
      case u'M':
      case u'L':
        return count == 1 ? u"M" : count == 2 ? u"MM" : count == 3 ? u"MMM" : u"MMMM";
      case u'd':
        return count == 1 ? u"d" : u"dd";
      case u'E':
      case u'c':
      case u'e':
        return count <= 3 ? u"ddd" : u"dddd";
      case u'h':
      case u'H':
      case u'k':
      case u'K':
        return count == 1 ? u"h" : u"hh";
      case u'm':
        return count == 1 ? u"n" : u"nn";
      case u's':
        return count == 1 ? u"s" : u"ss";
      case u'S':
        return u"zzz";
      case u'a':
      case u'b':
      case u'B':
        return u"AMPM";
      // An empty result drops the field but keeps the characters around it.
      default:
        return {};  // eras, time zones, quarters: the pictures have no such field
    }
  }

  char16_t FDateSeparator;
  char16_t FTimeSeparator;
};

// The first character between two fields of a pattern: the locale's separator.
char16_t FirstSeparator(const icu::UnicodeString& pattern, char16_t fallback) {
  // Gives '/' for "M/d/y" and ':' for "HH:mm:ss". Blanks, commas and quoted text are skipped, and
  // the fallback is returned when no other character follows a field.
  bool seenField = false;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (IsPatternLetter(c)) {
      seenField = true;
    } else if (seenField && c != u' ' && c != u',' && PlainChar(c) != u' ') {
      return c;
    }
  }
  return fallback;
}

icu::UnicodeString BestPattern(icu::DateTimePatternGenerator& generator, const char16_t* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString pattern = generator.getBestPattern(icu::UnicodeString(skeleton), status);
  // On failure the pattern is empty, and ForLocale then keeps the invariant picture.
  return U_SUCCESS(status) ? pattern : icu::UnicodeString();
}

char16_t SingleChar(const icu::UnicodeString& s, char16_t fallback) {
  // A symbol longer than one code unit cannot be a char16_t separator, so the fallback is kept.
  return s.length() == 1 ? PlainChar(s.charAt(0)) : fallback;
}

// "de_DE.UTF-8@euro" -> "de_DE"; empty for the C and POSIX locales.
std::string LanguageTag(std::string_view name) {
  std::string tag(name.substr(0, name.find_first_of(".@")));
  if (tag == "C" || tag == "POSIX") tag.clear();
  return tag;
}

// ICU answers an unknown locale with the process default or root data; such names keep the
// US conventions instead.
bool HasLocaleData(const icu::Locale& locale) {
  // Only the language part is compared, so any region of a language that ICU lists is accepted.
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i)
    if (std::string_view(available[i].getLanguage()) == locale.getLanguage()) return true;
  return false;
}

void ApplyCurrencyFormat(const icu::Locale& locale, TFormatSettings& fs) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> currency(
      icu::NumberFormat::createCurrencyInstance(locale, status));
  if (U_FAILURE(status) || !currency) return;
  fs.CurrencyDecimals = static_cast<uint8_t>(currency->getMaximumFractionDigits());
  icu::UnicodeString sample;
  // Formats 1.0 and reads the layout off the result: in "1,00 €" the digits come first and a blank
  // follows them, so CurrencyFormat becomes 3 and NegCurrFormat 8.
  currency->format(1.0, sample);
  // Where the symbol stands relative to the digits, and whether a blank separates them.
  int32_t firstDigit = -1;
  int32_t lastDigit = -1;
  for (int32_t i = 0; i < sample.length(); ++i) {
    if (u_isdigit(sample.charAt(i))) {
      if (firstDigit < 0) firstDigit = i;
      lastDigit = i;
    }
  }
  // A sample with no digits leaves the invariant layouts.
  if (firstDigit < 0) return;
  // Any character before the first digit counts as a leading symbol.
  const bool symbolFirst = firstDigit > 0;
  const bool spaced = symbolFirst ? PlainChar(sample.charAt(firstDigit - 1)) == u' '
                                  : lastDigit + 1 < sample.length() &&
                                        PlainChar(sample.charAt(lastDigit + 1)) == u' ';
  // Positive: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; negative with a leading minus:
  // 1 "-$1", 5 "-1$", 9 "-$ 1", 8 "-1 $".
  if (symbolFirst) {
    fs.CurrencyFormat = spaced ? 2 : 0;
    fs.NegCurrFormat = spaced ? 9 : 1;
  } else {
    fs.CurrencyFormat = spaced ? 3 : 1;
    fs.NegCurrFormat = spaced ? 8 : 5;
  }
}

}  // namespace

TFormatSettings TFormatSettings::Invariant() {
  TFormatSettings fs;
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = kShortMonths[i];
    fs.LongMonthNames[i] = kLongMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = kShortDays[i];
    fs.LongDayNames[i] = kLongDays[i];
  }
  return fs;
}

TFormatSettings TFormatSettings::ForLocale(std::string_view localeName) {
  // C and POSIX give an empty tag, and they keep the invariant settings, as do names that ICU
  // cannot parse or has no data for.
  const std::string tag = LanguageTag(localeName);
  if (tag.empty()) return Invariant();
  const icu::Locale locale(tag.c_str());
  if (locale.isBogus()) return Invariant();

  if (!HasLocaleData(locale)) return Invariant();

  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return Invariant();

  // Starting from Invariant means each field that ICU does not supply below keeps its invariant
  // value.
  TFormatSettings fs = Invariant();

  icu::DecimalFormatSymbols numbers(locale, status);
  if (U_SUCCESS(status)) {
    fs.DecimalSeparator =
        SingleChar(numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol), u'.');
    fs.ThousandSeparator =
        SingleChar(numbers.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol), u',');
    fs.CurrencyString = ToWide(numbers.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
  }
  // The list separator avoids clashing with a comma used as the decimal point.
  fs.ListSeparator = fs.DecimalSeparator == u',' ? u';' : u',';
  ApplyCurrencyFormat(locale, fs);

  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_SUCCESS(status) && generator) {
    // The skeletons ask ICU for each locale's own order of fields: numeric date, long date with
    // weekday and month name, hour and minute, and hour, minute and second, with 'j' choosing the
    // locale's preferred hour letter.
    const icu::UnicodeString shortDate = BestPattern(*generator, u"yMd");
    const icu::UnicodeString longDate = BestPattern(*generator, u"yMMMMEEEEd");
    const icu::UnicodeString shortTime = BestPattern(*generator, u"jm");
    const icu::UnicodeString longTime = BestPattern(*generator, u"jms");
    // Separators are read from the short date and the long time before the translators that map
    // them are built.
    fs.DateSeparator = PlainChar(FirstSeparator(shortDate, u'/'));
    fs.TimeSeparator = PlainChar(FirstSeparator(longTime, u':'));
    // Each picture maps only its own separator; the long date spells its separators out.
    const PatternTranslator dateTranslator(fs.DateSeparator, 0);
    const PatternTranslator longDateTranslator(0, 0);
    const PatternTranslator timeTranslator(0, fs.TimeSeparator);
    if (!shortDate.isEmpty()) fs.ShortDateFormat = dateTranslator.Translate(shortDate);
    if (!longDate.isEmpty()) fs.LongDateFormat = longDateTranslator.Translate(longDate);
    if (!shortTime.isEmpty()) fs.ShortTimeFormat = timeTranslator.Translate(shortTime);
    if (!longTime.isEmpty()) fs.LongTimeFormat = timeTranslator.Translate(longTime);
  }

  int32_t count = 0;
  const icu::UnicodeString* names =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  // Each copy stops at the settings' 12 months or 7 days, whatever count ICU reports.
  for (int32_t i = 0; i < count && i < 12; ++i) fs.LongMonthNames[i] = ToWide(names[i]);
  names =
      symbols.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  for (int32_t i = 0; i < count && i < 12; ++i) fs.ShortMonthNames[i] = ToWide(names[i]);
  // ICU's weekday arrays are 1-based with Sunday at 1.
  names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  // Index 0 of ICU's weekday arrays is unused, so i starts at 1 and Sunday lands at index 0 here.
  for (int32_t i = 1; i < count && i <= 7; ++i) fs.LongDayNames[i - 1] = ToWide(names[i]);
  names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT,
                              icu::DateFormatSymbols::ABBREVIATED);
  for (int32_t i = 1; i < count && i <= 7; ++i) fs.ShortDayNames[i - 1] = ToWide(names[i]);
  // ICU numbers the days as the settings do, Sunday being 1.
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
  if (U_SUCCESS(status) && calendar) {
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    if (U_SUCCESS(status)) fs.FirstDayOfWeek = static_cast<int>(first);
  }
  names = symbols.getAmPmStrings(count);
  // Only a complete AM/PM pair replaces the invariant strings.
  if (count >= 2) {
    fs.TimeAMString = ToWide(names[0]);
    fs.TimePMString = ToWide(names[1]);
  }
  return fs;
}

// The settings are built on the first call only; the static's initialisation runs once even when
// first calls race, and the returned reference is mutable, so later changes are seen by every
// caller. The first non-empty variable wins, so LC_ALL overrides LC_TIME and LANG, and with none
// set the invariant settings are used.
TFormatSettings& FormatSettings() {
  // The locale categories in the order the C library would consult them for dates.
  static TFormatSettings settings = [] {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
      const char* value = std::getenv(variable);
      if (value && *value) return TFormatSettings::ForLocale(value);
    }
    return TFormatSettings::Invariant();
  }();
  return settings;
}

}  // namespace qob
