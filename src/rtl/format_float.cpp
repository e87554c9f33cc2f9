// FormatFloat: number pictures of up to three ';'-separated sections (positive and zero,
// negative, zero), with digit placeholders '0' and '#', '.', ',', E+/E- and quoted text.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "rtl/float_text.h"
#include "rtl/numconv.h"

namespace qob {

namespace {

bool IsQuote(char16_t c) {
  return c == u'"' || c == u'\'';
}

// Index just past the quoted text that starts at `i`.
size_t SkipQuoted(std::u16string_view s, size_t i) {
  // Looks for the next quote of the same kind; an unterminated quote runs to the end of the
  // string.
  const size_t close = s.find(s[i], i + 1);
  return close == std::u16string_view::npos ? s.size() : close + 1;
}

// Splits at ';' only outside quoted text, so "'a;b'0" stays one section. The result always has at
// least one section, which may be empty.
std::vector<std::u16string_view> SplitSections(std::u16string_view picture) {
  std::vector<std::u16string_view> sections;
  size_t start = 0;
  for (size_t i = 0; i < picture.size();) {
    if (IsQuote(picture[i])) {
      i = SkipQuoted(picture, i);
    } else if (picture[i] == u';') {
      sections.push_back(picture.substr(start, i - start));
      start = ++i;
    } else {
      ++i;
    }
  }
  sections.push_back(picture.substr(start));
  return sections;
}

bool IsExponentAt(std::u16string_view s, size_t i) {
  return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() &&
         (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// What one section asks for.
struct Picture {
  // Filled in one pass. For "#,##0.00#", IntegerPlaceholders is 4, MinIntegerDigits 1 (from the
  // first '0' to the point), MinFractionDigits 2, MaxFractionDigits 3, and Thousands is set.
  int IntegerPlaceholders = 0;
  int MinIntegerDigits = 0;
  int MinFractionDigits = 0;
  int MaxFractionDigits = 0;
  bool Thousands = false;
  bool Scientific = false;

  explicit Picture(std::u16string_view section) {
    bool afterPoint = false;
    int firstZero = -1;
    for (size_t i = 0; i < section.size();) {
      const char16_t c = section[i];
      if (IsQuote(c)) {
        i = SkipQuoted(section, i);
        continue;
      }
      // Scanning stops at the first E+ or E-, so nothing after the exponent is counted.
      if (IsExponentAt(section, i)) {
        Scientific = true;
        break;
      }
      if (c == u'0' || c == u'#') {
        if (afterPoint) {
          ++MaxFractionDigits;
          if (c == u'0') MinFractionDigits = MaxFractionDigits;
        } else {
          if (c == u'0' && firstZero < 0) firstZero = IntegerPlaceholders;
          ++IntegerPlaceholders;
        }
      } else if (c == u'.') {
        afterPoint = true;
      } else if (c == u',' && !afterPoint) {
        // A ',' anywhere before the point turns grouping on; a ',' after the point does not.
        Thousands = true;
      }
      ++i;
    }
    // Every integer placeholder from the first '0' on must show a digit.
    MinIntegerDigits = firstZero < 0 ? 0 : IntegerPlaceholders - firstZero;
  }
};

// The digits to show: integer part (leading zeros only as padding), fraction, exponent.
struct Rendered {
  // Integer has no leading zeros except padding up to MinIntegerDigits; Fraction has its trailing
  // zeros trimmed down to MinFractionDigits.
  std::string Integer;
  std::string Fraction;
  int Exponent = 0;

  bool AllZero() const {
    return Integer.find_first_not_of('0') == std::string::npos &&
           Fraction.find_first_not_of('0') == std::string::npos;
  }
};

Rendered Render(const Picture& picture, double absValue) {
  Rendered r;
  if (picture.Scientific) {
    // A scientific picture keeps at least one integer digit and rounds to the integer and fraction
    // placeholders together as significant digits. With two integer placeholders, the exponent is
    // one less than the one RoundSignificant reports, as two digits stand before the point.
    const int integerDigits = std::max(picture.IntegerPlaceholders, 1);
    const int significant = integerDigits + picture.MaxFractionDigits;
    const floattext::Digits d = floattext::RoundSignificant(absValue, significant);
    r.Integer.assign(d.Text, d.Text + std::min(integerDigits, d.Count));
    r.Fraction.assign(d.Text + std::min(integerDigits, d.Count), d.Text + d.Count);
    // More placeholders than a double has digits: the mantissa goes on with zeros, so that
    // the exponent still matches.
    if (static_cast<int>(r.Integer.size()) < integerDigits)
      r.Integer.append(static_cast<size_t>(integerDigits) - r.Integer.size(), '0');
    r.Exponent = absValue == 0 || d.IsZero() ? 0 : d.Exponent - (integerDigits - 1);
  } else {
    std::u16string fixed;
    // Written with '.' and no grouping so that the text splits at the point; SectionWriter adds
    // the grouping later.
    floattext::AppendFixedMagnitude(fixed, absValue, picture.MaxFractionDigits, u'.', 0);
    const size_t point = fixed.find(u'.');
    r.Integer.assign(fixed.begin(),
                     point == std::u16string::npos ? fixed.end() : fixed.begin() + point);
    if (point != std::u16string::npos) r.Fraction.assign(fixed.begin() + point + 1, fixed.end());
    const size_t firstNonZero = r.Integer.find_first_not_of('0');
    // Leading zeros are dropped entirely, so 0.5 leaves an empty integer part: "#.##" then shows
    // ".5", while "0.##" pads it back to "0.5".
    r.Integer.erase(0, firstNonZero == std::string::npos ? r.Integer.size() : firstNonZero);
  }
  if (static_cast<int>(r.Integer.size()) < picture.MinIntegerDigits)
    r.Integer.insert(0, static_cast<size_t>(picture.MinIntegerDigits) - r.Integer.size(), '0');
  // For 1.5 with "0.0##", the three decimals "500" shrink to "5".
  while (static_cast<int>(r.Fraction.size()) > picture.MinFractionDigits &&
         r.Fraction.back() == '0')
    r.Fraction.pop_back();
  return r;
}

class SectionWriter {
 public:
  SectionWriter(const Picture& picture, const Rendered& rendered, const TFormatSettings& settings,
                std::u16string& out)
      : FPicture(picture), FRendered(rendered), FSettings(settings), FOut(out) {}

  // Walks the section again, writing digits from FRendered in place of placeholders and copying
  // each other character except ',' literally. Quoted text is written without its quotes.
  void Write(std::u16string_view section) {
    bool afterPoint = false;
    // The picture's digits end at the exponent: placeholders and separators after it have
    // nothing left to show and write nothing (they are not counted in Picture either).
    bool afterExponent = false;
    int integerIndex = 0;
    int fractionIndex = 0;
    for (size_t i = 0; i < section.size();) {
      const char16_t c = section[i];
      if (IsQuote(c)) {
        const size_t close = section.find(c, i + 1);
        const size_t textEnd = close == std::u16string_view::npos ? section.size() : close;
        FOut.append(section.substr(i + 1, textEnd - i - 1));
        i = textEnd + 1;
        continue;
      }
      if (FPicture.Scientific && !afterExponent && IsExponentAt(section, i)) {
        i = WriteExponent(section, i);
        afterExponent = true;
        continue;
      }
      if (afterExponent && (c == u'0' || c == u'#' || c == u'.' || c == u',')) {
        ++i;
        continue;
      }
      if (c == u'0' || c == u'#') {
        if (afterPoint) {
          if (fractionIndex < static_cast<int>(FRendered.Fraction.size()))
            FOut += static_cast<char16_t>(FRendered.Fraction[static_cast<size_t>(fractionIndex)]);
          ++fractionIndex;
        } else {
          WriteIntegerPlaceholder(integerIndex++);
        }
      } else if (c == u'.' && !afterPoint) {
        // Only the first '.' is the decimal point; a later one is copied as text. With no integer
        // placeholders, the whole integer part is written here, and the separator appears only if
        // fraction digits follow.
        afterPoint = true;
        if (FPicture.IntegerPlaceholders == 0) WriteIntegerDigits(0, FRendered.Integer.size());
        if (!FRendered.Fraction.empty()) FOut += FSettings.DecimalSeparator;
      } else if (c != u',') {
        FOut += c;
      }
      ++i;
    }
  }

 private:
  // Placeholder `index` of the integer part; the first one also takes the digits that
  // have no placeholder of their own.
  void WriteIntegerPlaceholder(int index) {
    // For Integer "12345" and "#,##0", excess is 1: placeholder 0 writes '1' and then '2', and
    // placeholders 1 to 3 write "345". For Integer "5", excess is -3, and only placeholder 3
    // writes a digit.
    const auto length = static_cast<int>(FRendered.Integer.size());
    const int excess = length - FPicture.IntegerPlaceholders;
    if (index == 0 && excess > 0) WriteIntegerDigits(0, static_cast<size_t>(excess));
    const int digit = excess + index;
    if (digit >= 0) WriteIntegerDigits(static_cast<size_t>(digit), static_cast<size_t>(digit) + 1);
  }

  void WriteIntegerDigits(size_t from, size_t to) {
    const size_t length = FRendered.Integer.size();
    for (size_t k = from; k < to; ++k) {
      FOut += static_cast<char16_t>(FRendered.Integer[k]);
      // A separator follows a digit when a non-zero multiple of three digits remains after it,
      // giving "12,345".
      const size_t remaining = length - 1 - k;
      if (FPicture.Thousands && remaining > 0 && remaining % 3 == 0)
        FOut += FSettings.ThousandSeparator;
    }
  }

  // Keeps the E's case. "E+" always shows a sign and "E-" shows one only for a negative exponent.
  // The '0's after the sign set the minimum digit count, so "E+00" with exponent 3 writes "E+03".
  size_t WriteExponent(std::u16string_view section, size_t i) {
    FOut += section[i];
    const bool alwaysSign = section[i + 1] == u'+';
    i += 2;
    int minDigits = 0;
    while (i < section.size() && section[i] == u'0') {
      ++minDigits;
      ++i;
    }
    if (FRendered.Exponent < 0)
      FOut += u'-';
    else if (alwaysSign)
      FOut += u'+';
    char digits[8];
    const auto result = std::to_chars(digits, digits + sizeof digits, std::abs(FRendered.Exponent));
    for (auto n = static_cast<int>(result.ptr - digits); n < minDigits; ++n) FOut += u'0';
    FOut.append(digits, result.ptr);
    return i;
  }

  const Picture& FPicture;
  const Rendered& FRendered;
  const TFormatSettings& FSettings;
  std::u16string& FOut;
};

}  // namespace

WideString FormatFloat(std::u16string_view picture, double value, const TFormatSettings& settings) {
  std::u16string out;
  // Non-finite values bypass the picture entirely.
  if (floattext::AppendNonFinite(out, value)) return WideString(out);
  const std::vector<std::u16string_view> sections = SplitSections(picture);
  std::u16string_view section = sections[0];
  bool writeSign = value < 0;
  // The negative section is used only when present and non-empty; zero takes the third section on
  // the same terms. "0.00;(0.00)" formats -1.5 as "(1.50)".
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    writeSign = false;  // the negative section shows the sign its own way
  } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
  }
  // An empty chosen section, as with an empty picture, falls back to FloatToStr.
  if (section.empty()) return FloatToStr(value, settings);

  const Picture parsed(section);
  const Rendered rendered = Render(parsed, std::fabs(value));
  // The minus is dropped when rounding leaves only zeros, so -0.001 with "0.00" gives "0.00".
  if (writeSign && !rendered.AllZero()) out += u'-';
  SectionWriter(parsed, rendered, settings, out).Write(section);
  return WideString(out);
}

}  // namespace qob
