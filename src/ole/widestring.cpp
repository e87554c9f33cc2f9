/*
 * Implements the reference-counted UTF-16 string and the UTF-8/UTF-16 converters. AllocateRep is
 * the only place blocks are created: it charges the calling thread's value budget, falls back to
 * an exact-size block when extra room cannot be had, and fills in the header. Release is the only
 * place blocks are freed, and it refunds the same byte count. Copies and assignments only move the
 * counter. AppendUnshared either reuses spare capacity or makes a larger block, which the caller
 * must install in place of the old one.
 */
#include "ole/widestring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "ole/value_budget.h"
#include "rtl/exceptions.h"

namespace qob {

namespace {

// The longest string: its byte count stays within a 32-bit length.
constexpr size_t kMaxLength = static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2);

// Bytes for a block holding `capacity` code units plus the terminating zero. The header size comes
// from offsetof, so the one-element `chars` array is not counted twice.
size_t BlockBytes(size_t capacity) noexcept {
  return offsetof(WideString::Rep, chars) + (capacity + 1) * sizeof(char16_t);
}

// A block with room for `capacity` code units (at least `length`) holding
// `length` of them, copied from `text` unless nil, and charged to the calling
// thread's budget. Room beyond the length is a wish: when the budget or the
// heap cannot give it, the block is made exactly as long as the text.
WideString::Rep* AllocateRep(const char16_t* text, size_t length, size_t capacity = 0) {
  // An empty string never gets a block, which is why `empty()` can test for a nil `rep_`.
  if (length == 0) return nullptr;
  // kMaxLength is 1073741823 code units, so the byte count and the int32_t length and capacity
  // fields cannot overflow.
  if (length > kMaxLength) RaiseOutOfMemory();
  TValueBudget* budget = tCurrentValueBudget;
  auto take = [budget](size_t ACapacity) -> void* {
    const size_t bytes = BlockBytes(ACapacity);
    if (budget && !budget->TryCharge(bytes)) return nullptr;
    void* memory = std::malloc(bytes);
    // A failed malloc gives the charge back, so the budget only ever holds bytes that are really
    // allocated.
    if (!memory && budget) budget->Refund(bytes);
    return memory;
  };
  // A capacity below the length is raised to the length. With the default of 0, the block is made
  // exactly as long as the text.
  capacity = std::clamp(capacity, length, kMaxLength);
  void* memory = take(capacity);
  // The second try asks only for the text itself. The assignment also updates `capacity`, so the
  // header records the size that was actually charged.
  if (!memory && capacity > length) memory = take(capacity = length);
  if (!memory) RaiseOutOfMemory();
  auto* rep = static_cast<WideString::Rep*>(memory);
  rep->budget = budget;
  // The atomic is constructed in place because malloc'd memory holds no object. Release runs its
  // destructor before free.
  new (&rep->refs) std::atomic<int32_t>(1);
  rep->length = static_cast<int32_t>(length);
  rep->capacity = static_cast<int32_t>(capacity);
  // A nil `text` leaves the characters for the caller to fill, as operator+ and AppendUnshared do.
  if (text) std::memcpy(rep->chars, text, length * sizeof(char16_t));
  rep->chars[length] = 0;
  return rep;
}

}  // namespace

WideString::WideString(const char16_t* text)
    : WideString(text, text ? std::char_traits<char16_t>::length(text) : 0) {}

WideString::WideString(const char16_t* text, size_t length) : rep_(AllocateRep(text, length)) {}

WideString::WideString(std::u16string_view text) : rep_(AllocateRep(text.data(), text.size())) {}

// AddRef runs before Release, so assigning a string to itself never drops the count to zero and
// frees the block it is about to keep.
WideString& WideString::operator=(const WideString& other) noexcept {
  AddRef(other.rep_);
  Release(rep_);
  rep_ = other.rep_;
  return *this;
}

