// How tresk reports a script error on standard error, in the form editors
// and compilers use:
//   FILE:LINE:COL: error: MESSAGE
//   the source line
//        ^
//     at FILE:LINE in PROC
// LINE and COL count from 1, COL in characters (a tab is one). A run-time
// error adds the script call stack where it was raised, innermost first,
// across the scripts of the run. An error placed in no text tresk knows
// prints "FILE: error: MESSAGE"; without source information
// (--no-source-info) it is "error: MESSAGE".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ole/widestring.h"
#include "rtl/exceptions.h"

namespace tresk {

// A text tresk gave its script control, by the name errors show for it.
struct ScriptText {
  std::string Name;  // the file, "<stdin>", "<eval>" or "<exec>"
  qob::WideString Text;
};

// A script control of the run and its module source.
struct ScriptOfRun {
  const void* Control = nullptr;  // the control whose places name this text
  ScriptText File;
};

// What tresk knows about the texts of its script controls.
struct ErrorContext {
  std::vector<ScriptOfRun> Scripts;   // FILE's first, then every --with file
  size_t Current = 0;                 // the script at work: errors without a place name it
  std::optional<ScriptText> Dynamic;  // the --exec or --eval text running in FILE's control
  bool NoSourceInfo = false;

  // The text a place in AControl's script lies in; nil when tresk knows none.
  const ScriptText* TextOf(const void* AControl, bool AInDynamicCode) const;
};

// The report of an error with AMessage, placed at APlace (nil when the
// control recorded no place); every line ends in a line break.
std::string ErrorReport(const ErrorContext& AContext, const qob::WideString& AMessage,
                        const qob::TExceptionSourceInfo* APlace = nullptr);

// The report of the exception being handled.
std::string CurrentErrorReport(const ErrorContext& AContext);

}  // namespace tresk
