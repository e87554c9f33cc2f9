// String built-ins: characters and their ANSI codes, casing, trimming,
// repetition, comparison and the parts of a text. Lengths and positions are
// in UTF-16 units; index arithmetic is done in 64 bits so that huge starts
// and counts clamp to the text instead of overflowing.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "ole/variant_convert.h"
#include "rtl/exceptions.h"
#include "rtl/unicode.h"
#include "vb/vb_builtins.h"

namespace qob::vb_builtins {

namespace {

// The "ANSI code page" is Windows-1252: Latin-1 except for the bytes 0x80 to
// 0x9F, whose characters are these (the five bytes the code page leaves
// undefined stand for the control characters of the same number).
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t AnsiChar(uint8_t AByte) noexcept {
  return AByte >= 0x80 && AByte < 0xA0 ? kAnsiHigh[AByte - 0x80] : char16_t{AByte};
}

// The byte of a character in the code page; '?' for a character it lacks.
uint8_t AnsiByte(char16_t AChar) noexcept {
  if (AChar < 0x80 || (AChar >= 0xA0 && AChar <= 0xFF)) return static_cast<uint8_t>(AChar);
  const auto* found = std::find(std::begin(kAnsiHigh), std::end(kAnsiHigh), AChar);
  return found != std::end(kAnsiHigh) ? static_cast<uint8_t>(0x80 + (found - kAnsiHigh)) : '?';
}

bool IsNullArg(const Variant* AArgs, int32_t AIndex) {
  return Arg(AArgs, AIndex).IsNull();
}

WideString StrArg(const Variant* AArgs, int32_t AIndex) {
  return VarToStr(Arg(AArgs, AIndex));
}

// A count that must not be negative.
int64_t CountArg(const Variant* AArgs, int32_t AIndex) {
  const int64_t count = VarToInt32(Arg(AArgs, AIndex));
  if (count < 0) RaiseValueError();
  return count;
}

// ACount copies of AChar, refused before allocating when the text would be huge.
Variant Repeated(int64_t ACount, char16_t AChar) {
  CheckTextLength(ACount);
  return Variant(WideString(std::u16string(static_cast<size_t>(ACount), AChar)));
}

bool IsBlank(char16_t c) noexcept {
  return c <= u' ';
}

// The part of AText that starts at the 0-based AOffset and runs at most
// ACount units; empty beyond the end.
Variant SubText(const WideString& AText, int64_t AOffset, int64_t ACount) {
  const int64_t length = static_cast<int64_t>(AText.size());
  if (AOffset >= length || ACount <= 0) return Variant(WideString());
  const int64_t count = std::min(ACount, length - AOffset);
  return Variant(
      WideString(AText.view().substr(static_cast<size_t>(AOffset), static_cast<size_t>(count))));
}

}  // namespace

void CheckTextLength(int64_t ALength) {
  if (ALength > kMaxTextLength) throw EOutOfMemory();
  CheckAffordable(static_cast<size_t>(ALength) * sizeof(char16_t));
}

int32_t CompareStrings(std::u16string_view A, std::u16string_view B, bool AIgnoreCase) {
  const int order =
      AIgnoreCase ? CompareStr(UpperCase(A).view(), UpperCase(B).view()) : CompareStr(A, B);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

void TChr::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const int32_t code = VarToInt32(Arg(AArgs, 0));
  if (code < 0 || code > 255) RaiseValueError();
  const char16_t c = AnsiChar(static_cast<uint8_t>(code));
  AResult = Variant(WideString(std::u16string_view(&c, 1)));
}

void TAsc::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  const WideString text = StrArg(AArgs, 0);
  if (text.empty()) RaiseValueError();
  AResult = Variant(int32_t{AnsiByte(text[0])});
}

void TUCase::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(UpperCase(StrArg(AArgs, 0).view()));
}

void TLCase::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(LowerCase(StrArg(AArgs, 0).view()));
}

void TLen::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(static_cast<int32_t>(StrArg(AArgs, 0).size()));
}

void TLTrim::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  const WideString text = StrArg(AArgs, 0);
  std::u16string_view view = text.view();
  while (!view.empty() && IsBlank(view.front())) view.remove_prefix(1);
  AResult = Variant(WideString(view));
}

void TRTrim::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  const WideString text = StrArg(AArgs, 0);
  std::u16string_view view = text.view();
  while (!view.empty() && IsBlank(view.back())) view.remove_suffix(1);
  AResult = Variant(WideString(view));
}

void TTrim::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  AResult = Variant(WideString(TrimView(StrArg(AArgs, 0).view())));
}

void TSpace::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Repeated(CountArg(AArgs, 0), u' ');
}

// The character is given by its code (a string is converted to a number,
// not taken by its first character); its low 8 bits pick it.
void TString::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0) || IsNullArg(AArgs, 1)) {
    AResult = Variant::Null();
    return;
  }
  const int64_t count = CountArg(AArgs, 0);
  const auto code = static_cast<uint8_t>(VarToInt32(Arg(AArgs, 1)) & 0xFF);
  AResult = Repeated(count, AnsiChar(code));
}

// Characters outside the basic plane keep their two units in order.
void TStrReverse::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  std::u16string text(StrArg(AArgs, 0).view());
  std::reverse(text.begin(), text.end());
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i + 1] >= 0xD800 && text[i + 1] <= 0xDBFF) {
      std::swap(text[i], text[i + 1]);
      ++i;
    }
  }
  AResult = Variant(WideString(text));
}

// 1 when the first text sorts before the second, -1 when after.
void TStrComp::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 2, 3);
  if (IsNullArg(AArgs, 0) || IsNullArg(AArgs, 1)) {
    AResult = Variant::Null();
    return;
  }
  const bool ignoreCase = ACall.FArgCount == 3 && VarToInt32(Arg(AArgs, 2)) == 1;
  AResult = Variant(-CompareStrings(StrArg(AArgs, 0).view(), StrArg(AArgs, 1).view(), ignoreCase));
}

void TLeft::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  const WideString text = StrArg(AArgs, 0);
  AResult = SubText(text, 0, CountArg(AArgs, 1));
}

void TMid::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 2, 3);
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  const WideString text = StrArg(AArgs, 0);
  const int64_t start = VarToInt32(Arg(AArgs, 1));
  if (start < 1) RaiseValueError();
  const int64_t count = ACall.FArgCount == 3 ? CountArg(AArgs, 2) : INT64_MAX;
  AResult = SubText(text, start - 1, count);
}

void TRight::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  if (IsNullArg(AArgs, 0)) {
    AResult = Variant::Null();
    return;
  }
  const WideString text = StrArg(AArgs, 0);
  const int64_t count = std::min(CountArg(AArgs, 1), static_cast<int64_t>(text.size()));
  AResult = SubText(text, static_cast<int64_t>(text.size()) - count, count);
}

}  // namespace qob::vb_builtins
