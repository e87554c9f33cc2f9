/*
 * Builds one script control per file, FILE first and then each --with file, checks the language
 * and the --max-depth, --max-memory and --timeout values, and keeps each control's source text in
 * an error context for reports. Prepare compiles every control and then publishes each one's code
 * object in every other under its file stem. Open runs the --with global code before FILE's, and
 * Close undoes both so that Prepare may run again. Each step moves the error context's Current
 * index, so a failure is reported against the script at work.
 */
#include "script_set.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "argument_values.h"
#include "languages.h"
#include "rtl/unicode.h"
#include "source_file.h"
#include "wrappers/system_types.h"

namespace tresk {

namespace {

using qob::WideString;

// A --lang name wins over the extension, and only FILE is passed one; the standard-input message
// comes only when the extension lookup finds nothing for '-'.
qob::TQOBScriptLanguage FileLanguage(const std::string& APath,
                                     const std::optional<std::string>& AName) {
  if (AName) {
    if (auto language = LanguageByName(*AName)) return *language;
    throw UsageError("unknown language '" + *AName + "' (known: " + LanguageNameList() + ")");
  }
  if (auto language = LanguageByExtension(APath)) return *language;
  if (APath == "-") throw UsageError("reading standard input needs --lang NAME");
  throw UsageError("cannot tell the language of '" + APath +
                   "' from its extension; use --lang NAME (extensions: " + ExtensionList() + ")");
}

// Unreadable or undecodable files end as usage errors, not script errors.
WideString ReadText(const std::string& APath) {
  try {
    return ReadScriptFile(APath);
  } catch (const SourceFileError& e) {
    throw UsageError(e.what());
  }
}

}  // namespace

ScriptSet::ScriptSet(const RunOptions& AOptions, qob::TQOBScriptDebugger* ADebugger) {
  std::vector<std::pair<WideString, qob::Variant>> values;
  for (const std::string& option : AOptions.Values) values.push_back(SplitValueOption(option));
  std::vector<std::string> paths{AOptions.File};
  paths.insert(paths.end(), AOptions.With.begin(), AOptions.With.end());
  // Index 0 is FILE, so it alone may be standard input and take --lang.
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (i > 0 && path == "-") throw UsageError("--with cannot read standard input");
    const qob::TQOBScriptLanguage language =
        FileLanguage(path, i == 0 ? AOptions.Language : std::nullopt);
    const std::string stem = path == "-" ? "" : std::filesystem::path(path).stem().string();
    // Each stem is checked with SameText against the stems taken so far, so lib.vb and lib.js
    // clash; standard input's empty stem never does.
    for (const std::string& other : FStems)
      if (!stem.empty() &&
          qob::SameText(WideString::FromUtf8(other).view(), WideString::FromUtf8(stem).view()))
        throw UsageError("two scripts would both be published as '" + stem + "'");
    const WideString text = ReadText(path);

    auto control = std::make_unique<qob::TQOBScriptControl>(nullptr);
    control->SetLanguage(language);
    control->SetExceptionSourceInfo(!AOptions.NoSourceInfo);
    // Messages the script shows from caught errors name it by its file.
    control->SetSourceName(WideString::FromUtf8(
        path == "-" ? "<stdin>" : std::filesystem::path(path).filename().string()));
    // The limits are checked inside the loop, so a wrong value raises while the first control is
    // being set up.
    if (AOptions.MaxDepth) {
      if (*AOptions.MaxDepth < 1) throw UsageError("--max-depth expects a number above 0");
      control->SetMaxCallDepth(*AOptions.MaxDepth);
    }
    if (AOptions.MaxMemoryMB) {
      if (!(*AOptions.MaxMemoryMB > 0) || *AOptions.MaxMemoryMB > 1e6)
        throw UsageError("--max-memory expects a number of megabytes above 0");
      // Megabytes become bytes, so 1.5 gives 1572864. The upper bound of 1e6 keeps llround in
      // range, and NaN fails the test for being above 0.
      control->SetMaxMemory(std::llround(*AOptions.MaxMemoryMB * 1024 * 1024));
    }
    if (const std::optional<std::chrono::milliseconds> limit = TimeLimit(AOptions))
      control->SetTimeLimit(*limit);
    control->Source().SetText(text.view());
    // The runtime's units: System by name (System.Copy, ...), the exception
    // classes as global names (on E: Exception do, raise Exception.Create).
    control->AddUnit(qob::System_sw::Class(), false);
    control->AddUnit(qob::SysUtils_sw::Class(), true);
    for (const auto& [name, value] : values) control->AddOrSetValue(name, value);
    const std::string name = path == "-" ? "<stdin>" : path;
    if (ADebugger) {
      control->SetDebugger(ADebugger);
      control->SetDebugName(WideString::FromUtf8(name));
    }
    // The text as the control compiles it, so that lines and positions agree.
    FErrors.Scripts.push_back({control.get(), {name, control->Source().Text()}});
    FControls.push_back(std::move(control));
    FStems.push_back(stem);
  }
  FErrors.NoSourceInfo = AOptions.NoSourceInfo;
}

// Each Close error is swallowed so that the remaining controls still close.
ScriptSet::~ScriptSet() {
  // Published code objects refer across controls: every script stops before any goes.
  for (const auto& control : FControls) try {
      control->Close(false, false);
    } catch (...) {
      // Closing raises only from inside the script; the destructor closes again.
    }
}

// A linear search; a null pointer or a control of another set gives Count().
size_t ScriptSet::IndexOf(const qob::TQOBScriptControl* AControl) const noexcept {
  for (size_t i = 0; i < FControls.size(); ++i)
    if (FControls[i].get() == AControl) return i;
  return FControls.size();
}

// Every control is compiled before any is published, because publishing needs each other control's
// Script(). Current is the loop variable, so if Prepare throws it names the failing script.
void ScriptSet::Prepare() {
  for (FErrors.Current = 0; FErrors.Current < Count(); ++FErrors.Current)
    Control(FErrors.Current).Prepare();
  for (FErrors.Current = 0; FErrors.Current < Count(); ++FErrors.Current)
    for (size_t other = 0; other < Count(); ++other)
      if (other != FErrors.Current && !FStems[other].empty())
        Control(FErrors.Current)
            .AddObject(WideString::FromUtf8(FStems[other]), Control(other).Script(), false);
  FErrors.Current = 0;
}

void ScriptSet::Open() {
  // The loop starts at 1 so that FILE's global code runs last. Current is set to 0 first so that
  // its errors point at FILE.
  for (FErrors.Current = 1; FErrors.Current < Count(); ++FErrors.Current)
    Control(FErrors.Current).Open(false);
  FErrors.Current = 0;
  Main().Open(false);
}

void ScriptSet::Close() {
  // Every control is closed before any published object is removed. Unlike the destructor, this
  // lets Close errors propagate.
  for (const auto& control : FControls) control->Close(false, false);
  for (size_t i = 0; i < Count(); ++i)
    for (size_t other = 0; other < Count(); ++other)
      if (other != i && !FStems[other].empty())
        Control(i).RemoveObject(WideString::FromUtf8(FStems[other]));
}

// Each control's exception is caught separately, so one failure does not stop the abort of the
// rest.
void ScriptSet::Abort() {
  for (const auto& control : FControls) try {
      control->Abort();
    } catch (const qob::Exception&) {
      // Not prepared yet, or closed meanwhile: nothing of it runs.
    }
}

}  // namespace tresk
