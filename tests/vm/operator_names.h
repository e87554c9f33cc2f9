// The script-level spelling of the value operations' operator codes, for
// test diagnostics.
#pragma once

#include <iterator>

#include "vm/value_ops.h"

namespace qob::vmtest {

inline const char* OpName(TQOBOperator AOp) {
  static const char* const kNames[] = {
      "+",   "-", "*",  "/", "div", "mod", "shl", "shr", "and", "or",  "xor", "?11", "?12",
      "?13", "=", "<>", "<", "<=",  ">",   ">=",  "&",   "^",   "eqv", "imp", "is",  "isnot"};
  return AOp < std::size(kNames) ? kNames[AOp] : "?";
}

}  // namespace qob::vmtest
