// The table of type names; see type_names.h.
#include "compiler/type_names.h"

#include <array>

namespace qob {
namespace {

// Pairs a type name with its variant type code.
struct TTypeName {
  const char16_t* Name;
  TVarType Code;
};

// Searched in order, so the first entry whose name id matches wins.
constexpr std::array<TTypeName, 16> kTypeNames{{
    {u"SmallInt", varSmallint},
    {u"Integer", varInteger},
    {u"Single", varSingle},
    {u"Double", varDouble},
    {u"Currency", varCurrency},
    {u"string", varOleStr},
    {u"Object", varDispatch},
    {u"Error", varError},
    {u"Boolean", varBoolean},
    {u"Variant", varVariant},
    {u"ShortInt", varShortInt},
    {u"Byte", varByte},
    {u"Word", varWord},
    {u"LongWord", varLongWord},
    {u"Int64", varInt64},
    {u"UInt64", 21},
}};

}  // namespace

// Each table name is turned into a name id through ACbs and compared with AName. On a match, ACode
// gets that entry's code and the result is true; otherwise ACode is left as it was and the result
// is false.
bool QOBFindTypeName(IQOBParserCallbacks& ACbs, TQOBNameId AName, TVarType& ACode) {
  for (const TTypeName& type : kTypeNames) {
    if (ACbs.GetNameId(type.Name) == AName) {
      ACode = type.Code;
      return true;
    }
  }
  return false;
}

}  // namespace qob
