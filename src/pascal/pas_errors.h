// Compile errors of the Pascal-like front end and the texts of its messages.
#pragma once

#include <string_view>

#include "compiler/compile_error.h"
#include "ole/widestring.h"

namespace qob {

// A lexical or syntax error of a Pascal-like script.
class EQOBPasCompiler : public EQOBCompileBase {
  QOB_CLASS(EQOBPasCompiler, EQOBCompileBase)
 public:
  using EQOBCompileBase::EQOBCompileBase;
};

inline constexpr std::u16string_view kPasMsgConstExpected = u"Constant expression expected";
inline constexpr std::u16string_view kPasMsgSetBounds =
    u"Constant expression violates subrange bounds";

}  // namespace qob
