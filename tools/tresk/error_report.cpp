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

std::optional<LinePlace> LocateInText(const qob::WideString& AText,
                                      const qob::TExceptionSourceInfo& APlace) {
  const qob::TQOBVMSource source(AText);
  int32_t start = 0;
  int32_t length = 0;
  source.LineToPos(APlace.Line, start, length);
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
    i += U16_IS_LEAD(line[i]) && i + 1 < line.size() && U16_IS_TRAIL(line[i + 1]) ? 2 : 1;
  }
  place.Caret += '^';
  return place;
}

}  // namespace

std::string ErrorReport(const ErrorContext& AContext, const qob::WideString& AMessage,
                        const qob::TExceptionSourceInfo* APlace) {
  const std::string message = ForTerminal((APlace ? APlace->Message : AMessage).ToUtf8()) + '\n';
  if (AContext.NoSourceInfo) return "error: " + message;
  const ScriptText* text = nullptr;
  if (APlace && APlace->Source == AContext.Control && APlace->Line >= 0)
    text = !APlace->InDynamicCode ? &AContext.File
           : AContext.Dynamic     ? &*AContext.Dynamic
                                  : nullptr;
  if (!text) return AContext.File.Name + ": error: " + message;

  const std::optional<LinePlace> place = LocateInText(text->Text, *APlace);
  const int column = place ? place->Column : std::max(APlace->LinePos, 1);
  std::string report = text->Name + ':' + std::to_string(APlace->Line + 1) + ':' +
                       std::to_string(column) + ": error: " + message;
  if (place) report += place->Line + '\n' + place->Caret + '\n';
  return report;
}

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
