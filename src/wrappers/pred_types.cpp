#include "wrappers/pred_types.h"

#include <array>

namespace qob {

const TQOBPredTypeWrapperClass& PredTypeWrapper(TQOBPredType AType) {
  // Every integer type of up to 32 bits reaches scripts as a 32-bit Integer,
  // whatever code it reports; the codes tell debuggers the declared type.
  static const auto* const table = new std::array<TQOBPredTypeWrapperClass, 32>{{
      {u"Boolean", varBoolean},      {u"WordBool", varBoolean},    {u"Integer", varInteger},
      {u"Cardinal", varLongWord},    {u"Int64", varInt64},         {u"Int64", 21},
      {u"NativeInt", varInteger},    {u"NativeUInt", varLongWord}, {u"FixedInt", varInteger},
      {u"FixedUInt", varLongWord},   {u"Single", varSingle},       {u"Double", varDouble},
      {u"Extended", varDouble},      {u"Currency", varCurrency},   {u"Byte", varByte},
      {u"SmallInt", varSmallint},    {u"ShortInt", varShortInt},   {u"Word", varWord},
      {u"Longword", varLongWord},    {u"Longint", varInteger},     {u"Char", varOleStr},
      {u"AnsiChar", varOleStr},      {u"Char", varOleStr},         {u"string", varOleStr},
      {u"ShortString", varOleStr},   {u"AnsiString", varOleStr},   {u"RawByteString", varOleStr},
      {u"UnicodeString", varOleStr}, {u"WideString", varOleStr},   {u"Variant", varVariant},
      {u"OleVariant", varVariant},   {u"TDateTime", varDate},
  }};
  return (*table)[static_cast<size_t>(AType)];
}

}  // namespace qob
