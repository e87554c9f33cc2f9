// Text bound for the terminal: the library keeps CR LF line breaks, a
// terminal wants LF.
#pragma once

#include <string>
#include <string_view>

namespace tresk {

inline std::string ForTerminal(std::string_view AText) {
  std::string result;
  result.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i)
    if (!(AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')) result += AText[i];
  return result;
}

}  // namespace tresk
