// Conversions between Variant types, and numbers written in octal and
// hexadecimal. The conversions are the runtime's Variant conversions, so a
// string that is no number (or date) raises its conversion error.
#include <cstdint>
#include <string>

#include "ole/variant_convert.h"
#include "vb/vb_builtins.h"

namespace qob::vb_builtins {

namespace {

// The low 16 bits of the argument as an integer, in digits of base 8 or 16.
WideString LowWordDigits(const Variant& AValue, unsigned AShift) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  uint32_t value = static_cast<uint32_t>(VarToInt32(AValue)) & 0xFFFF;
  const uint32_t mask = (1u << AShift) - 1;
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[value & mask]);
    value >>= AShift;
  } while (value != 0);
  return WideString(digits);
}

}  // namespace

void TCBool::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = VarAsType(Arg(AArgs, 0), varBoolean);
}

// No range check: the Byte keeps the integer's low 8 bits.
void TCByte::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant::FromByte(static_cast<uint8_t>(VarToInt32(Arg(AArgs, 0)) & 0xFF));
}

void TCCur::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = VarAsType(Arg(AArgs, 0), varCurrency);
}

// A string is read as a date and time in the regional settings' format.
void TCDate::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = VarAsType(Arg(AArgs, 0), varDate);
}

void TCDbl::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(VarToDouble(Arg(AArgs, 0)));
}

void TCInt::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(VarToInt32(Arg(AArgs, 0)));
}

void TCLng::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(VarToInt32(Arg(AArgs, 0)));
}

void TCSng::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = VarAsType(Arg(AArgs, 0), varSingle);
}

void TCStr::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = VarAsType(Arg(AArgs, 0), varOleStr);
}

void TOct::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(LowWordDigits(Arg(AArgs, 0), 3));
}

void THex::DoExecute(TQOBVMBase*, const TQOBCall&, Variant* AArgs, Variant& AResult) {
  AResult = Variant(LowWordDigits(Arg(AArgs, 0), 4));
}

}  // namespace qob::vb_builtins
