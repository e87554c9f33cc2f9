/*
 * Builds the text `tresk debug` prints. Lines are located through the VM source's line-to-position
 * mapping; listings take 0-based lines and print them numbered from 1; variable trees recurse into
 * expandable variables; and a breakpoint line adds only the settings that are set. Names, values
 * and messages pass through ForTerminal, but SourceLine's text does not.
 */
#include "debug_printing.h"

#include <algorithm>

#include "debugger/breakpoint.h"
#include "debugger/variables.h"
#include "rtl/exceptions.h"
#include "terminal_text.h"
#include "vm/source_positions.h"

namespace tresk {

namespace {

std::string Utf8(const qob::WideString& AText) {
  return ForTerminal(AText.ToUtf8());
}

std::string Quoted(const qob::WideString& AText) {
  return '"' + Utf8(AText) + '"';
}

}  // namespace

std::optional<std::string> SourceLine(const qob::WideString& AText, int32_t ALine) {
  const qob::TQOBVMSource source(AText);
  int32_t start = 0;
  int32_t length = 0;
  source.LineToPos(ALine, start, length);
  // LineToPos counts positions from 1, hence the start - 1 below; a start below 1 is taken to mean
  // there is no such line.
  if (start < 1) return std::nullopt;
  return qob::WideString(
             AText.view().substr(static_cast<size_t>(start - 1), static_cast<size_t>(length)))
      .ToUtf8();
}

std::vector<std::string> SourceListing(const qob::WideString& AText, int32_t ACenter,
                                       int32_t ARadius, int32_t AMark) {
  std::vector<std::pair<int32_t, std::string>> found;
  for (int32_t line = std::max(ACenter - ARadius, 0); line <= ACenter + ARadius; ++line) {
    std::optional<std::string> text = SourceLine(AText, line);
    if (!text) break;
    found.emplace_back(line, std::move(*text));
  }
  // Numbers right-aligned, so that the text lines up.
  const size_t width = found.empty() ? 0 : std::to_string(found.back().first + 1).size();
  std::vector<std::string> lines;
  for (const auto& [line, text] : found) {
    const std::string number = std::to_string(line + 1);
    // A mark outside the listed lines, such as -1, marks none of them.
    lines.push_back((line == AMark ? "=> " : "   ") + std::string(width - number.size(), ' ') +
                    number + "  " + text);
  }
  return lines;
}

std::string FrameText(int32_t AIndex, const std::string& AFile, int32_t ALine,
                      const std::string& AProc) {
  return '#' + std::to_string(AIndex) + ' ' + AFile + ':' + std::to_string(ALine + 1) + " in " +
         AProc;
}

std::string VariableText(const qob::TQOBVariable& AVariable) {
  // A variable of type "Error" carries the failure message as its value.
  if (AVariable.Type_().view() == u"Error") return "error: " + Utf8(AVariable.Value());
  return Utf8(AVariable.Name()) + ": " + Utf8(AVariable.Type_()) + " = " + Utf8(AVariable.Value());
}

std::vector<std::string> VariableTree(qob::TQOBVariable& AVariable, int ADepth) {
  std::vector<std::string> lines{VariableText(AVariable)};
  // ADepth 0 gives the variable alone; 1 adds its direct children.
  if (ADepth <= 0 || !AVariable.Expandable()) return lines;
  try {
    for (int32_t i = 0; i < AVariable.Count(); ++i)
      for (const std::string& line : VariableTree(*AVariable.Items(i), ADepth - 1))
        lines.push_back("  " + line);
  } catch (const qob::Exception& e) {
    // The children already gathered are kept, and the message follows them.
    lines.push_back("  error: " + Utf8(e.Message()));
  }
  return lines;
}

std::string BreakpointText(int32_t ANumber, const std::string& AWhere,
                           const qob::TQOBBreakpoint& ABreakpoint) {
  // State() indexes this table in the order: not placed, valid, invalid.
  static const char* const kStates[] = {"not placed", "valid", "invalid"};
  std::string text = std::to_string(ANumber) + "  " + AWhere + "  " +
                     (ABreakpoint.Enabled() ? "enabled" : "disabled") + ", " +
                     kStates[ABreakpoint.State()];
  if (!ABreakpoint.Condition().empty()) text += "  if " + Utf8(ABreakpoint.Condition());
  // A pass count of 0 means none is set.
  if (ABreakpoint.PassCount() > 0)
    text += "  pass " + std::to_string(ABreakpoint.CurrentPassCount()) + " of " +
            std::to_string(ABreakpoint.PassCount());
  if (!ABreakpoint.Group().empty()) text += "  group " + Utf8(ABreakpoint.Group());
  const qob::TQOBBreakpointAction& action = ABreakpoint.Action();
  if (!action.LogMessage().empty()) text += "  log " + Quoted(action.LogMessage());
  if (!action.EvalExpression().empty()) text += "  eval " + Utf8(action.EvalExpression());
  // The all-frames constant is tested first, so it prints as "all" rather than as a number.
  if (action.LogStackFrames() == qob::kLogAllStackFrames) {
    text += "  stack all";
  } else if (action.LogStackFrames() > 0) {
    text += "  stack " + std::to_string(action.LogStackFrames());
  }
  if (!action.Break()) text += "  nostop";
  return text;
}

}  // namespace tresk
