// `tresk debug`: one command line read into a command, its arguments checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tresk {

enum class DebugVerb {
  kNone,  // an empty line
  kBreak,
  kDelete,
  kEnable,
  kDisable,
  kInfoBreakpoints,
  kRun,
  kContinue,
  kStep,
  kNext,
  kAbort,
  kBacktrace,
  kFrame,
  kLocals,
  kPrint,
  kList,
  kQuit,
  kHelp,
  kUnknown,
};

// `break [FILE:]LINE [if EXPR] [pass N] [group NAME] [log TEXT] [eval EXPR]
// [stack N|all] [nostop]`; LINE counts from 1.
struct BreakSpec {
  std::string File;  // empty: the current script
  int32_t Line = 0;
  std::optional<std::string> Condition;
  std::optional<int32_t> PassCount;
  std::optional<std::string> Group;
  std::optional<std::string> LogMessage;
  std::optional<std::string> EvalExpression;
  std::optional<int32_t> LogStackFrames;  // kLogAllStackFrames for all
  bool NoStop = false;
};

struct DebugCommand {
  DebugVerb Verb = DebugVerb::kNone;
  std::optional<int32_t> Number;  // delete, enable, disable, frame
  std::string Text;               // print's expression, enable/disable's group, unknown's word
  BreakSpec Break;
  std::string Error;  // set when the arguments are wrong: what to tell the user
};

DebugCommand ParseDebugCommand(std::string_view ALine);

// The one-line help printed for an unknown command.
std::string DebugHelpLine();

}  // namespace tresk
