/*
 * Builds the text of a script error report for standard error. ErrorReport takes the message from
 * the recorded place when there is one, and asks ErrorContext::TextOf which known text that place
 * lies in. When a text is found, LocateInText supplies the column, the source line and a caret
 * line, and CallStackLines adds one line per frame. CurrentErrorReport rethrows the exception
 * being handled to sort it into library exceptions, standard exceptions and anything else, then
 * hands each to ErrorReport.
 */
#include "error_report.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <exception>
#include <optional>

#include "terminal_text.h"
#include "vm/source_positions.h"

namespace tresk {

namespace {

// The place within its line of the text.
struct LinePlace {
  int Column;         // 1-based, in characters
  std::string Line;   // the source line, without its line break
  std::string Caret;  // the caret line under it
};

// Answers nothing when LineToPos yields no start for the line. The caret copies each tab and puts
// a space for every other character, so it lines up at any tab width. Example: LinePos 4 on the
// line "\tAB" walks the tab, A and B, giving caret "\t  ^" and Column 4.
std::optional<LinePlace> LocateInText(const qob::WideString& AText,
                                      const qob::TExceptionSourceInfo& APlace) {
  const qob::TQOBVMSource source(AText);
  int32_t start = 0;
  int32_t length = 0;
  source.LineToPos(APlace.Line, start, length);
  // Start positions are 1-based, so below 1 means the line is not in the text; the caller then
  // falls back to LinePos as the column and prints no source line.
  if (start < 1) return std::nullopt;
  const std::u16string_view line =
      AText.view().substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
  LinePlace place{1, qob::WideString(line).ToUtf8(), {}};
  // Code units before the place; past the line's end each counts as one column.
  const size_t before = static_cast<size_t>(std::max(APlace.LinePos, 1) - 1);
  for (size_t i = 0; i < before; ++place.Column) {
    if (i >= line.size()) {
      place.Caret += ' ';
      ++i;
      continue;
    }
    // Tabs are repeated so that the caret sits under the character whatever the tab width.
    place.Caret += line[i] == u'\t' ? '\t' : ' ';
    // A surrogate pair advances two code units but only one column, so a character outside the BMP
    // counts once; a lone surrogate counts as one.
    i += U16_IS_LEAD(line[i]) && i + 1 < line.size() && U16_IS_TRAIL(line[i + 1]) ? 2 : 1;
  }
  place.Caret += '^';
  return place;
}

// "  at FILE:LINE in PROC" for every frame; dynamic code is named by its
// text's name alone.
std::string CallStackLines(const ErrorContext& AContext,
                           const std::vector<qob::TExceptionStackFrame>& AFrames) {
  std::string lines;
  for (const qob::TExceptionStackFrame& frame : AFrames) {
    const ScriptText* text = AContext.TextOf(frame.Source, frame.InDynamicCode);
    lines += "  at " + (text ? text->Name : std::string("<unknown>")) + ':' +
             std::to_string(frame.Line + 1);
    // Frames in dynamic code carry no routine name, so only the text's name and line are shown.
    if (!frame.InDynamicCode) lines += " in " + ForTerminal(frame.Routine.ToUtf8());
    lines += '\n';
  }
  return lines;
}

}  // namespace

// The first script whose control matches is used. Only FILE's control, at index 0, can hold the
// --exec or --eval text, so dynamic code in any other control yields nil.
const ScriptText* ErrorContext::TextOf(const void* AControl, bool AInDynamicCode) const {
  for (size_t i = 0; i < Scripts.size(); ++i) {
    if (Scripts[i].Control != AControl) continue;
    if (!AInDynamicCode) return &Scripts[i].File;
    return i == 0 && Dynamic ? &*Dynamic : nullptr;
  }
  return nullptr;
}

std::string ErrorReport(const ErrorContext& AContext, const qob::WideString& AMessage,
                        const qob::TExceptionSourceInfo* APlace) {
  // A recorded place carries its own message, which takes precedence over AMessage.
  const std::string message = ForTerminal((APlace ? APlace->Message : AMessage).ToUtf8()) + '\n';
  // With --no-source-info, no file, line or call stack is looked up.
  if (AContext.NoSourceInfo) return "error: " + message;
  // A negative line means the control recorded no line, which is treated like a place in no known
  // text.
  const ScriptText* text = APlace && APlace->Line >= 0
                               ? AContext.TextOf(APlace->Source, APlace->InDynamicCode)
                               : nullptr;
  if (!text) {
    // An out-of-range Current falls back to the tool's own name.
    const std::string name = AContext.Current < AContext.Scripts.size()
                                 ? AContext.Scripts[AContext.Current].File.Name
                                 : std::string("tresk");
    return name + ": error: " + message;
  }

  const std::optional<LinePlace> place = LocateInText(text->Text, *APlace);
  const int column = place ? place->Column : std::max(APlace->LinePos, 1);
  std::string report = text->Name + ':' + std::to_string(APlace->Line + 1) + ':' +
                       std::to_string(column) + ": error: " + message;
  if (place) report += place->Line + '\n' + place->Caret + '\n';
  return report + CallStackLines(AContext, APlace->CallStack);
}

// Must be called from inside a catch handler: "throw;" with no exception being handled calls
// std::terminate.
std::string CurrentErrorReport(const ErrorContext& AContext) {
  try {
    throw;
  } catch (const qob::Exception& e) {
    return ErrorReport(AContext, e.Message(), e.SourceInfo());
  } catch (const std::exception& e) {
    return ErrorReport(AContext, qob::WideString::FromUtf8(e.what()));
  } catch (...) {
    return ErrorReport(AContext, qob::WideString(u"unknown error"));
  }
}

}  // namespace tresk
