// Values given on the command line: --value NAME=VALUE and --call's arguments.
#pragma once

#include <string>
#include <utility>

#include "ole/variant.h"
#include "ole/widestring.h"

namespace tresk {

// A number when the text reads as one (an integer or a finite real),
// otherwise the text.
qob::Variant ValueFromArgument(const std::string& AText);

// NAME=VALUE as name and value; anything else raises UsageError.
std::pair<qob::WideString, qob::Variant> SplitValueOption(const std::string& AOption);

}  // namespace tresk
