#include "run_command.h"

#include <cmath>
#include <iostream>

#include "abort_watch.h"
#include "argument_values.h"
#include "dump_listing.h"
#include "error_report.h"
#include "script_set.h"
#include "terminal_text.h"
#include "value_text.h"
#include "vm/vm_runtime_error.h"

namespace tresk {

namespace {

using qob::Variant;
using qob::WideString;

void PrintResult(const Variant& AValue) {
  if (std::optional<std::string> text = ValueText(AValue))
    std::cout << ForTerminal(*text) << '\n' << std::flush;
}

// The scripts' part of the run: everything that may raise a script error.
// The set's error context learns which dynamic text runs, so that errors in
// it show it.
void RunScripts(ScriptSet& AScripts, const RunOptions& AOptions, AbortWatch& AWatch) {
  AScripts.Prepare();
  if (AOptions.Dump) {
    DumpListings(AScripts.Main(), std::cout);
    return;
  }
  AWatch.SetTarget([&AScripts] { AScripts.Abort(); });
  // The controls stay open on a runtime error: the watcher may still be
  // aborting their runners, so only this thread closes them, after ClearTarget.
  AScripts.Open();
  RunAfterGlobalCode(AScripts, AOptions);
}

}  // namespace

std::optional<std::chrono::milliseconds> TimeLimit(const RunOptions& AOptions) {
  if (!AOptions.TimeoutSeconds) return std::nullopt;
  if (!(*AOptions.TimeoutSeconds > 0) || *AOptions.TimeoutSeconds > 1e6)
    throw UsageError("--timeout expects a number of seconds above 0");
  return std::chrono::milliseconds(std::llround(*AOptions.TimeoutSeconds * 1000));
}

void RunAfterGlobalCode(ScriptSet& AScripts, const RunOptions& AOptions) {
  ErrorContext& errors = AScripts.Errors();
  qob::TQOBScriptControl& control = AScripts.Main();
  if (AOptions.Exec) {
    errors.Dynamic = ScriptText{"<exec>", WideString::FromUtf8(*AOptions.Exec)};
    control.ExecuteStatement(errors.Dynamic->Text);
  }
  if (AOptions.Eval) {
    errors.Dynamic = ScriptText{"<eval>", WideString::FromUtf8(*AOptions.Eval)};
    PrintResult(control.Eval(errors.Dynamic->Text));
  }
  errors.Dynamic.reset();
  if (!AOptions.Call.empty()) {
    std::vector<Variant> args;
    for (size_t i = 1; i < AOptions.Call.size(); ++i)
      args.push_back(ValueFromArgument(AOptions.Call[i]));
    PrintResult(control.RunProc(WideString::FromUtf8(AOptions.Call[0]), args));
  }
}

std::string AbortReport(const RunOptions& AOptions) {
  ErrorContext context;
  context.Scripts.push_back({nullptr, {AOptions.File == "-" ? "<stdin>" : AOptions.File, {}}});
  context.NoSourceInfo = AOptions.NoSourceInfo;
  return ErrorReport(context, WideString(qob::RuntimeErrorMessage(qob::retAborted)));
}

int RunScript(const RunOptions& AOptions) {
  // An abort may surface as whatever the script was waiting in; its place says little.
  const std::string abortReport = AbortReport(AOptions);
  AbortWatch watch(abortReport);
  ScriptSet scripts(AOptions);
  // Each control limits each call from here by itself; the watch reports the abort and
  // ends a script that does not come back from it.
  for (size_t i = 0; i < scripts.Count(); ++i)
    scripts.Control(i).SetOnTimeLimit(
        qob::MakeNotifyEvent<AbortWatch, &AbortWatch::TimeIsUp>(&watch));
  int status = kExitOk;
  try {
    RunScripts(scripts, AOptions, watch);
  } catch (...) {
    watch.ClearTarget();
    std::cout.flush();
    std::cerr << (watch.Fired() ? abortReport : CurrentErrorReport(scripts.Errors()));
    status = kExitScriptError;
  }
  watch.ClearTarget();
  return status;
}

}  // namespace tresk
