// What a scanner of either language holds: the text it reads, where it
// stands in it, and the current token with its positions and literal data.
// TToken is the language's token enum (with ptEOf); each language's scanner
// derives from this and reads its own tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ole/widestring.h"

namespace qob {

template <class TToken>
class TQOBScannerBase {
 public:
  TToken Token() const noexcept { return FToken; }
  int32_t TokenStartPos() const noexcept { return FTokenStartPos; }
  int32_t TokenEndPos() const noexcept { return FTokenEndPos; }
  const WideString& SData() const noexcept { return FSData; }
  int32_t IData() const noexcept { return FIData; }
  double FData() const noexcept { return FFData; }

 protected:
  // Keeps the text and positions at its first character.
  void SetText(const WideString& ASource) {
    FStrSource = ASource;
    FText = FStrSource.data();
    FLength = FStrSource.size();
    FCur = 0;
  }
  char16_t Peek(size_t AAhead = 0) const noexcept {
    return FCur + AAhead < FLength ? FText[FCur + AAhead] : u'\0';
  }
  bool AtEnd() const noexcept { return FCur >= FLength; }
  // The text from the 0-based index AStart up to the next character to read.
  std::u16string_view Text(size_t AStart) const noexcept { return {FText + AStart, FCur - AStart}; }

  WideString FStrSource;
  const char16_t* FText = nullptr;
  size_t FLength = 0;
  size_t FCur = 0;  // 0-based index of the next character to read

  TToken FToken = TToken::ptEOf;
  int32_t FTokenStartPos = 0;
  int32_t FTokenEndPos = 0;
  WideString FSData;
  int32_t FIData = 0;
  double FFData = 0;
};

}  // namespace qob
