#include "error_report.h"

#include <unicode/utf16.h>

#include <algorithm>
#include <exception>

#include "terminal_text.h"
#include "vm/source_positions.h"

namespace tresk {

namespace {

// The place's line, its 1-based column in characters and the caret line
// under it; false when the text has no such line.
bool LocateInText(const qob::WideString& AText, const qob::TExceptionSourceInfo& APlace,
                  std::string& ALine, int& AColumn, std::string& ACaret) {
  const qob::TQOBVMSource source(AText);
  int32_t start = 0;
  int32_t length = 0;
  source.LineToPos(APlace.Line, start, length);
  if (start < 1) return false;
  const std::u16string_view line =
      AText.view().substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
  ALine = qob::WideString(line).ToUtf8();
  // Code units before the place; past the line's end each counts as one column.
  const size_t before = static_cast<size_t>(std::max(APlace.LinePos, 1) - 1);
  AColumn = 1;
  ACaret.clear();
  for (size_t i = 0; i < before; ++AColumn) {
    if (i >= line.size()) {
      ACaret += ' ';
      ++i;
      continue;
    }
    // Tabs are repeated so that the caret sits under the character whatever the tab width.
    ACaret += line[i] == u'\t' ? '\t' : ' ';
    i += U16_IS_LEAD(line[i]) && i + 1 < line.size() && U16_IS_TRAIL(line[i + 1]) ? 2 : 1;
  }
  ACaret += '^';
  return true;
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

  std::string line;
  std::string caret;
  int column = std::max(APlace->LinePos, 1);
  const bool found = LocateInText(text->Text, *APlace, line, column, caret);
  std::string report = text->Name + ':' + std::to_string(APlace->Line + 1) + ':' +
                       std::to_string(column) + ": error: " + message;
  if (found) report += line + '\n' + caret + '\n';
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
