/*
 * Expands a printf-like format string into a WideString. Format builds one Formatter per call, and
 * Run copies the literal text up to each '%', turns "%%" into '%' and hands every other directive
 * to Directive. Directive parses index, alignment, width and precision, lets Convert append the
 * argument's text to FOut, then pads it. Arguments are taken in order through FNextArg unless an
 * index moves it. A bad directive, a missing argument or an argument of the wrong kind ends the
 * call through Fail, which raises via RaiseConvertError and does not return.
 */
#include "rtl/format.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "ole/value_budget.h"
#include "rtl/convert_error.h"
#include "rtl/float_text.h"

namespace qob {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Currency layouts by CurrencyFormat and NegCurrFormat: '$' stands for CurrencyString and
// '1' for the digits.
constexpr std::u16string_view kPositiveCurrency[] = {u"$1", u"1$", u"$ 1", u"1 $"};
// Indexed by NegCurrFormat 0..15; Money uses entry 0 for larger values, and does the same with
// kPositiveCurrency for a CurrencyFormat above 3.
constexpr std::u16string_view kNegativeCurrency[] = {
    u"($1)", u"-$1",  u"$-1",  u"$1-",  u"(1$)", u"-1$",  u"1-$",   u"1$-",
    u"-1 $", u"-$ 1", u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)"};

// Tells whether rounding left any visible non-zero digit, so callers can drop the minus sign of a
// value such as -0.001 shown with two decimals.
bool HasNonZeroDigit(std::u16string_view text) {
  for (const char16_t c : text)
    if (c >= u'1' && c <= u'9') return true;
  return false;
}

// A Currency magnitude (scaled by 10000) with `decimals` decimals, halves rounded away from
// zero, exact at any size.
void AppendCurrencyMagnitude(std::u16string& out, uint64_t scaled, int decimals,
                             char16_t decimalSeparator, char16_t thousandSeparator) {
  // Rounds at the last kept decimal. For scaled 12345 (1.2345) and 2 decimals, unit is 100 and
  // remainder 45, giving 12300 (1.23); 12350 would give 12400 (1.24).
  if (decimals < 4) {
    uint64_t unit = 1;
    for (int i = decimals; i < 4; ++i) unit *= 10;
    const uint64_t remainder = scaled % unit;
    scaled -= remainder;
    if (remainder * 2 >= unit) scaled += unit;  // cannot overflow: scaled <= 2^63
  }
  // The whole part is built backwards from the end; 24 characters hold the at most 20 decimal
  // digits of a uint64_t.
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  uint64_t whole = scaled / 10000;
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  floattext::AppendGroupedDigits(out, p, static_cast<size_t>(end - p), thousandSeparator);
  if (decimals <= 0) return;
  out += decimalSeparator;
  unsigned fraction = static_cast<unsigned>(scaled % 10000);
  // Emits the four stored decimals from the thousandths' unit down; any decimal past the fourth is
  // a zero, since Currency keeps only four.
  for (int i = 0, unit = 1000; i < decimals; ++i, unit /= 10) {
    if (i < 4) {
      out += static_cast<char16_t>(u'0' + fraction / static_cast<unsigned>(unit));
      fraction %= static_cast<unsigned>(unit);
    } else {
      out += u'0';
    }
  }
}

class Formatter {
 public:
  Formatter(std::u16string_view format, std::span<const FormatArg> args,
            const TFormatSettings& settings)
      : FFormat(format), FArgs(args), FSettings(settings) {}

  WideString Run() {
    // FPos is the scan position shared with Count and Directive, which move it past what they
    // parse.
    for (FPos = 0; FPos < FFormat.size();) {
      const size_t percent = FFormat.find(u'%', FPos);
      if (percent == std::u16string_view::npos) {
        FOut.append(FFormat.substr(FPos));
        break;
      }
      FOut.append(FFormat.substr(FPos, percent - FPos));
      FPos = percent + 1;
      // "%%" consumes no argument. A '%' that ends the string goes to Directive, which finds no
      // type letter and fails.
      if (FPos < FFormat.size() && FFormat[FPos] == u'%') {
        FOut += u'%';
        ++FPos;
        continue;
      }
      Directive();
    }
    return WideString(FOut);
  }

 private:
  [[noreturn]] void Fail() const {
    RaiseConvertError(u"Format '%s' invalid or incompatible with argument", FFormat);
  }

  const FormatArg& NextArg() {
    if (FNextArg >= FArgs.size()) Fail();
    return FArgs[FNextArg++];
  }

  // Widths, precisions and indexes above this are refused rather than
  // letting a format string ask for gigabytes of padding.
  static constexpr int64_t kMaxCount = 1 << 16;