WideString& WideString::operator=(WideString&& other) noexcept {
  if (this != &other) {
    Release(rep_);
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

void WideString::Release(Rep* rep) noexcept {
  // acq_rel ordering makes writes from other holders visible to the thread that frees the block.
  if (rep && rep->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // The refund is worked out from `capacity` in the same way as the charge in AllocateRep. Only
    // `length` may change after a block is allocated.
    if (rep->budget) rep->budget->Refund(BlockBytes(static_cast<size_t>(rep->capacity)));
    rep->refs.~atomic();
    std::free(rep);
  }
}

WideString WideString::FromUtf8(std::string_view utf8) {
  return WideString(Utf8ToUtf16(utf8));
}

std::string WideString::ToUtf8() const {
  return Utf16ToUtf8(view());
}

WideString operator+(std::u16string_view a, std::u16string_view b) {
  // With one operand empty, the other is copied into a block of its own.
  if (a.empty()) return WideString(b);
  if (b.empty()) return WideString(a);
  WideString::Rep* rep = AllocateRep(nullptr, a.size() + b.size());
  std::memcpy(rep->chars, a.data(), a.size() * sizeof(char16_t));
  std::memcpy(rep->chars + a.size(), b.data(), b.size() * sizeof(char16_t));
  return WideString::Adopt(rep);
}

WideString::Rep* WideString::AppendUnshared(Rep* rep, std::u16string_view tail) {
  const size_t length = rep ? static_cast<size_t>(rep->length) : 0;
  if (tail.empty()) return rep;
  // Written as a subtraction so that `length + tail.size()` cannot wrap around before it is
  // compared.
  if (tail.size() > kMaxLength - std::min(length, kMaxLength)) RaiseOutOfMemory();
  const size_t total = length + tail.size();
  // In-place growth only touches the code units past the old length and moves the terminator.
  if (rep && total <= static_cast<size_t>(rep->capacity)) {
    std::memcpy(rep->chars + length, tail.data(), tail.size() * sizeof(char16_t));
    rep->length = static_cast<int32_t>(total);
    rep->chars[total] = 0;
    return rep;
  }
  // Room for twice the old length, at least 16, and never less than `total`. For example, length
  // 10 plus a tail of 3 gives a capacity of 20, while length 10 plus a tail of 30 gives exactly
  // 40.
  Rep* grown = AllocateRep(nullptr, total, std::max<size_t>(2 * length, 16));
  if (length) std::memcpy(grown->chars, rep->chars, length * sizeof(char16_t));
  std::memcpy(grown->chars + length, tail.data(), tail.size() * sizeof(char16_t));
  return grown;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    char32_t cp;
    int extra;
    unsigned char c = *p;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    // When fewer continuation bytes remain than the lead byte needs, one U+FFFD is written and
    // decoding stops.
    if (end - p <= extra) {
      out.push_back(0xFFFD);
      break;
    }
    bool valid = true;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values above U+10FFFF and encoded surrogates. Only the lead byte is
    // skipped, so for "C0 80" the stray 80 becomes a second U+FFFD.
    if (!valid || cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(0xFFFD);
      ++p;
      continue;
    }
    p += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // U+1F600 becomes 0xF600, which is written as D83D (0xD800 + 0x3D) followed by DE00 (0xDC00
      // + 0x200).
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  // Written through a pointer into room for the longest encoding (three
  // bytes per code unit), then cut to what was written.
  std::string out(utf16.size() * 3, '\0');
  char* p = out.data();
  auto put = [&p](char32_t AByte) { *p++ = static_cast<char>(AByte); };
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp < 0x80) {
      put(cp);
      continue;
    }
    // Only a high surrogate followed by a low one is combined. Any other surrogate is written as
    // the three-byte encoding of U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x800) {
      put(0xC0 | (cp >> 6));
      put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      put(0xE0 | (cp >> 12));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    } else {
      put(0xF0 | (cp >> 18));
      put(0x80 | ((cp >> 12) & 0x3F));
      put(0x80 | ((cp >> 6) & 0x3F));
      put(0x80 | (cp & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

}  // namespace qob
