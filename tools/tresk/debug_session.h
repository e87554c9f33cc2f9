// `tresk debug`: a terminal debugger over the script debugger component.
// The scripts of the run (FILE and every --with file) attach to one
// debugger in synchronous mode, so that a break stops the script on the
// session's own thread: the stop is printed and commands are read until one
// resumes the script. Ctrl+C while a script runs breaks into it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "debug_command_line.h"
#include "debugger/script_debugger.h"
#include "line_reader.h"
#include "run_command.h"
#include "script_set.h"

namespace tresk {

class DebugSession {
 public:
  DebugSession(const RunOptions& AOptions, LineReader& AReader);
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  // Prepares the scripts and reads commands until quit or the end of the
  // input; answers the exit status (1 when a script does not compile).
  int Run();
  // From any thread: breaks into a running script (Ctrl+C).
  void Interrupt();

 private:
  // Reads and executes commands until one resumes a stopped script (its
  // kind in FResume) or the session ends.
  void CommandLoop();
  // Executes one command; true when it resumes the stopped script.
  bool Execute(const DebugCommand& ACommand);
  void RunScripts();
  void SetRunning(bool ARunning);
  // The debugger's events.
  void Stopped(qob::TObject* ASender, qob::TQOBScriptControl* AControl, int32_t ALine);
  void FormatLogMessage(qob::TObject* ASender, qob::TQOBDebugMsgKind AKind,
                        qob::TQOBBreakpoint* ABreakpoint, const qob::WideString& AText,
                        qob::TQOBStackFrame* AFrame, qob::WideString& AMsg);
  void Log(qob::TObject* ASender, qob::TQOBDebugMsgKind AKind, const qob::WideString& AMsg);
  void InvalidBreakpoint(qob::TObject* ASender, qob::TQOBBreakpoint* ABreakpoint);

  void SetBreakpoint(const BreakSpec& ASpec);
  qob::TQOBBreakpoint* NumberedBreakpoint(int32_t ANumber);
  int32_t NumberOf(const qob::TQOBBreakpoint* ABreakpoint) const;
  void SwitchBreakpoints(const DebugCommand& ACommand, bool AEnable);
  void InfoBreakpoints();
  void Backtrace();
  void SelectFrame(const DebugCommand& ACommand);
  void Locals();
  void Print(const std::string& AExpression);
  void List();

  // "FILE:LINE" of a breakpoint (1-based).
  std::string Where(const qob::TQOBBreakpoint& ABreakpoint) const;
  // The script a breakpoint names: by its name, file name or stem; the
  // selected frame's script (FILE's when not stopped) for an empty name.
  size_t ScriptOf(const std::string& AName);
  // The name of a frame's text: its script, or <eval>/<exec> for dynamic code.
  std::string FrameFile(const qob::TQOBStackFrame& AFrame) const;
  std::string FrameLine(const qob::TQOBStackFrame& AFrame) const;
  bool CheckStopped() const;
  void PrintSourceLine(size_t AScript, int32_t ALine) const;

  const RunOptions& FOptions;
  LineReader& FReader;
  qob::TQOBScriptDebugger FDebugger{nullptr};
  // After the debugger: the controls go first and detach themselves.
  ScriptSet FScripts;
  std::map<int32_t, qob::TQOBBreakpoint*> FBreakpoints;  // by the number the user sees
  int32_t FNextNumber = 1;
  std::mutex FRunLock;  // FRunning changes and Ctrl+C's break requests, one at a time
  std::atomic<bool> FRunning{false};
  std::atomic<bool> FStopped{false};
  bool FRan = false;  // a run happened: the scripts are prepared again before the next
  bool FQuit = false;
  qob::TQOBBreakResumeKind FResume = qob::rkContinue;
  int32_t FFrame = 0;  // the selected frame while stopped
};

// `tresk debug` as the options say: the exit status.
int DebugScripts(const RunOptions& AOptions);

}  // namespace tresk
