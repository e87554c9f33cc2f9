// Text between Qt and the library: both hold UTF-16, so the conversions copy
// code units and never re-encode.
#pragma once

#include <QString>
#include <string_view>

#include "ole/widestring.h"

namespace demo {

inline qob::WideString ToWide(const QString& AText) {
  return qob::WideString(std::u16string_view(reinterpret_cast<const char16_t*>(AText.constData()),
                                             static_cast<size_t>(AText.size())));
}

inline QString ToQString(std::u16string_view AText) {
  return QString::fromUtf16(AText.data(), static_cast<qsizetype>(AText.size()));
}

}  // namespace demo
