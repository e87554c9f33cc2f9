/*
 * Runs `tresk debug`: a DebugSession owns a debugger and the session's scripts and executes
 * commands read line by line. Commands are read at top level before and between runs, and again
 * inside Stopped, the debugger's break callback, which runs a nested CommandLoop until a resume or
 * quit command and then resumes the debugger with FResume. FStopped and FRunning tell each command
 * which state it is in, and FRunLock orders Interrupt, which the abort watcher's thread calls on
 * Ctrl+C, against the start and end of a run. Breakpoints get session numbers, kept in
 * FBreakpoints.
 */
#include "debug_session.h"

#include <filesystem>
#include <iostream>

#include "abort_watch.h"
#include "debug_printing.h"
#include "debugger/debugger_errors.h"
#include "debugger/stack_frame.h"
#include "debugger/variables.h"
#include "host/script_control.h"
#include "rtl/format.h"
#include "terminal_text.h"

namespace tresk {

namespace {

using qob::WideString;

constexpr int32_t kListRadius = 5;

std::string Utf8(const WideString& AText) {
  return ForTerminal(AText.ToUtf8());
}

}  // namespace

DebugSession::DebugSession(const RunOptions& AOptions, LineReader& AReader)
    : FOptions(AOptions), FReader(AReader), FScripts(AOptions, &FDebugger) {
  FDebugger.SetIsSynchBreaks(true);
  FDebugger.SetOnBreak(qob::TQOBBreakEvent::Of<DebugSession, &DebugSession::Stopped>(this));
  FDebugger.SetOnFormatDebugMsg(
      qob::TQOBFormatDebugMsgEvent::Of<DebugSession, &DebugSession::FormatLogMessage>(this));
  FDebugger.SetOnLogMessage(qob::TQOBLogMessageEvent::Of<DebugSession, &DebugSession::Log>(this));
  FDebugger.SetOnInvalidBreakpoint(
      qob::TQOBInvalidBreakpointEvent::Of<DebugSession, &DebugSession::InvalidBreakpoint>(this));
}

int DebugSession::Run() {
  try {
    // A script that fails to prepare ends the session before any command is read; errors during
    // later runs do not change the exit status.
    FScripts.Prepare();
  } catch (...) {
    std::cout.flush();
    std::cerr << CurrentErrorReport(FScripts.Errors());
    return kExitScriptError;
  }
  CommandLoop();
  return kExitOk;
}

void DebugSession::Interrupt() {
  // Under the lock a run's start and end wait: a request is made within the
  // run it was meant for, or not at all.
  std::lock_guard guard(FRunLock);
  // Acts only while a run is going and not already held at a break; a CauseBreak that throws is
  // ignored.
  if (FRunning && !FStopped) try {
      FDebugger.CauseBreak();
    } catch (const std::exception&) {
      // No script to break into any more.
    }
}

void DebugSession::CommandLoop() {
  while (!FQuit) {
    // Flushed before each read so that the last command's output appears before the session waits.
    std::cout.flush();
    const std::optional<std::string> line = FReader.ReadLine();
    // Inside Stopped, returning makes the script resume with rkAbort; at top level, FQuit ends the
    // loop and Run returns.
    if (!line) {
      // The end of the input ends the session, stopping a script that waits.
      FQuit = true;
      FResume = qob::rkAbort;
      return;
    }
    // Execute answers true only to leave a break: for a resume command, or for quit while stopped.
    if (Execute(ParseDebugCommand(*line))) return;
  }
}

bool DebugSession::Execute(const DebugCommand& ACommand) {
  // A command with an argument error is only reported, never carried out.
  if (!ACommand.Error.empty()) {
    std::cout << ACommand.Error << '\n';
    return false;
  }
  switch (ACommand.Verb) {
    case DebugVerb::kNone:
      return false;
    case DebugVerb::kBreak:
      SetBreakpoint(ACommand.Break);
      return false;
    case DebugVerb::kDelete:
      // NumberedBreakpoint reports a missing number itself. The number is erased before Delete, so
      // no later lookup finds the deleted breakpoint.
      if (qob::TQOBBreakpoint* breakpoint = NumberedBreakpoint(*ACommand.Number)) {
        FBreakpoints.erase(*ACommand.Number);
        breakpoint->Delete();
        std::cout << "Deleted breakpoint " << *ACommand.Number << '\n';
      }
      return false;
    case DebugVerb::kEnable:
    case DebugVerb::kDisable:
      SwitchBreakpoints(ACommand, ACommand.Verb == DebugVerb::kEnable);
      return false;
    case DebugVerb::kInfoBreakpoints:
      InfoBreakpoints();
      return false;
    case DebugVerb::kRun:
      // While the script is held at a break FRunning is still true, so a nested run cannot start
      // from the break's command loop.
      if (FRunning) {
        std::cout << "The script is running; use continue, step, next or abort.\n";
        return false;
      }
      RunScripts();
      return false;
    case DebugVerb::kContinue:
    case DebugVerb::kStep:
    case DebugVerb::kNext:
    case DebugVerb::kAbort:
      // Returning true leaves the nested loop in Stopped, which then resumes the debugger with
      // FResume.
      if (!CheckStopped()) return false;
      FResume = ACommand.Verb == DebugVerb::kContinue ? qob::rkContinue
                : ACommand.Verb == DebugVerb::kStep   ? qob::rkStepInto
                : ACommand.Verb == DebugVerb::kNext   ? qob::rkStepOver
                                                      : qob::rkAbort;
      return true;
    case DebugVerb::kBacktrace:
      Backtrace();
      return false;
    case DebugVerb::kFrame:
      SelectFrame(ACommand);
      return false;
    case DebugVerb::kLocals:
      Locals();
      return false;
    case DebugVerb::kPrint:
      Print(ACommand.Text);
      return false;
    case DebugVerb::kList:
      List();
      return false;
    case DebugVerb::kQuit:
      // At a break this returns true, so the script resumes with rkAbort and RunScripts prints no
      // report because FQuit is set. At top level it returns false, and the loop's FQuit test ends
      // the session.
      FQuit = true;
      FResume = qob::rkAbort;
      return FStopped;
    case DebugVerb::kHelp:
      std::cout << DebugHelpLine() << '\n';
      return false;
    case DebugVerb::kUnknown:
      std::cout << "Unknown command '" << ACommand.Text << "'. " << DebugHelpLine() << '\n';
      return false;
  }
  return false;
}

// ------------------------------------------------------------------ running

void DebugSession::RunScripts() {
  // Marked as running before the scripts open, so an Interrupt during the run asks for a break.
  SetRunning(true);
  try {
    // Each run after the first closes and prepares the scripts again, so it starts from newly
    // prepared scripts.
    if (FRan) {
      FScripts.Close();
      FScripts.Prepare();
    }
    FRan = true;
    FDebugger.ResetBreakpointsState();
    FScripts.Open();
    RunAfterGlobalCode(FScripts, FOptions);
    std::cout << "Script finished.\n";
  } catch (...) {
    // Quitting aborts the script: nothing to report.
    if (!FQuit) std::cout << CurrentErrorReport(FScripts.Errors());
  }
  FScripts.Errors().Dynamic.reset();
  // A request this run's scripts did not take lapses when they close,
  // before the next run opens them again.
  SetRunning(false);
}

void DebugSession::SetRunning(bool ARunning) {
  std::lock_guard guard(FRunLock);
  FRunning = ARunning;
}

void DebugSession::Stopped(qob::TObject*, qob::TQOBScriptControl* AControl, int32_t ALine) {
  FStopped = true;
  FFrame = 0;
  std::string why = "break";
  // The reason comes from the debugger's break kind; a breakpoint reports its session number, or 0
  // when its place has none.
  if (FDebugger.BreakKind() == qob::bkStep) {
    why = "step";
  } else if (FDebugger.BreakKind() == qob::bkBreakpoint) {
    why = "breakpoint " +
          std::to_string(NumberOf(FDebugger.FindBreakpoint(AControl->DebugModule(), ALine)));
  }
  const std::shared_ptr<qob::TQOBStackFrame> top =
      FDebugger.StackFrameCount() > 0 ? FDebugger.StackFrames(0) : nullptr;
  // The top frame gives the file; with no frames, the script of AControl is used instead.
  const std::string file = top ? FrameFile(*top) : FScripts.Name(FScripts.IndexOf(AControl));
  std::cout << "Stopped at " << file << ':' << ALine + 1 << " (" << why << ")\n";
  // Dynamic code has no line in the script text, so no source line is printed for it.
  if (!top || !top->InDynamicCode()) PrintSourceLine(FScripts.IndexOf(AControl), ALine);
  // Continue is the default, replaced by whatever resume command ends the nested loop. FStopped is
  // cleared before resuming so that Interrupt can act again.
  FResume = qob::rkContinue;
  CommandLoop();
  FStopped = false;
  FDebugger.ResumeFromBreak(FResume);
}

void DebugSession::FormatLogMessage(qob::TObject*, qob::TQOBDebugMsgKind AKind,
                                    qob::TQOBBreakpoint* ABreakpoint, const WideString&,
                                    qob::TQOBStackFrame* AFrame, WideString& AMsg) {
  switch (AKind) {
    case qob::dmBreakpointReached: {
      // A stop says where it is; the line is worth printing for a breakpoint
      // that counts passes or goes on.
      if (ABreakpoint->PassCount() == 0 && ABreakpoint->Action().Break()) {
        AMsg = WideString();
        return;
      }
      // Lines count from 1 here, as everywhere in tresk.
      const WideString file = WideString::FromUtf8(Where(*ABreakpoint));
      // With CurrentPassCount 2 and PassCount 3 this reads "Breakpoint at main.qs:12. Pass 2 of
      // 3".
      AMsg = ABreakpoint->PassCount() == 0
                 ? qob::Format(u"Breakpoint at %s", {file})
                 : qob::Format(u"Breakpoint at %s. Pass %d of %d",
                               {file, ABreakpoint->CurrentPassCount(), ABreakpoint->PassCount()});
      return;
    }
    case qob::dmLogStackFrame:
      AMsg = WideString::FromUtf8("    " + FrameLine(*AFrame));
      return;
    default:
      return;
  }
}

void DebugSession::Log(qob::TObject*, qob::TQOBDebugMsgKind, const WideString& AMsg) {
  // Empty messages, such as the ones FormatLogMessage blanks, print nothing.
  if (!AMsg.empty()) std::cout << Utf8(AMsg) << '\n' << std::flush;
}

// -------------------------------------------------------------- breakpoints

void DebugSession::InvalidBreakpoint(qob::TObject*, qob::TQOBBreakpoint* ABreakpoint) {
  // A breakpoint being set reports its state itself, once it has a number.
  if (const int32_t number = NumberOf(ABreakpoint))
    std::cout << "Breakpoint " << number << " at " << Where(*ABreakpoint)
              << " is invalid: no code on that line\n";
}

std::string DebugSession::Where(const qob::TQOBBreakpoint& ABreakpoint) const {
  // A breakpoint without a module shows as "?"; its line is printed counting from 1.
  const std::string module = ABreakpoint.Module() ? ABreakpoint.Module()->Name().ToUtf8() : "?";
  return module + ':' + std::to_string(ABreakpoint.Line() + 1);
}

size_t DebugSession::ScriptOf(const std::string& AName) {
  // With no name, this is the selected frame's script while stopped, else the first script.
  if (AName.empty()) {
    if (FStopped && FFrame < FDebugger.StackFrameCount())
      if (qob::TQOBScriptControl* control = FDebugger.StackFrames(FFrame)->ScriptControl())
        return FScripts.IndexOf(control);
    return 0;
  }
  for (size_t i = 0; i < FScripts.Count(); ++i) {
    // A name matches the full path, its file name or its stem, so "lib/util.qs" answers to
    // "lib/util.qs", "util.qs" and "util"; the first match wins, and Count() means no match.
    const std::filesystem::path path(FScripts.Name(i));
    if (AName == FScripts.Name(i) || AName == path.filename().string() ||
        AName == path.stem().string())
      return i;
  }
  return FScripts.Count();
}

void DebugSession::SetBreakpoint(const BreakSpec& ASpec) {
  const size_t script = ScriptOf(ASpec.File);
  if (script >= FScripts.Count()) {
    std::cout << "No script '" << ASpec.File << "' in this session.\n";
    return;
  }
  qob::TQOBDebugModule* module = FScripts.Control(script).DebugModule();
  // BreakSpec counts lines from 1, the debugger from 0.
  qob::TQOBBreakpoint* breakpoint = FDebugger.SetBreakpoint(module, ASpec.Line - 1);
  int32_t number = NumberOf(breakpoint);
  // When the debugger returns a breakpoint already numbered, it keeps its number. A new one takes
  // FNextNumber, which only grows, so numbers are not reused after a delete.
  if (number == 0) {
    number = FNextNumber++;
    FBreakpoints[number] = breakpoint;
  }
  // Only the clauses given change a setting, but SetBreak runs every time, so setting a nostop
  // breakpoint again without nostop makes it stop again.
  if (ASpec.Condition) breakpoint->SetCondition(WideString::FromUtf8(*ASpec.Condition));
  if (ASpec.PassCount) breakpoint->SetPassCount(*ASpec.PassCount);
  if (ASpec.Group) breakpoint->SetGroup(WideString::FromUtf8(*ASpec.Group));
  qob::TQOBBreakpointAction& action = breakpoint->Action();
  if (ASpec.LogMessage) action.SetLogMessage(WideString::FromUtf8(*ASpec.LogMessage));
  if (ASpec.EvalExpression) action.SetEvalExpression(WideString::FromUtf8(*ASpec.EvalExpression));
  if (ASpec.LogStackFrames) action.SetLogStackFrames(*ASpec.LogStackFrames);
  action.SetBreak(!ASpec.NoStop);
  std::cout << "Breakpoint " << number << " at " << Where(*breakpoint);
  // Invalidity is printed here because InvalidBreakpoint skips breakpoints that do not yet have a
  // number.
  if (breakpoint->State() == qob::bsInvalid) std::cout << " is invalid: no code on that line";
  std::cout << '\n';
}

qob::TQOBBreakpoint* DebugSession::NumberedBreakpoint(int32_t ANumber) {
  auto found = FBreakpoints.find(ANumber);
  if (found != FBreakpoints.end()) return found->second;
  // The miss is reported here, so callers act only on a breakpoint that was found.
  std::cout << "No breakpoint " << ANumber << ".\n";
  return nullptr;
}

int32_t DebugSession::NumberOf(const qob::TQOBBreakpoint* ABreakpoint) const {
  for (const auto& [number, breakpoint] : FBreakpoints)
    if (breakpoint == ABreakpoint) return number;
  // 0 stands for a breakpoint this session has not numbered.
  return 0;
}

void DebugSession::SwitchBreakpoints(const DebugCommand& ACommand, bool AEnable) {
  const char* done = AEnable ? " enabled\n" : " disabled\n";
  // Without a number the command names a group, held in Text; the confirmation prints whether or
  // not any breakpoint belongs to that group.
  if (!ACommand.Number) {
    const WideString group = WideString::FromUtf8(ACommand.Text);
    if (AEnable) {
      FDebugger.EnableGroup(group);
    } else {
      FDebugger.DisableGroup(group);
    }
    std::cout << "Group " << ACommand.Text << done;
    return;
  }
  if (qob::TQOBBreakpoint* breakpoint = NumberedBreakpoint(*ACommand.Number)) {
    breakpoint->SetEnabled(AEnable);
    std::cout << "Breakpoint " << *ACommand.Number << done;
  }
}

void DebugSession::InfoBreakpoints() {
  if (FBreakpoints.empty()) std::cout << "No breakpoints.\n";
  for (const auto& [number, breakpoint] : FBreakpoints)
    std::cout << BreakpointText(number, Where(*breakpoint), *breakpoint) << '\n';
}

// ----------------------------------------------------------------- stopped

bool DebugSession::CheckStopped() const {
  if (FStopped) return true;
  std::cout << (FRunning ? "The script is running.\n" : "The script is not running; use run.\n");
  return false;
}

std::string DebugSession::FrameFile(const qob::TQOBStackFrame& AFrame) const {
  // A frame whose control is not in the session shows "?", and one whose text Errors does not hold
  // shows "<dynamic>".
  if (FScripts.IndexOf(AFrame.ScriptControl()) >= FScripts.Count()) return "?";
  const ScriptText* text = FScripts.Errors().TextOf(AFrame.ScriptControl(), AFrame.InDynamicCode());
  return text ? text->Name : "<dynamic>";
}

std::string DebugSession::FrameLine(const qob::TQOBStackFrame& AFrame) const {
  const std::string place = FrameFile(AFrame) + ':' + std::to_string(AFrame.Line() + 1);
  // Dynamic code describes itself by its whole text: its name says enough.
  return AFrame.InDynamicCode() ? place : place + " in " + Utf8(AFrame.LongDescription());
}

void DebugSession::PrintSourceLine(size_t AScript, int32_t ALine) const {
  if (AScript >= FScripts.Count()) return;
  // A radius of 0 lists just this line, marked with "=>".
  const std::vector<std::string> lines = SourceListing(FScripts.Text(AScript), ALine, 0, ALine);
  for (const std::string& line : lines) std::cout << line << '\n';
}

void DebugSession::Backtrace() {
  if (!CheckStopped()) return;
  for (int32_t i = 0; i < FDebugger.StackFrameCount(); ++i)
    std::cout << '#' << i << ' ' << FrameLine(*FDebugger.StackFrames(i)) << '\n';
}

void DebugSession::SelectFrame(const DebugCommand& ACommand) {
  if (!CheckStopped()) return;
  if (ACommand.Number) {
    // An out-of-range number leaves the selected frame as it was; negative numbers were already
    // refused by the parser.
    if (*ACommand.Number >= FDebugger.StackFrameCount()) {
      std::cout << "No frame " << *ACommand.Number << "; the stack has "
                << FDebugger.StackFrameCount() << ".\n";
      return;
    }
    FFrame = *ACommand.Number;
  }
  const std::shared_ptr<qob::TQOBStackFrame> frame = FDebugger.StackFrames(FFrame);
  std::cout << '#' << FFrame << ' ' << FrameLine(*frame) << '\n';
  if (!frame->InDynamicCode())
    PrintSourceLine(FScripts.IndexOf(frame->ScriptControl()), frame->Line());
}

void DebugSession::Locals() {
  if (!CheckStopped()) return;
  qob::TQOBVariables variables;
  FDebugger.StackFrames(FFrame)->GetVariables(variables);
  qob::TQOBVariable* root = variables.Root();
  if (!root || root->Count() == 0) {
    std::cout << "No variables.\n";
    return;
  }
  // Each variable prints with its direct children, one level down.
  for (int32_t i = 0; i < root->Count(); ++i)
    for (const std::string& line : VariableTree(*root->Items(i), 1)) std::cout << line << '\n';
}

void DebugSession::Print(const std::string& AExpression) {
  if (!CheckStopped()) return;
  qob::TQOBVariables result;
  try {
    // Evaluated in the selected frame, so a caller's locals can be printed after frame N.
    FDebugger.StackFrames(FFrame)->Eval(WideString::FromUtf8(AExpression), result);
  } catch (const qob::Exception& e) {
    // Engines raise what fails to evaluate; the session stays in the break.
    std::cout << AExpression << ": " << Utf8(e.Message()) << '\n';
    return;
  }
  for (const std::string& line : VariableTree(*result.Root(), 1)) std::cout << line << '\n';
}

void DebugSession::List() {
  size_t script = 0;
  // Before a stop, or in dynamic code, the listing covers the start of the first script with no
  // line marked.
  int32_t line = kListRadius;
  int32_t mark = -1;
  if (FStopped) {
    const std::shared_ptr<qob::TQOBStackFrame> frame = FDebugger.StackFrames(FFrame);
    if (!frame->InDynamicCode()) {
      script = FScripts.IndexOf(frame->ScriptControl());
      line = mark = frame->Line();
    }
  }
  for (const std::string& text : SourceListing(FScripts.Text(script), line, kListRadius, mark))
    std::cout << text << '\n';
}

// -------------------------------------------------------------------- entry

int DebugScripts(const RunOptions& AOptions) {
  // Commands come from standard input, so the script cannot be read from there as well.
  if (AOptions.File == "-")
    throw UsageError("tresk debug reads its commands from standard input; give FILE as a file");
  if (AOptions.TimeoutSeconds || AOptions.Dump)
    throw UsageError("--timeout and --dump do not apply to tresk debug");
  LineReader reader;
  DebugSession session(AOptions, reader);
  // The empty report and the callback make Ctrl+C break into the script through Interrupt instead
  // of aborting it. The watch is built after the session and so is destroyed first; its destructor
  // joins the watcher thread before the session goes away.
  AbortWatch watch(std::string(), [&session] { session.Interrupt(); });
  return session.Run();
}

}  // namespace tresk
