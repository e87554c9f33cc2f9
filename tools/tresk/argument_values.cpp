/*
 * Turns command-line text into script values: a 32-bit integer first, then a 64-bit one, then a
 * finite invariant-format real, else the text itself. For example, "3000000000" is past INT32_MAX
 * and so stays an int64.
 */
#include "argument_values.h"

#include <cmath>
#include <cstdint>

#include "rtl/numconv.h"
#include "run_command.h"

namespace tresk {

qob::Variant ValueFromArgument(const std::string& AText) {
  const qob::WideString text = qob::WideString::FromUtf8(AText);
  int64_t integer = 0;
  if (qob::TryStrToInt64(text.view(), integer)) {
    if (integer >= INT32_MIN && integer <= INT32_MAX)
      return qob::Variant(static_cast<int32_t>(integer));
    return qob::Variant(integer);
  }
  double real = 0;
  if (qob::TryStrToFloat(text.view(), real, qob::TFormatSettings::Invariant()) &&
      std::isfinite(real))
    return qob::Variant(real);
  return qob::Variant(text);
}

std::pair<qob::WideString, qob::Variant> SplitValueOption(const std::string& AOption) {
  // The first '=' splits, so "a=b=c" gives the name "a" and the value "b=c"; "=x" fails for its
  // empty name.
  const size_t equals = AOption.find('=');
  if (equals == std::string::npos || equals == 0)
    throw UsageError("--value expects NAME=VALUE, got '" + AOption + "'");
  return {qob::WideString::FromUtf8(AOption.substr(0, equals)),
          ValueFromArgument(AOption.substr(equals + 1))};
}

}  // namespace tresk
