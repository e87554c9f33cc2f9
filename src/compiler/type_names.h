// The type names a script may give for array elements, with the variant
// type codes they stand for; the same list in every language.
#pragma once

#include "compiler/language.h"
#include "ole/variant.h"

namespace qob {

// The code of the type named AName (compared by name id, so in any letter
// case); false when AName is no type name.
bool QOBFindTypeName(IQOBParserCallbacks& ACbs, TQOBNameId AName, TVarType& ACode);

}  // namespace qob
