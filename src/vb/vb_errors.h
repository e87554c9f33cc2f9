// Compile errors of the VB-like front end and the texts of its messages.
#pragma once

#include <string_view>

#include "compiler/compile_error.h"

namespace qob {

// A lexical or syntax error of a VB-like script.
class EQOBVbCompiler : public EQOBCompileBase {
  QOB_CLASS(EQOBVbCompiler, EQOBCompileBase)
 public:
  using EQOBCompileBase::EQOBCompileBase;
};

inline constexpr std::u16string_view kVbMsgIllegalCharacter = u"Illegal character: '%s' ($%x)";
inline constexpr std::u16string_view kVbMsgUnterminatedString = u"Unterminated string";
inline constexpr std::u16string_view kVbMsgUnterminatedIdentifier = u"Unterminated identifier";
inline constexpr std::u16string_view kVbMsgEmptyIdentifier =
    u"Identifiers with empty name not supported";
inline constexpr std::u16string_view kVbMsgBadInteger = u"Syntax error in Integer constant";
inline constexpr std::u16string_view kVbMsgBadFloat = u"Syntax error in float constant";
inline constexpr std::u16string_view kVbMsgBadDate = u"Syntax error in date constant";
inline constexpr std::u16string_view kVbMsgInvalidToken = u"Invalid token: %s.";
inline constexpr std::u16string_view kVbMsgInvalidExit = u"Invalid \"Exit\" instruction";
inline constexpr std::u16string_view kVbMsgReraiseOutsideHandler =
    u"Re-raising an exception only allowed in exception handler";
inline constexpr std::u16string_view kVbMsgTypeExpected = u"Type identifier expected";
inline constexpr std::u16string_view kVbMsgParenthesesInCall =
    u"Invalid use of parentheses in procedure call.";
inline constexpr std::u16string_view kVbMsgTooManyParams = u"Too many parameters";

}  // namespace qob
