// Text between the library (UTF-16) and Duktape, which keeps strings in
// CESU-8: every UTF-16 code unit, surrogates included, as its own one to
// three byte sequence, so that JavaScript string lengths and positions match
// the library's code units.
#pragma once

#include <string>
#include <string_view>

#include "ole/widestring.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace qob::jscript {

std::string ToCesu8(std::u16string_view AText);
WideString FromCesu8(std::string_view AText);

void PushText(duk_context* ACtx, std::u16string_view AText);
// The value at AIndex coerced to a string, in place.
WideString ToText(duk_context* ACtx, int AIndex);

}  // namespace qob::jscript
