/*
 * Reads one `tresk debug` line into a DebugCommand. The first word picks a verb from kVerbs by its
 * full or short name, and a per-verb step checks the rest and fills Number, Text or the BreakSpec.
 * Nothing throws: a bad argument sets Error, which the caller prints. A break line is read as a
 * place word, [FILE:]LINE, then as clauses whose values run to the next clause word unless quoted.
 */
#include "debug_command_line.h"

#include <array>
#include <cctype>
#include <charconv>
#include <utility>
#include <vector>

#include "debugger/breakpoint.h"

namespace tresk {

namespace {

struct VerbName {
  std::string_view Name;
  std::string_view Short;
  DebugVerb Verb;
};

constexpr VerbName kVerbs[] = {
    {"break", "b", DebugVerb::kBreak},
    {"delete", "", DebugVerb::kDelete},
    {"enable", "", DebugVerb::kEnable},
    {"disable", "", DebugVerb::kDisable},
    {"info", "", DebugVerb::kInfoBreakpoints},
    {"run", "r", DebugVerb::kRun},
    {"continue", "c", DebugVerb::kContinue},
    {"step", "s", DebugVerb::kStep},
    {"next", "n", DebugVerb::kNext},
    {"abort", "", DebugVerb::kAbort},
    {"backtrace", "bt", DebugVerb::kBacktrace},
    {"frame", "f", DebugVerb::kFrame},
    {"locals", "", DebugVerb::kLocals},
    {"print", "p", DebugVerb::kPrint},
    {"list", "l", DebugVerb::kList},
    {"quit", "q", DebugVerb::kQuit},
    {"help", "h", DebugVerb::kHelp},
};

// These words start clauses and also end the unquoted value of the clause before them, so a value
// that holds one of them as a word must be quoted.
constexpr std::array<std::string_view, 7> kClauses = {"if",   "pass",  "group", "log",
                                                      "eval", "stack", "nostop"};

// The cast keeps UTF-8 bytes from reaching isspace as negative values, which it does not accept.
bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view AText) {
  while (!AText.empty() && IsSpace(AText.front())) AText.remove_prefix(1);
  while (!AText.empty() && IsSpace(AText.back())) AText.remove_suffix(1);
  return AText;
}

// The first word of AText and what follows it (trimmed).
std::pair<std::string_view, std::string_view> SplitWord(std::string_view AText) {
  AText = Trim(AText);
  size_t end = 0;
  while (end < AText.size() && !IsSpace(AText[end])) ++end;
  // Both parts are views into AText, which ParseClauses relies on to turn them back into offsets.
  return {AText.substr(0, end), Trim(AText.substr(end))};
}

std::optional<int32_t> Number(std::string_view AText) {
  int32_t value = 0;
  // The whole text must be consumed: "12x", "" and "+3" fail, as does any value outside int32.
  const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
  if (error != std::errc() || end != AText.data() + AText.size()) return std::nullopt;
  return value;
}

bool IsClause(std::string_view AWord) {
  for (std::string_view clause : kClauses)
    if (clause == AWord) return true;
  return false;
}

// The words of AText with their offsets.
std::vector<std::pair<size_t, std::string_view>> Words(std::string_view AText) {
  std::vector<std::pair<size_t, std::string_view>> words;
  size_t at = 0;
  while (at < AText.size()) {
    while (at < AText.size() && IsSpace(AText[at])) ++at;
    const size_t start = at;
    while (at < AText.size() && !IsSpace(AText[at])) ++at;
    if (at > start) words.emplace_back(start, AText.substr(start, at - start));
  }
  return words;
}

// Reads the clauses after the place; false with AError set when one is wrong.
bool ParseClauses(std::string_view AText, BreakSpec& ASpec, std::string& AError) {
  size_t at = 0;
  while (true) {
    const auto [clause, rest] = SplitWord(AText.substr(at));
    if (clause.empty()) return true;
    if (!IsClause(clause)) {
      AError = "break: '" + std::string(clause) + "' is not one of if, pass, group, log, eval, " +
               "stack, nostop";
      return false;
    }
    // rest points into AText, so the pointer difference is its offset; reading the value below
    // then moves at past that value.
    at = static_cast<size_t>(rest.data() - AText.data());
    // nostop takes no value. A repeated clause overwrites the earlier one, so "if a if b" keeps
    // the condition "b".
    if (clause == "nostop") {
      ASpec.NoStop = true;
      continue;
    }
    // The value runs to the next clause word, or is quoted: "text".
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      // There are no escapes: the value ends at the next quote, and at moves past that quote.
      const size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) {
        AError = "break: a quote of '" + std::string(clause) + "' is not closed";
        return false;
      }
      value = std::string(rest.substr(1, close - 1));
      at += close + 1;
    } else {
      size_t end = rest.size();
      for (const auto& [offset, word] : Words(rest))
        if (IsClause(word)) {
          end = offset;
          break;
        }
      value = std::string(Trim(rest.substr(0, end)));
      at += end;
    }
    // An empty value comes from "if log x", from a clause at the very end, or from a quoted "".
    if (value.empty()) {
      AError = "break: '" + std::string(clause) + "' needs a value";
      return false;
    }
    if (clause == "if") {
      ASpec.Condition = value;
    } else if (clause == "group") {
      ASpec.Group = value;
    } else if (clause == "log") {
      ASpec.LogMessage = value;
    } else if (clause == "eval") {
      ASpec.EvalExpression = value;
    } else if (clause == "pass") {
      // A missing count, a non-numeric one and anything below 1 all fail here.
      ASpec.PassCount = Number(value);
      if (!ASpec.PassCount || *ASpec.PassCount < 1) {
        AError = "break: pass needs a count of 1 or more";
        return false;
      }
    } else {  // stack
      // "all" maps to the all-frames constant; otherwise a number of at least 1 is needed.
      ASpec.LogStackFrames =
          value == "all" ? std::optional<int32_t>(qob::kLogAllStackFrames) : Number(value);
      if (!ASpec.LogStackFrames || *ASpec.LogStackFrames < 1) {
        AError = "break: stack needs a number of frames of 1 or more, or all";
        return false;
      }
    }
  }
}

