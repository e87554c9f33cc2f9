/*
 * Turns a JavaScript error value on the Duktape stack into a description and a source position for
 * the host's error reporting. ReadError chooses the text: the aborted message, a host error's
 * message, the machine's message for a limit, or the value's own text. It then takes the column
 * from a compiler-set byte offset and the line from the fileName that ChunkFileName builds.
 * PlaceAtCaller gives an error the file and line of the innermost script frame, and ErrorExcepInfo
 * wraps a description as an EXCEPINFO.
 */
#include "engines/jscript/js_errors.h"

#include <algorithm>
#include <cstdio>

#include "activescript/script_error.h"
#include "duktape.h"
#include "engines/jscript/js_text.h"
#include "engines/jscript/js_values.h"
#include "rtl/exceptions.h"
#include "vm/vm_runtime_error.h"

namespace qob::jscript {

namespace {

constexpr std::u16string_view kEngineSource = u"JScript";
// Where the token of a syntax error starts, in bytes of the compiled text
// (set by the build's addition to Duktape's compiler).
constexpr const char* kSourceOffsetKey =
    "\xFF"
    "qobSourceOffset";

// The UTF-16 column of a byte offset of CESU-8 text: the code units since
// the last line break before it (every unit starts with a non-continuation
// byte).
int32_t ColumnAt(std::string_view AText, size_t AOffset) {
  // The offset is clamped to the text's end.
  AOffset = std::min(AOffset, AText.size());
  size_t start = AOffset;
  while (start > 0 && AText[start - 1] != '\n' && AText[start - 1] != '\r') --start;
  int32_t column = 0;
  // E.g. "a\xC3\xA9b" at offset 4 gives column 2; a surrogate pair in CESU-8 is two 3-byte
  // sequences, so it counts as two units.
  for (size_t i = start; i < AOffset; ++i)
    if ((static_cast<unsigned char>(AText[i]) & 0xC0) != 0x80) ++column;
  return column;
}

// Duktape's own errors for the limits the host sets, by their messages,
// become the messages the machine gives for the same limits.
WideString LimitMessage(const WideString& AMessage) {
  const std::u16string_view message = AMessage.view();
  if (message == u"callstack limit" || message == u"C stack depth limit" ||
      message == u"valstack limit")
    return WideString(RuntimeErrorMessage(retStackOverflow));
  if (message == u"alloc failed") return EOutOfMemory().Message();
  // Any other message gives empty text, so ReadError falls back to the value's own text.
  return WideString();
}

}  // namespace

std::string ChunkFileName(uint64_t ASourceContext, uint32_t AStartingLine) {
  return "script:" + std::to_string(ASourceContext) + ":" + std::to_string(AStartingLine);
}

TJSErrorPlace ReadError(duk_context* ACtx, int AIndex, std::string_view ACompiledText) {
  AIndex = duk_normalize_index(ACtx, AIndex);
  TJSErrorPlace place;
  // Once the heap is aborting, the thrown value is ignored and the machine's aborted message is
  // used.
  if (StateOf(ACtx).Aborting())
    place.Description = WideString(RuntimeErrorMessage(retAborted));
  else if (IsHostError(ACtx, AIndex)) {
    duk_get_prop_string(ACtx, AIndex, "message");
    place.Description = ToText(ACtx, -1);
    duk_pop(ACtx);
  } else {
    if (duk_is_error(ACtx, AIndex)) {
      duk_get_prop_string(ACtx, AIndex, "message");
      if (duk_is_string(ACtx, -1)) place.Description = LimitMessage(ToText(ACtx, -1));
      duk_pop(ACtx);
    }
    if (place.Description.empty()) {
      duk_dup(ACtx, AIndex);
      place.Description = ToText(ACtx, -1);
      duk_pop(ACtx);
    }
  }
  // A primitive carries no position.
  if (!duk_is_object(ACtx, AIndex)) return place;
  if (!ACompiledText.empty()) {
    // The offset is only meaningful against the compiled text; the pop runs either way, since
    // duk_get_prop_string always pushes, undefined when the property is absent.
    if (duk_get_prop_string(ACtx, AIndex, kSourceOffsetKey))
      place.CharPos = ColumnAt(ACompiledText, duk_get_uint(ACtx, -1));
    duk_pop(ACtx);
  }
  duk_get_prop_string(ACtx, AIndex, "lineNumber");
  const int line = duk_is_number(ACtx, -1) ? duk_get_int(ACtx, -1) : 0;
  duk_pop(ACtx);
  duk_get_prop_string(ACtx, AIndex, "fileName");
  const std::string file = duk_is_string(ACtx, -1) ? duk_get_string(ACtx, -1) : "";
  duk_pop(ACtx);
  unsigned long long context = 0;
  unsigned start = 0;
  if (std::sscanf(file.c_str(), "script:%llu:%u", &context, &start) == 2) {  // NOLINT
    place.SourceContext = context;
    place.Line = start + static_cast<uint32_t>(line > 0 ? line - 1 : 0);
  }
  return place;
}

void PlaceAtCaller(duk_context* ACtx, int AIndex) {
  AIndex = duk_normalize_index(ACtx, AIndex);
  // Level -1 is the innermost activation; at most 64 levels are searched, and the search stops
  // where no entry exists.
  for (duk_int_t level = -1; level >= -64; --level) {
    duk_inspect_callstack_entry(ACtx, level);
    if (!duk_is_object(ACtx, -1)) {
      duk_pop(ACtx);
      return;
    }
    duk_get_prop_string(ACtx, -1, "lineNumber");
    const int line = duk_get_int(ACtx, -1);
    duk_pop(ACtx);
    // Entries whose lineNumber is missing or 0 are skipped.
    if (line <= 0) {
      duk_pop(ACtx);
      continue;
    }
    // The value is on top of the stack; the key is pushed and swapped below it, as duk_def_prop
    // expects, and FORCE replaces even a non-writable, non-configurable property.
    const auto define = [&](const char* AKey) {
      duk_push_string(ACtx, AKey);
      duk_swap_top(ACtx, -2);
      duk_def_prop(ACtx, AIndex,
                   DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE | DUK_DEFPROP_SET_WRITABLE |
                       DUK_DEFPROP_SET_CONFIGURABLE);
    };
    duk_get_prop_string(ACtx, -1, "function");
    duk_get_prop_string(ACtx, -1, "fileName");
    define("fileName");
    duk_pop(ACtx);  // the function
    duk_push_int(ACtx, line);
    define("lineNumber");
    duk_pop(ACtx);  // the entry
    return;
  }
}

EXCEPINFO ErrorExcepInfo(const TJSErrorPlace& APlace) {
  // E_FAIL is the error code the report carries.
  return ScriptExcepInfo(APlace.Description, WideString(kEngineSource), E_FAIL);
}

}  // namespace qob::jscript
