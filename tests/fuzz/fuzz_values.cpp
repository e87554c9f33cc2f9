// Harness: text to every Variant type and back, and the pictures of Format, FormatFloat
// and FormatDateTime with fuzzed arguments. Input: a mode byte, eight bytes of number, then
// the picture, a zero byte and the argument text. The library's exceptions are the only
// acceptable failures.
#include <cstring>
#include <string_view>

#include "ole/variant.h"
#include "ole/variant_convert.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/numconv.h"

namespace {

using namespace qob;

constexpr TVarType kTypes[] = {varEmpty,   varNull,     varSmallint, varInteger,  varSingle,
                               varDouble,  varCurrency, varDate,     varOleStr,   varError,
                               varBoolean, varVariant,  varDecimal,  varShortInt, varByte,
                               varWord,    varLongWord, varInt64};

void ConvertToEveryType(const WideString& AText) {
  const Variant text(AText);
  for (TVarType type : kTypes) {
    try {
      const Variant converted = VarAsType(text, type);
      (void)VarAsType(converted, varOleStr);
    } catch (const Exception&) {
    }
  }
}

void FormatWithArguments(std::u16string_view APicture, const WideString& AText, double ANumber,
                         int64_t ABits) {
  const FormatArg args[] = {static_cast<int32_t>(ABits), ANumber, AText, FormatArg::Currency(ABits),
                            ABits};
  (void)Format(APicture, args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize < 9 || ASize > 4096) return 0;
  const uint8_t mode = AData[0];
  int64_t bits;
  std::memcpy(&bits, AData + 1, sizeof bits);
  double number;
  std::memcpy(&number, AData + 1, sizeof number);
  const std::string_view rest(reinterpret_cast<const char*>(AData + 9), ASize - 9);
  const size_t split = rest.find('\0');
  const WideString picture = WideString::FromUtf8(rest.substr(0, split));
  const WideString text =
      WideString::FromUtf8(split == std::string_view::npos ? rest : rest.substr(split + 1));
  try {
    switch (mode % 4) {
      case 0:
        ConvertToEveryType(picture);
        break;
      case 1:
        FormatWithArguments(picture.view(), text, number, bits);
        break;
      case 2:
        (void)FormatFloat(picture.view(), number);
        break;
      case 3:
        (void)FormatDateTime(picture.view(), number);
        break;
    }
  } catch (const Exception&) {
    // Refused input: the answer the library gives.
  }
  return 0;
}
