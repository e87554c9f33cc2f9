// Wrappers of the predefined value types (Integer, string, Double, ...):
// members of no kind, only a script name and a Variant type code, which the
// items of members of those types report as their debug type.
#pragma once

#include <cstdint>
#include <string_view>

#include "wrappers/type_wrapper.h"

namespace qob {

enum class TQOBPredType : uint8_t {
  Boolean,
  WordBool,
  Integer,
  Cardinal,
  Int64,
  UInt64,
  NativeInt,
  NativeUInt,
  FixedInt,
  FixedUInt,
  Single,
  Double,
  Extended,
  Currency,
  Byte,
  SmallInt,
  ShortInt,
  Word,
  Longword,
  Longint,
  Char,
  AnsiChar,
  WideChar,
  String,
  ShortString,
  AnsiString,
  RawByteString,
  UnicodeString,
  WideString,
  Variant,
  OleVariant,
  TDateTime,
};

class TQOBPredTypeWrapperClass final : public TQOBTypeWrapperClass {
 public:
  TQOBPredTypeWrapperClass(std::u16string_view AName, TVarType ADebugType) noexcept
      : TQOBTypeWrapperClass(nullptr), FName(AName), FDebugType(ADebugType) {}
  TQOBWrapperKind Kind() const noexcept override { return TQOBWrapperKind::Pred; }
  WideString GetTypeName() const override { return WideString(FName); }
  TVarType GetDebugType() const override { return FDebugType; }

 private:
  std::u16string_view FName;
  TVarType FDebugType;
};

// The wrapper class of a predefined type.
const TQOBPredTypeWrapperClass& PredTypeWrapper(TQOBPredType AType);

}  // namespace qob
