#include "run_command.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "abort_watch.h"
#include "dump_listing.h"
#include "error_report.h"
#include "host/script_control.h"
#include "languages.h"
#include "rtl/numconv.h"
#include "source_file.h"
#include "terminal_text.h"
#include "value_text.h"
#include "vm/vm_runtime_error.h"

namespace tresk {

namespace {

using qob::Variant;
using qob::WideString;

qob::TQOBScriptLanguage ChooseLanguage(const RunOptions& AOptions) {
  if (AOptions.Language) {
    if (auto language = LanguageByName(*AOptions.Language)) return *language;
    throw UsageError("unknown language '" + *AOptions.Language + "' (known: " + LanguageNameList() +
                     ")");
  }
  if (auto language = LanguageByExtension(AOptions.File)) return *language;
  if (AOptions.File == "-") throw UsageError("reading standard input needs --lang NAME");
  throw UsageError("cannot tell the language of '" + AOptions.File +
                   "' from its extension; use --lang NAME (extensions: " + ExtensionList() + ")");
}

// A command-line value: a number when it reads as one, otherwise text.
Variant ValueFromArgument(const std::string& AText) {
  const WideString text = WideString::FromUtf8(AText);
  int64_t integer = 0;
  if (qob::TryStrToInt64(text.view(), integer)) {
    if (integer >= INT32_MIN && integer <= INT32_MAX) return Variant(static_cast<int32_t>(integer));
    return Variant(integer);
  }
  double real = 0;
  if (qob::TryStrToFloat(text.view(), real, qob::TFormatSettings::Invariant()) &&
      std::isfinite(real))
    return Variant(real);
  return Variant(text);
}

std::pair<WideString, Variant> SplitValueOption(const std::string& AOption) {
  const size_t equals = AOption.find('=');
  if (equals == std::string::npos || equals == 0)
    throw UsageError("--value expects NAME=VALUE, got '" + AOption + "'");
  return {WideString::FromUtf8(AOption.substr(0, equals)),
          ValueFromArgument(AOption.substr(equals + 1))};
}

void PrintResult(const Variant& AValue) {
  if (std::optional<std::string> text = ValueText(AValue))
    std::cout << ForTerminal(*text) << '\n' << std::flush;
}

// The script's part of the run: everything that may raise a script error.
// AErrors learns which dynamic text runs, so that errors in it show it.
void RunInControl(qob::TQOBScriptControl& AControl, const RunOptions& AOptions, AbortWatch& AWatch,
                  ErrorContext& AErrors) {
  AControl.Prepare();
  if (AOptions.Dump) {
    DumpListings(AControl, std::cout);
    return;
  }
  AWatch.SetTarget([&AControl] { AControl.Abort(); });
  // The control stays open on a runtime error: the watcher may still be
  // aborting its runner, so only this thread closes it, after ClearTarget.
  AControl.Open(false);
  if (AOptions.Exec) {
    AErrors.Dynamic = ScriptText{"<exec>", WideString::FromUtf8(*AOptions.Exec)};
    AControl.ExecuteStatement(AErrors.Dynamic->Text);
  }
  if (AOptions.Eval) {
    AErrors.Dynamic = ScriptText{"<eval>", WideString::FromUtf8(*AOptions.Eval)};
    PrintResult(AControl.Eval(AErrors.Dynamic->Text));
  }
  AErrors.Dynamic.reset();
  if (!AOptions.Call.empty()) {
    std::vector<Variant> args;
    for (size_t i = 1; i < AOptions.Call.size(); ++i)
      args.push_back(ValueFromArgument(AOptions.Call[i]));
    PrintResult(AControl.RunProc(WideString::FromUtf8(AOptions.Call[0]), args));
  }
}

// The control's limits as the options ask; wrong values are usage errors.
qob::TQOBVMLimits LimitsOf(const RunOptions& AOptions) {
  qob::TQOBVMLimits limits;
  if (AOptions.TimeoutSeconds) {
    if (!(*AOptions.TimeoutSeconds > 0) || *AOptions.TimeoutSeconds > 1e6)
      throw UsageError("--timeout expects a number of seconds above 0");
    limits.TimeLimit = std::chrono::milliseconds(
        std::max<long long>(1, std::llround(*AOptions.TimeoutSeconds * 1000)));
  }
  if (AOptions.MaxDepth) {
    if (*AOptions.MaxDepth < 1) throw UsageError("--max-depth expects a number above 0");
    limits.MaxCallDepth = *AOptions.MaxDepth;
  }
  if (AOptions.MaxMemoryMB) {
    if (!(*AOptions.MaxMemoryMB > 0) || *AOptions.MaxMemoryMB > 1e6)
      throw UsageError("--max-memory expects a number of megabytes above 0");
    limits.MaxMemory = std::llround(*AOptions.MaxMemoryMB * 1024 * 1024);
  }
  return limits;
}

void ExpireWatch(void* AWatch, qob::TObject* /*ASender*/) {
  static_cast<AbortWatch*>(AWatch)->Expire();
}

}  // namespace

int RunScript(const RunOptions& AOptions) {
  const qob::TQOBVMLimits limits = LimitsOf(AOptions);
  const qob::TQOBScriptLanguage language = ChooseLanguage(AOptions);
  std::vector<std::pair<WideString, Variant>> values;
  for (const std::string& option : AOptions.Values) values.push_back(SplitValueOption(option));

  ErrorContext errors;
  errors.File.Name = AOptions.File == "-" ? "<stdin>" : AOptions.File;
  errors.NoSourceInfo = AOptions.NoSourceInfo;
  // An abort may surface as whatever the script was waiting in; its place says little.
  const std::string abortReport =
      ErrorReport(errors, WideString(qob::RuntimeErrorMessage(qob::retAborted)));
  AbortWatch watch(abortReport);
  WideString text;
  try {
    text = ReadScriptFile(AOptions.File);
  } catch (const SourceFileError& e) {
    throw UsageError(e.what());
  }

  qob::TQOBScriptControl control(nullptr);
  errors.Control = &control;
  int status = kExitOk;
  try {
    control.SetLanguage(language);
    control.SetExceptionSourceInfo(!AOptions.NoSourceInfo);
    control.SetMaxCallDepth(limits.MaxCallDepth);
    control.SetMaxMemory(limits.MaxMemory);
    control.SetTimeLimit(limits.TimeLimit);
    control.SetOnTimeLimit(qob::MakeNotifyEvent(&ExpireWatch, &watch));
    control.Source().SetText(text.view());
    // The text as the control compiles it, so that lines and positions agree.
    errors.File.Text = control.Source().Text();
    for (const auto& [name, value] : values) control.AddOrSetValue(name, value);
    RunInControl(control, AOptions, watch, errors);
  } catch (...) {
    watch.ClearTarget();
    std::cout.flush();
    std::cerr << (watch.Fired() ? abortReport : CurrentErrorReport(errors));
    status = kExitScriptError;
  }
  watch.ClearTarget();
  return status;
}

}  // namespace tresk
