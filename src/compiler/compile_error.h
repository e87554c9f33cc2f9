// The compile error: an exception with the 1-based character position in the
// compiled text where compilation stopped. Each front end raises a subclass.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ole/widestring.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace qob {

class EQOBCompileBase : public Exception {
  QOB_CLASS(EQOBCompileBase, Exception)
 public:
  EQOBCompileBase(WideString Msg, int32_t ASourcePos)
      : Exception(std::move(Msg)), FSourcePos(ASourcePos) {}
  // The message formatted with Args in the manner of Format.
  EQOBCompileBase(std::u16string_view Msg, int32_t ASourcePos,
                  std::initializer_list<FormatArg> Args)
      : Exception(Format(Msg, Args)), FSourcePos(ASourcePos) {}

  int32_t SourcePos() const noexcept { return FSourcePos; }

 private:
  int32_t FSourcePos;
};

// Raised by a front end for a global or used unit whose name is taken; the
// argument is the declared name.
inline constexpr std::u16string_view kQOBDuplicateNameMsg =
    u"Object or value named '%s' already exists.";

// Messages both front ends give for the same fault.
inline constexpr std::u16string_view kQOBMsgIllegalCharacter = u"Illegal character: '%s' ($%x)";
inline constexpr std::u16string_view kQOBMsgInvalidToken = u"Invalid token: %s.";
inline constexpr std::u16string_view kQOBMsgUnterminatedString = u"Unterminated string";
inline constexpr std::u16string_view kQOBMsgBadInteger = u"Syntax error in Integer constant";
inline constexpr std::u16string_view kQOBMsgBadFloat = u"Syntax error in float constant";
inline constexpr std::u16string_view kQOBMsgReraiseOutsideHandler =
    u"Re-raising an exception only allowed in exception handler";
inline constexpr std::u16string_view kQOBMsgTypeExpected = u"Type identifier expected";
inline constexpr std::u16string_view kQOBMsgTooManyParams = u"Too many parameters";

// How deeply statements and expressions may nest in any language. Parsing,
// code generation and destruction of a tree recurse along this nesting, so
// the bound keeps their native stack use small whatever the script.
inline constexpr int kQOBMaxNestingDepth = 256;
inline constexpr std::u16string_view kQOBNestingTooDeepMsg =
    u"Statements or expressions nested too deeply";
// Positions are 32-bit; a text they cannot address is refused up front.
inline constexpr std::u16string_view kQOBSourceTooLongMsg = u"Source text too long";

}  // namespace qob
