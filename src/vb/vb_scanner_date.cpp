// Date literals `#...#`: the text between the hashes is read as up to twelve
// items (numbers, separators, AM/PM, the closing hash), then interpreted as
// a date with an optional time or a time followed by a date.
#include <array>

#include "compiler/lexical.h"
#include "rtl/datetime.h"
#include "vb/vb_errors.h"
#include "vb/vb_scanner.h"

namespace qob {
namespace {

enum class TItemKind : uint8_t { End, DateSep, TimeSep, Number, AM, PM };

struct TItem {
  TItemKind Kind;
  int32_t Value = 0;
};

constexpr size_t kMaxItems = 12;

// Walks the items; asking past the last one answers an item that matches nothing.
class TItemCursor {
 public:
  TItemCursor(const std::array<TItem, kMaxItems>& AItems, size_t ACount)
      : FItems(AItems), FCount(ACount) {}

  bool Is(TItemKind AKind, size_t AAhead = 0) const noexcept {
    return FPos + AAhead < FCount && FItems[FPos + AAhead].Kind == AKind;
  }
  void Skip() noexcept { ++FPos; }
  // The number at the cursor; false when something else stands there.
  bool TakeNumber(int32_t& AValue) noexcept {
    if (!Is(TItemKind::Number)) return false;
    AValue = FItems[FPos++].Value;
    return true;
  }

 private:
  const std::array<TItem, kMaxItems>& FItems;
  size_t FCount;
  size_t FPos = 0;
};

struct TParts {
  int32_t Year = 0, Month = 0, Day = 0;
  int32_t Hour = 0, Minute = 0, Second = 0;
  bool HasDate = false;
};

bool ReadDate(TItemCursor& ACursor, int32_t AFirst, TParts& AParts) {
  if (ACursor.Is(TItemKind::DateSep)) ACursor.Skip();
  int32_t second = 0;
  if (!ACursor.TakeNumber(second)) return false;
  const bool third = ACursor.Is(TItemKind::DateSep) ||
                     (ACursor.Is(TItemKind::Number) && !ACursor.Is(TItemKind::TimeSep, 1));
  if (third) {
    if (ACursor.Is(TItemKind::DateSep)) ACursor.Skip();
    int32_t day = 0;
    if (!ACursor.TakeNumber(day)) return false;
    AParts.Year = AFirst;
    AParts.Month = second;
    AParts.Day = day;
  } else {
    int currentYear = 0, month = 0, day = 0;
    DecodeDate(Date(), currentYear, month, day);
    AParts.Year = currentYear;
    AParts.Month = AFirst;
    AParts.Day = second;
  }
  AParts.HasDate = true;
  return true;
}

bool ReadTime(TItemCursor& ACursor, int32_t AHour, TParts& AParts) {
  if (!ACursor.Is(TItemKind::TimeSep)) return false;
  ACursor.Skip();
  if (!ACursor.TakeNumber(AParts.Minute)) return false;
  if (ACursor.Is(TItemKind::TimeSep)) {
    ACursor.Skip();
    if (!ACursor.TakeNumber(AParts.Second)) return false;
  }
  AParts.Hour = AHour;
  if (ACursor.Is(TItemKind::PM)) {
    ACursor.Skip();
    if (AParts.Hour < 12) AParts.Hour += 12;
  } else if (ACursor.Is(TItemKind::AM)) {
    ACursor.Skip();
    if (AParts.Hour == 12) AParts.Hour = 0;  // 12 AM is midnight
  }
  return true;
}

bool Interpret(TItemCursor& ACursor, TDateTime& AValue) {
  TParts parts;
  int32_t first = 0;
  if (!ACursor.TakeNumber(first)) return false;
  if (ACursor.Is(TItemKind::TimeSep)) {
    if (!ReadTime(ACursor, first, parts)) return false;
    int32_t next = 0;
    if (ACursor.TakeNumber(next) && !ReadDate(ACursor, next, parts)) return false;
  } else {
    if (!ReadDate(ACursor, first, parts)) return false;
    int32_t next = 0;
    if (ACursor.TakeNumber(next) && !ReadTime(ACursor, next, parts)) return false;
  }
  if (!ACursor.Is(TItemKind::End) || !parts.HasDate) return false;
  if (parts.Year >= 0 && parts.Year <= 29)
    parts.Year += 2000;
  else if (parts.Year >= 30 && parts.Year <= 99)
    parts.Year += 1900;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(parts.Year, parts.Month, parts.Day, date) ||
      !TryEncodeTime(parts.Hour, parts.Minute, parts.Second, 0, time))
    return false;
  // Before 30 December 1899 the day counts down while the time still
  // counts up: the time part is the fraction's absolute value.
  AValue = date < 0 ? date - time : date + time;
  return true;
}

}  // namespace

void TVBScanner::ScanDate() {
  ++FCur;  // '#'
  std::array<TItem, kMaxItems> items;
  size_t count = 0;
  while (count < kMaxItems) {
    SkipBlanks();
    const char16_t c = Peek();
    TItem& item = items[count++];
    if (c == u'#') {
      ++FCur;
      item.Kind = TItemKind::End;
      break;
    }
    if (c == u',' || c == u'-' || c == u'/') {
      ++FCur;
      item.Kind = TItemKind::DateSep;
    } else if (c == u'.' || c == u':') {
      ++FCur;
      item.Kind = TItemKind::TimeSep;
    } else if (QOBIsDigit(c)) {
      const size_t start = FCur;
      while (QOBIsDigit(Peek())) ++FCur;
      if (!QOBDecimalToInt32(Text(start), item.Value)) Fail(kVbMsgBadDate, CurrentPos() - 1);
      item.Kind = TItemKind::Number;
    } else if ((c == u'A' || c == u'a' || c == u'P' || c == u'p') &&
               (Peek(1) == u'M' || Peek(1) == u'm')) {
      FCur += 2;
      item.Kind = c == u'A' || c == u'a' ? TItemKind::AM : TItemKind::PM;
    } else {
      // Also the end of the line or of the text: the literal is unterminated.
      Fail(kVbMsgBadDate, AtEnd() || QOBIsLineEnd(c) ? CurrentPos() - 1 : CurrentPos());
    }
  }
  TItemCursor cursor(items, count);
  if (!Interpret(cursor, FDData)) Fail(kVbMsgBadDate, CurrentPos() - 1);
  FToken = TQOBVbToken::ptCDate;
}

}  // namespace qob
