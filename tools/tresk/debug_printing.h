// The texts `tresk debug` prints: source lines, stack frames, variable trees
// and the breakpoint list. Lines count from 1 in all of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ole/widestring.h"

namespace qob {
class TQOBBreakpoint;
class TQOBVariable;
}  // namespace qob

namespace tresk {

// The 0-based line ALine of AText without its line break; nothing past the end.
std::optional<std::string> SourceLine(const qob::WideString& AText, int32_t ALine);

// The lines of AText around the 0-based line ACenter (ARadius on either
// side), each numbered from 1, the 0-based line AMark marked:
//   "   4  text" and "=> 5  text".
std::vector<std::string> SourceListing(const qob::WideString& AText, int32_t ACenter,
                                       int32_t ARadius, int32_t AMark);

// "#N FILE:LINE in PROC" (ALine 0-based).
std::string FrameText(int32_t AIndex, const std::string& AFile, int32_t ALine,
                      const std::string& AProc);

// "NAME: TYPE = VALUE", or "error: MESSAGE" for a failed evaluation.
std::string VariableText(const qob::TQOBVariable& AVariable);

// AVariable and its children down to ADepth levels below it, each level
// indented by two spaces more (a failed fetch of children shows as a line).
std::vector<std::string> VariableTree(qob::TQOBVariable& AVariable, int ADepth);

// One line of `info breakpoints`: number, place, state and settings.
std::string BreakpointText(int32_t ANumber, const std::string& AWhere,
                           const qob::TQOBBreakpoint& ABreakpoint);

}  // namespace tresk
