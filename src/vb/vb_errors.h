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

inline constexpr std::u16string_view kVbMsgUnterminatedIdentifier = u"Unterminated identifier";
inline constexpr std::u16string_view kVbMsgEmptyIdentifier =
    u"Identifiers with empty name not supported";
inline constexpr std::u16string_view kVbMsgBadDate = u"Syntax error in date constant";
inline constexpr std::u16string_view kVbMsgInvalidExit = u"Invalid \"Exit\" instruction";
inline constexpr std::u16string_view kVbMsgParenthesesInCall =
    u"Invalid use of parentheses in procedure call.";

}  // namespace qob