  // Digits or '*' (an Integer argument); nullopt when neither is there.
  std::optional<int64_t> Count() {
    // '*' takes the count from the next argument, which must be an Integer within plus or minus
    // kMaxCount; the sign is interpreted by Directive.
    if (FPos < FFormat.size() && FFormat[FPos] == u'*') {
      ++FPos;
      const FormatArg& arg = NextArg();
      if (arg.kind() != FormatArg::Kind::Integer) Fail();
      const int64_t value = arg.AsInteger();
      if (value < -kMaxCount || value > kMaxCount) Fail();
      return value;
    }
    if (FPos >= FFormat.size() || FFormat[FPos] < u'0' || FFormat[FPos] > u'9') return {};
    int64_t value = 0;
    // Each added digit is checked against kMaxCount, so a long run of digits cannot overflow
    // value.
    for (; FPos < FFormat.size() && FFormat[FPos] >= u'0' && FFormat[FPos] <= u'9'; ++FPos) {
      value = value * 10 + (FFormat[FPos] - u'0');
      if (value > kMaxCount) Fail();
    }
    return value;
  }

  // %[index:][-][width][.precision]type
  void Directive() {
    std::optional<int64_t> width = Count();
    // A count followed by ':' is an argument index, not a width: "%1:s" reads argument 1, and
    // later directives go on from argument 2. The index must name an existing argument.
    if (width && FPos < FFormat.size() && FFormat[FPos] == u':') {
      if (*width < 0 || static_cast<uint64_t>(*width) >= FArgs.size()) Fail();
      FNextArg = static_cast<size_t>(*width);
      ++FPos;
      width.reset();
    }
    bool leftAlign = false;
    // '-' is recognised only before a width, i.e. right after '%' or after the index.
    if (!width && FPos < FFormat.size() && FFormat[FPos] == u'-') {
      leftAlign = true;
      ++FPos;
    }
    if (!width) width = Count();
    if (width && *width < 0) {  // a negative '*' width aligns left
      leftAlign = true;
      width = -*width;
    }
    std::optional<int64_t> precision;
    // A '.' with no digits means precision 0; a negative '*' precision counts as no precision at
    // all.
    if (FPos < FFormat.size() && FFormat[FPos] == u'.') {
      ++FPos;
      precision = Count();
      if (!precision) precision = 0;
      if (*precision < 0) precision.reset();
    }
    if (FPos >= FFormat.size()) Fail();
    const char16_t type = FFormat[FPos++];

    // Padding is measured on what Convert wrote for this directive alone: "%5d" with 42 writes two
    // characters, so three blanks go in front of them, or after them with "%-5d".
    const size_t start = FOut.size();
    Convert(type, NextArg(), precision);
    const size_t written = FOut.size() - start;
    if (width && static_cast<uint64_t>(*width) > written) {
      const size_t padding = static_cast<size_t>(*width) - written;
      // Directives add up: a long format may not build past what the script may hold.
      CheckAffordable((FOut.size() + padding) * sizeof(char16_t));
      if (leftAlign)
        FOut.append(padding, u' ');
      else
        FOut.insert(start, padding, u' ');
    }
  }

  void Convert(char16_t type, const FormatArg& arg, std::optional<int64_t> precision) {
    using Kind = FormatArg::Kind;
    // OR-ing 0x20 folds ASCII capitals to lower case, so "%D" and "%d" are the same directive.
    switch (type | 0x20) {  // directive letters in either case
      case u'd': {
        if (arg.kind() != Kind::Integer) Fail();
        const int64_t v = arg.AsInteger();
        if (v < 0) FOut += u'-';
        // Subtracting from 0 as uint64_t gives the magnitude even of the most negative int64_t,
        // whose signed negation would overflow; the precision is the minimum digit count.
        AppendUnsigned(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), 10,
                       precision.value_or(0));
        break;
      }
      case u'u':
      case u'x':
        if (arg.kind() != Kind::Integer) Fail();
        AppendUnsigned(AsUnsigned(arg.AsInteger()), (type | 0x20) == u'x' ? 16 : 10,
                       precision.value_or(0));
        break;
      case u'e':
        // With no precision, %e and %g use 15 digits, %f and %n 2 decimals, and %m
        // CurrencyDecimals.
        floattext::AppendScientific(FOut, FloatValue(arg), Digits(precision, 15), 3,
                                    FSettings.DecimalSeparator);
        break;
      case u'f':
        Fixed(arg, Digits(precision, 2), 0);
        break;
      case u'n':
        Fixed(arg, Digits(precision, 2), FSettings.ThousandSeparator);
        break;
      case u'g':
        floattext::AppendGeneral(FOut, FloatValue(arg), Digits(precision, 15), 0,
                                 FSettings.DecimalSeparator);
        break;
      case u'm':
        Money(arg, Digits(precision, FSettings.CurrencyDecimals));
        break;
      case u'p': {
        if (arg.kind() != Kind::Pointer) Fail();
        // Prints every nibble of a pointer-sized value, most significant first, so a 64-bit build
        // always writes 16 hex digits.
        const auto bits = static_cast<uint64_t>(arg.AsInteger());
        for (int shift = static_cast<int>(sizeof(void*)) * 8 - 4; shift >= 0; shift -= 4)
          FOut += static_cast<char16_t>(kHexDigits[(bits >> shift) & 15]);
        break;
      }
      case u's': {
        if (arg.kind() != Kind::String) Fail();
        std::u16string_view text = arg.AsString().view();
        // "%.3s" of "abcdef" keeps "abc"; a precision at or above the length keeps the whole
        // string.
        if (precision && static_cast<uint64_t>(*precision) < text.size()) {
          auto keep = static_cast<size_t>(*precision);
          // Never cut a surrogate pair in half.
          if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
          text = text.substr(0, keep);
        }
        FOut.append(text);
        break;
      }
      default:
        Fail();
    }
  }

