// The source suffix of error messages: which script and where.
#pragma once

#include <string_view>
#include <vector>

#include "ole/widestring.h"
#include "rtl/exceptions.h"

namespace qob {

// True when the message already names a position: its last '[' is followed
// by "line:".
bool HasSourceInfo(std::u16string_view AMessage) noexcept;

// How a source suffix names a script: by its name, or by "$<address>" of the
// host's object for it (ASource) when it has none.
WideString SourceLabel(const void* ASource, std::u16string_view AName = {});

// The message with "\r\nSource: <label> [line: <line>, pos: <pos>]"
// appended, unless it already carries source information. An error passes
// through several activations on its way out and is described once, at the
// innermost one.
WideString AddSourceInfo(const WideString& AMessage, std::u16string_view ASourceLabel, int ALine,
                         int APos);

// The same for an exception's message; when the suffix is appended, the
// place (ASource, the host's object for the script), the message without it
// and the script call stack are recorded on the exception as well, so that
// hosts can show them without reading the text.
void AddSourceInfo(Exception& E, const void* ASource, std::u16string_view ASourceLabel, int ALine,
                   int APos, bool AInDynamicCode,
                   std::vector<TExceptionStackFrame> ACallStack = {});

}  // namespace qob
