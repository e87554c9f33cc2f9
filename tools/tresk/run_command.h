// `tresk run`: a script in a script control of its own, with the scripts it
// calls (--with) in theirs.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tresk {

struct RunOptions {
  std::string File;  // "-" reads standard input
  std::optional<std::string> Language;
  bool NoSourceInfo = false;
  std::vector<std::string> Values;  // NAME=VALUE
  std::vector<std::string> With;    // further script files, prepared and opened before FILE
  std::vector<std::string> Call;    // PROC ARG...
  std::optional<std::string> Eval;
  std::optional<std::string> Exec;
  std::optional<double> TimeoutSeconds;
  std::optional<int32_t> MaxDepth;    // nesting of script calls
  std::optional<double> MaxMemoryMB;  // strings and arrays a script holds at once
  bool Dump = false;                  // print the byte code instead of running the script
};

// Wrong use of the command line: reported like a parse error (exit status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitScriptError = 1;
inline constexpr int kExitUsage = 2;

class ScriptSet;

// The --timeout limit of each call into a script (its global code, --exec, --eval,
// --call); a wrong one raises UsageError.
std::optional<std::chrono::milliseconds> TimeLimit(const RunOptions& AOptions);
// What runs in FILE's control after the global code: --exec, --eval and
// --call, printing results to stdout.
void RunAfterGlobalCode(ScriptSet& AScripts, const RunOptions& AOptions);
// The report of a script that was aborted (timeout, Ctrl+C).
std::string AbortReport(const RunOptions& AOptions);

// Runs the script as the options say and answers the exit status; script
// errors are reported on stderr as error_report.h shows them, wrong use
// raises UsageError.
int RunScript(const RunOptions& AOptions);

}  // namespace tresk
