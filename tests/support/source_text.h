// Script sources and messages as tests print them: UTF-8, sources quoted
// with their control characters spelled out, and positions as lines and
// columns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "ole/widestring.h"

namespace qob::testing {

// UTF-8 of a UTF-16 text: comparisons then print readably when they fail.
inline std::string U8(std::u16string_view text) {
  return Utf16ToUtf8(text);
}

// The text in double quotes, line breaks, tabs and other control characters
// written as escapes so that a diagnostic shows where they are.
inline std::string Quoted(std::u16string_view text) {
  std::u16string visible;
  for (char16_t c : text) {
    if (c == u'\r') {
      visible += u"\\r";
    } else if (c == u'\n') {
      visible += u"\\n";
    } else if (c == u'\t') {
      visible += u"\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      for (const char* e = escape; *e; ++e) visible += static_cast<char16_t>(*e);
    } else {
      visible += c;
    }
  }
  return "\"" + U8(visible) + "\"";
}

// 0-based line and 1-based column of a 1-based position; CR LF, CR and LF
// end lines. Positions past the end count on as columns of the last line,
// so that different positions never share a place.
inline std::pair<int, int> LineAndColumn(std::u16string_view text, int32_t pos) {
  int line = 0, column = 1;
  for (int32_t i = 0; i + 1 < pos; ++i) {
    const char16_t c = i < static_cast<int32_t>(text.size()) ? text[i] : u' ';
    if (c == u'\r' && i + 1 < static_cast<int32_t>(text.size()) && text[i + 1] == u'\n') continue;
    if (c == u'\r' || c == u'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace qob::testing
