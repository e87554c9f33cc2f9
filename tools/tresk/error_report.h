// How tresk reports a script error on standard error, in the form editors
// and compilers use:
//   FILE:LINE:COL: error: MESSAGE
//   the source line
//        ^
// LINE and COL count from 1, COL in characters (a tab is one). An error the
// script control placed in no text tresk knows prints "FILE: error: MESSAGE";
// without source information (--no-source-info) it is "error: MESSAGE".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ole/widestring.h"
#include "rtl/exceptions.h"

namespace tresk {

// A text tresk gave its script control, by the name errors show for it.
struct ScriptText {
  std::string Name;  // the file, "<stdin>", "<eval>" or "<exec>"
  qob::WideString Text;
};

// What tresk knows about the texts of its script control.
struct ErrorContext {
  const void* Control = nullptr;      // the control whose places name these texts
  ScriptText File;                    // the module source
  std::optional<ScriptText> Dynamic;  // the --exec or --eval text running
  bool NoSourceInfo = false;
};

// The report of an error with AMessage, placed at APlace (nil when the
// control recorded no place); every line ends in a line break.
std::string ErrorReport(const ErrorContext& AContext, const qob::WideString& AMessage,
                        const qob::TExceptionSourceInfo* APlace = nullptr);

// The report of the exception being handled.
std::string CurrentErrorReport(const ErrorContext& AContext);

}  // namespace tresk