void ParseBreak(std::string_view AArgs, DebugCommand& ACommand) {
  const auto [place, clauses] = SplitWord(AArgs);
  const size_t colon = place.rfind(':');
  const std::string_view lineText =
      colon == std::string_view::npos ? place : place.substr(colon + 1);
  const std::optional<int32_t> line = Number(lineText);
  if (place.empty() || !line || *line < 1) {
    ACommand.Error =
        "break: expected [FILE:]LINE with LINE from 1, got '" + std::string(place) + "'";
    return;
  }
  if (colon != std::string_view::npos) ACommand.Break.File = std::string(place.substr(0, colon));
  ACommand.Break.Line = *line;
  ParseClauses(clauses, ACommand.Break, ACommand.Error);
}

// `enable N`, `enable group NAME` (and disable).
void ParseSwitch(std::string_view AName, std::string_view AArgs, DebugCommand& ACommand) {
  const auto [first, rest] = SplitWord(AArgs);
  // "group" followed by a name keeps the whole rest, spaces included, as Text and leaves Number
  // empty, which is how SwitchBreakpoints tells the two forms apart. "enable group" with nothing
  // after it falls through and fails as a number.
  if (first == "group" && !rest.empty()) {
    ACommand.Text = std::string(rest);
    return;
  }
  // The whole argument must be one number, so "enable 3 4" fails.
  ACommand.Number = Number(AArgs);
  if (!ACommand.Number)
    ACommand.Error = std::string(AName) + ": expected a breakpoint number or group NAME";
}

}  // namespace

DebugCommand ParseDebugCommand(std::string_view ALine) {
  DebugCommand command;
  const auto [word, args] = SplitWord(ALine);
  if (word.empty()) return command;
  // A non-empty first word starts out as unknown and keeps its text, so the message for an unknown
  // command can name it; the print and group forms replace Text later.
  command.Verb = DebugVerb::kUnknown;
  command.Text = std::string(word);
  for (const VerbName& verb : kVerbs)
    if (word == verb.Name || (!verb.Short.empty() && word == verb.Short)) command.Verb = verb.Verb;
  switch (command.Verb) {
    case DebugVerb::kBreak:
      ParseBreak(args, command);
      break;
    case DebugVerb::kDelete:
      command.Number = Number(args);
      if (!command.Number) command.Error = "delete: expected a breakpoint number";
      break;
    case DebugVerb::kEnable:
    case DebugVerb::kDisable:
      ParseSwitch(word, args, command);
      break;
    case DebugVerb::kInfoBreakpoints:
      // An empty argument fails too, so "info" on its own is an error.
      if (args != "breakpoints" && args != "b" && args != "break")
        command.Error = "info: only 'info breakpoints' is known";
      break;
    case DebugVerb::kFrame:
      // Without a number, Number stays empty and the current frame is shown again.
      if (!args.empty()) {
        command.Number = Number(args);
        if (!command.Number || *command.Number < 0)
          command.Error = "frame: expected a frame number from 0";
      }
      break;
    case DebugVerb::kPrint:
      command.Text = std::string(args);
      if (args.empty()) command.Error = "print: expected an expression";
      break;
    default:
      break;
  }
  return command;
}

std::string DebugHelpLine() {
  return "Commands: break [FILE:]LINE [if EXPR] [pass N] [group NAME] [log TEXT] [eval EXPR] "
         "[stack N|all] [nostop] (b), delete N, enable/disable N|group NAME, info breakpoints, "
         "run (r), continue (c), step (s), next (n), abort, backtrace (bt), frame N (f), locals, "
         "print EXPR (p), list (l), quit (q)";
}

}  // namespace tresk