  // Integers print as unsigned at their own width: 32-bit values as 32-bit patterns.
  static uint64_t AsUnsigned(int64_t v) {
    // -1 yields 4294967295 for %u and FFFFFFFF for %x; values below the int32_t range keep their
    // 64-bit two's complement pattern.
    if (v < 0 && v >= std::numeric_limits<int32_t>::min())
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    return static_cast<uint64_t>(v);
  }

  static int Digits(std::optional<int64_t> precision, int byDefault) {
    if (!precision) return byDefault;
    return static_cast<int>(*precision);
  }

  // A Float is used as it is and a Currency is divided by 10000; any other kind fails.
  double FloatValue(const FormatArg& arg) const {
    if (arg.kind() == FormatArg::Kind::Float) return arg.AsFloat();
    if (arg.kind() == FormatArg::Kind::Currency)
      return static_cast<double>(arg.AsInteger()) / 10000;
    Fail();
  }

  void AppendUnsigned(uint64_t value, unsigned base, int64_t minDigits) {
    char16_t buffer[64];
    char16_t* end = buffer + 64;
    char16_t* p = end;
    do {
      *--p = static_cast<char16_t>(kHexDigits[value % base]);
      value /= base;
    } while (value);
    // Zero-pads to minDigits, so value 7 with precision 3 becomes "007". The 64-element buffer
    // fits any uint64_t in base 10 or 16.
    if (end - p < minDigits) FOut.append(static_cast<size_t>(minDigits - (end - p)), u'0');
    FOut.append(p, end);
  }

  // The magnitude with `decimals` decimals; whether the value is negative.
  bool Magnitude(const FormatArg& arg, int decimals, char16_t thousandSeparator,
                 std::u16string& digits) const {
    // Currency is formatted from its scaled integer to stay exact; floats go through floattext as
    // their absolute value.
    if (arg.kind() == FormatArg::Kind::Currency) {
      const int64_t v = arg.AsInteger();
      AppendCurrencyMagnitude(digits,
                              v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v),
                              decimals, FSettings.DecimalSeparator, thousandSeparator);
      return v < 0;
    }
    const double v = FloatValue(arg);
    // A value that AppendNonFinite writes is reported as not negative, so no sign is added to it.
    if (floattext::AppendNonFinite(digits, v)) return false;
    floattext::AppendFixedMagnitude(digits, std::fabs(v), decimals, FSettings.DecimalSeparator,
                                    thousandSeparator);
    return v < 0;
  }

  void Fixed(const FormatArg& arg, int decimals, char16_t thousandSeparator) {
    std::u16string digits;
    const bool negative = Magnitude(arg, decimals, thousandSeparator, digits);
    if (negative && HasNonZeroDigit(digits)) FOut += u'-';  // no "-0.00"
    FOut += digits;
  }

  void Money(const FormatArg& arg, int decimals) {
    std::u16string digits;
    bool negative = Magnitude(arg, decimals, FSettings.ThousandSeparator, digits);
    negative = negative && HasNonZeroDigit(digits);
    // Substitutes CurrencyString for '$' and the digits for '1' in the chosen layout:
    // NegCurrFormat 1 with CurrencyString "$" turns -1.5 at 2 decimals into "-$1.50".
    const std::u16string_view layout =
        negative ? kNegativeCurrency[FSettings.NegCurrFormat < 16 ? FSettings.NegCurrFormat : 0]
                 : kPositiveCurrency[FSettings.CurrencyFormat < 4 ? FSettings.CurrencyFormat : 0];
    for (const char16_t c : layout) {
      if (c == u'$')
        FOut += FSettings.CurrencyString.view();
      else if (c == u'1')
        FOut += digits;
      else
        FOut += c;
    }
  }

  // FFormat and FArgs are views and FSettings a reference, so the caller's format, arguments and
  // settings must outlive the Formatter; FOut accumulates the result.
  std::u16string_view FFormat;
  std::span<const FormatArg> FArgs;
  const TFormatSettings& FSettings;
  std::u16string FOut;
  size_t FPos = 0;
  // Index of the next argument to consume; an "index:" prefix sets it directly.
  size_t FNextArg = 0;
};

}  // namespace

// A new Formatter for each call starts with an empty output, scan position 0 and the first
// argument.
WideString Format(std::u16string_view format, std::span<const FormatArg> args,
                  const TFormatSettings& settings) {
  return Formatter(format, args, settings).Run();
}

}  // namespace qob
