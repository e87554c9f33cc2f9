// The scripts of one tresk run or debug session: FILE and every --with file,
// each in a script control of its own and in its own language, with each
// control's code object published in every other one under its file's stem
// (lib.vb as lib), so that the scripts call each other.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "error_report.h"
#include "host/script_control.h"
#include "run_command.h"

namespace qob {
class TQOBScriptDebugger;
}

namespace tresk {

class ScriptSet {
 public:
  // Reads the files and sets their controls up: source, language (FILE's
  // from --lang or its extension, the others' from their extensions) and
  // the --value values, published in every control. With ADebugger every
  // control is attached to it under its file's name. Unreadable files,
  // unknown languages and two files of one stem raise UsageError.
  ScriptSet(const RunOptions& AOptions, qob::TQOBScriptDebugger* ADebugger = nullptr);
  ScriptSet(const ScriptSet&) = delete;
  ScriptSet& operator=(const ScriptSet&) = delete;
  ~ScriptSet();

  size_t Count() const noexcept { return FControls.size(); }
  // 0 is FILE's control, then the --with files in order.
  qob::TQOBScriptControl& Control(size_t AIndex) const { return *FControls.at(AIndex); }
  qob::TQOBScriptControl& Main() const { return Control(0); }
  // The script's name in reports: its path, or <stdin>.
  const std::string& Name(size_t AIndex) const { return FErrors.Scripts.at(AIndex).File.Name; }
  // The index of a control of the set; Count() for another.
  size_t IndexOf(const qob::TQOBScriptControl* AControl) const noexcept;
  // The texts of the scripts, for error reports; Current follows the script at work.
  ErrorContext& Errors() noexcept { return FErrors; }
  const ErrorContext& Errors() const noexcept { return FErrors; }
  // The module source of a script as its control compiles it.
  const qob::WideString& Text(size_t AIndex) const { return FErrors.Scripts.at(AIndex).File.Text; }

  // Prepares every control in order, then publishes the code objects.
  void Prepare();
  // Runs the global code of every --with file in order, FILE's last.
  void Open();
  // Aborts every prepared script; callable from any thread.
  void Abort();
  // Closes every control and takes the published code objects back, so
  // that the set can be prepared again.
  void Close();

 private:
  std::vector<std::unique_ptr<qob::TQOBScriptControl>> FControls;
  std::vector<std::string> FStems;  // the published names; empty for standard input
  ErrorContext FErrors;
};

}  // namespace tresk
