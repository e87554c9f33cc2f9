// How tresk prints a value a script produced: the result of --eval and --call.
#pragma once

#include <optional>
#include <string>

#include "ole/variant.h"

namespace tresk {

// The value as one text, or nothing for Empty (a procedure's missing result).
// Arrays print as [1, 'two', [3, 4]]: a multi-dimensional array as nested
// rows by its first index, text inside an array in single quotes with a
// quote doubled ('It''s'), Empty inside an array as Empty. Null prints as
// Null, a nil object as nil, another object by the name of its type (or
// Object when it describes no type); numbers, dates, currency, Booleans and
// text as the script would turn them into text.
std::optional<std::string> ValueText(const qob::Variant& AValue);

}  // namespace tresk
