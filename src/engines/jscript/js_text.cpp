/*
 * Converts between UTF-16 and CESU-8 one code unit at a time, and moves text on and off Duktape's
 * value stack with these conversions.
 */
#include "engines/jscript/js_text.h"

#include "duktape.h"

namespace qob::jscript {

std::string ToCesu8(std::u16string_view AText) {
  std::string out;
  out.reserve(AText.size());
  // Each unit is encoded alone, so a surrogate pair gives two three-byte sequences: D83D DE00
  // becomes ED A0 BD ED B8 80.
  for (char16_t unit : AText) {
    const unsigned c = unit;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

WideString FromCesu8(std::string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    const auto byte = static_cast<unsigned char>(AText[i]);
    // next takes the low six bits of a continuation byte, and 0 past the end, so a sequence cut
    // short at the end is padded and nothing is read beyond the text.
    auto next = [&](size_t k) -> unsigned {
      return i + k < AText.size() ? static_cast<unsigned char>(AText[i + k]) & 0x3F : 0;
    };
    if (byte < 0x80) {
      out += static_cast<char16_t>(byte);
      i += 1;
    } else if (byte < 0xE0) {
      out += static_cast<char16_t>(((byte & 0x1F) << 6) | next(1));
      i += 2;
    } else if (byte < 0xF0) {
      out += static_cast<char16_t>(((byte & 0x0F) << 12) | (next(1) << 6) | next(2));
      i += 3;
    } else {
      // Four-byte UTF-8 (text that did not come through Duktape's own strings).
      unsigned code = ((byte & 0x07) << 18) | (next(1) << 12) | (next(2) << 6) | next(3);
      // For example F0 9F 98 80 gives 0x1F600; less 0x10000 is 0xF600, whose top and bottom ten
      // bits give D83D and DE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (code >> 10));
      out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
      i += 4;
    }
  }
  return WideString(out);
}

void PushText(duk_context* ACtx, std::u16string_view AText) {
  const std::string text = ToCesu8(AText);
  duk_push_lstring(ACtx, text.data(), text.size());
}

WideString ToText(duk_context* ACtx, int AIndex) {
  duk_size_t length = 0;
  // Replaces the value at AIndex with its string form; a coercion that throws gives a fallback
  // string and no script error.
  const char* text = duk_safe_to_lstring(ACtx, AIndex, &length);
  return FromCesu8(std::string_view(text, length));
}

}  // namespace qob::jscript
