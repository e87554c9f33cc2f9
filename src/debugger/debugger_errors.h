// The texts of the script debugger's messages (its errors are the script
// host's EQOBScriptControl).
#pragma once

#include <string_view>

#include "host/host_errors.h"

namespace qob {

// Raised whenever no break, or no stopped engine, can answer.
inline constexpr std::u16string_view SDebuggerNotInBreak = u"Script debugger is not in Break.";
inline constexpr std::u16string_view SDebuggerInBreak = u"Script debugger is in Break.";
inline constexpr std::u16string_view SDuplicateBreakpointLines =
    u"Duplicate breakpoint lines found.";
inline constexpr std::u16string_view SVariablesHasRoot = u"Variables already has root.";
inline constexpr std::u16string_view SNoScriptsAttached =
    u"Script debugger has no script controls attached.";
// Used when a move is not given a new line for each breakpoint.
inline constexpr std::u16string_view SBreakpointMoveLines =
    u"MoveBreakpoints needs a new line for every breakpoint.";
inline constexpr std::u16string_view SForeignBreakpoint =
    u"The breakpoint belongs to another debugger.";

// An index outside a list of the debugger.
inline constexpr std::u16string_view SListIndexError = u"List index out of bounds (%d)";

// Log message texts.
inline constexpr std::u16string_view SBreakpointReached = u"Breakpoint at %s, line: %d";
// Formatted with a text and three integers, in that order.
inline constexpr std::u16string_view SBreakpointReachedPass =
    u"Breakpoint at %s, line: %d. Pass %d of %d";
inline constexpr std::u16string_view SBreakpointMessage = u"Breakpoint message: %s";
inline constexpr std::u16string_view SBreakpointExpression = u"Breakpoint expression %s: %s";
inline constexpr std::u16string_view SLogAllStackFrames =
    u"Breakpoint Call Stack: log all stack frames";
inline constexpr std::u16string_view SLogStackFrames =
    u"Breakpoint Call Stack: log %d stack frame(s)";
// Formatted with the exception's message, or "unknown error", when break processing throws; the
// script then goes on.
inline constexpr std::u16string_view SBreakProcessingFailed = u"Break processing failed: %s";

}  // namespace qob
