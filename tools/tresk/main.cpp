// tresk: runs scripts of the QOB-Tresk languages from the command line.
#include <CLI/CLI.hpp>
#include <iostream>

#include "abort_watch.h"
#include "debug_session.h"
#include "languages.h"
#include "run_command.h"

#ifndef TRESK_VERSION
// The version string can be set at build time; otherwise --version prints "tresk unknown".
#define TRESK_VERSION "unknown"
#endif

namespace {

// The help footer of `tresk run`, shown after its option list.
constexpr const char* kRunFooter = R"(
The script runs in a script control of its own: every --value is published
before the script is compiled, then its global code runs. Every --with file is
prepared in a control of its own too (its language from its extension), and
each script's code object is published in every other one under its file's
stem, so that main.pas calls lib.vb's procedures as lib.Name and back; their
global code runs before FILE's. After FILE's global code, in this order,
--exec runs a statement, --eval prints the value of an expression and --call
runs a procedure, printing its result unless it has none. Call arguments that
read as numbers are passed as numbers, the others as text; the same holds for
--value. Message boxes print to stdout and input boxes read a line from stdin.

--dump compiles the script and prints its byte code (the global code, then
every procedure, each under its name) without running it.

Script errors print as "FILE:LINE:COL: error: MESSAGE" with the source line
and a caret under the column, and a run-time error with the script call stack
where it was raised ("  at FILE:LINE in PROC", innermost first); with
--no-source-info "error: MESSAGE" alone.
Exit status: 0 success, 1 compile or runtime error, 2 wrong use of the command
line or an unreadable file (printed as "error: MESSAGE").

Examples:
  tresk run examples/hello.pas
  tresk run calc.pas --value Rate=0.2 --call Total 100 250
  tresk run calc.pas --eval "Total(1, 2) * 2"
  echo "begin ShowMessage('hi'); end;" | tresk run - --lang pascal
  tresk run loop.pas --timeout 5
  tresk run calc.pas --dump
  tresk run main.pas --with lib.vb --call Main)";

// The help footer of `tresk debug`, which lists the commands DebugSession accepts.
constexpr const char* kDebugFooter = R"(
The scripts are prepared as for 'tresk run' (FILE, every --with file) and
attached to one debugger; nothing runs before the 'run' command. Commands, one
a line, read from the terminal with line editing and history, or as plain
lines from a pipe:
  break [FILE:]LINE [if EXPR] [pass N] [group NAME] [log TEXT] [eval EXPR]
        [stack N|all] [nostop]     set a breakpoint (b); FILE by path, name or stem
  delete N, enable N, disable N, enable group NAME, disable group NAME
  info breakpoints                 list the breakpoints
  run (r)                          run the global code, then --exec, --eval, --call
  continue (c), step (s), next (n), abort
                                   go on from a stop
  backtrace (bt), frame N (f)      the call stack across scripts; select a frame
  locals, print EXPR (p)           variables and values in the selected frame
  list (l)                         the source around the current line
  quit (q)
Lines count from 1. On a stop tresk prints where the script stopped and why
(a breakpoint, a step or a break) and the source line; Ctrl+C while a script
runs breaks into it.

Example:
  tresk debug main.pas --with lib.vb --call Main)";

// The options `tresk run` and `tresk debug` share; --dump and --timeout
// belong to run alone.
void AddScriptOptions(CLI::App& ACommand, tresk::RunOptions& AOptions, bool ADebug) {
  // Both subcommands bind their options into the same RunOptions, which is fine because exactly
  // one subcommand is parsed.
  ACommand
      .add_option("FILE", AOptions.File,
                  ADebug ? "script file to debug" : "script file to run; '-' reads standard input")
      ->required();
  ACommand
      .add_option("--lang", AOptions.Language,
                  "script language: " + tresk::LanguageNameList() +
                      "\n(default from the extension: " + tresk::ExtensionList() + ")")
      ->type_name("NAME");
  ACommand.add_flag("--no-source-info", AOptions.NoSourceInfo,
                    "leave the script position out of error messages");
  // With extra arguments disallowed, each --value takes exactly one NAME=VALUE, so several values
  // need the option repeated.
  ACommand
      .add_option("--value", AOptions.Values, "publish a named value to the script (repeatable)")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  ACommand
      .add_option("--with", AOptions.With,
                  "also prepare FILE2 in a control of its own, published in every script "
                  "under its file's stem (repeatable)")
      ->type_name("FILE2")
      ->allow_extra_args(false);
  // One or more arguments: the procedure name, then any number of call arguments.
  ACommand
      .add_option("--call", AOptions.Call, "after the global code, call procedure PROC with ARGs")
      ->type_name("PROC [ARG]")
      ->expected(1, -1);
  ACommand.add_option("--eval", AOptions.Eval, "evaluate an expression and print its value")
      ->type_name("EXPR");
  ACommand.add_option("--exec", AOptions.Exec, "execute a statement")->type_name("STMT");
  ACommand
      .add_option("--max-depth", AOptions.MaxDepth,
                  "deepest nesting of script calls (default 10000); deeper is a "
                  "\"Stack overflow\" error")
      ->type_name("N");
  ACommand
      .add_option("--max-memory", AOptions.MaxMemoryMB,
                  "megabytes of strings and arrays a script may hold at once; more is an "
                  "\"Out of memory\" error")
      ->type_name("MB");
  // The debug subcommand stops here, so --dump and --timeout are unknown to it and using them
  // there is a parse error.
  if (ADebug) return;
  // Combining --dump with --call, --eval or --exec is rejected by the parser, which gives the
  // usage exit status.
  ACommand
      .add_flag("--dump", AOptions.Dump,
                "print the byte code of the global code and of every procedure instead of "
                "running the script")
      ->excludes("--call", "--eval", "--exec");
  ACommand
      .add_option("--timeout", AOptions.TimeoutSeconds,
                  "abort a call into the script (its global code, --exec, --eval, --call) that "
                  "runs longer than SECONDS (Ctrl+C aborts it as well)")
      ->type_name("SECONDS");
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread leaves Ctrl+C to the watcher.
  tresk::AbortWatch::BlockSignals();

  CLI::App app{
      "tresk runs QOB-Tresk scripts (Pascal-like and VB-like languages, and scripts of\n"
      "the engines registered with the library) from the command line.",
      "tresk"};
  app.set_version_flag("--version", "tresk " TRESK_VERSION);
  // Exactly one of run or debug must be given.
  app.require_subcommand(1);
  app.footer("\nRun 'tresk run --help' for the options of a run.");

  tresk::RunOptions options;
  CLI::App* run = app.add_subcommand("run", "Compile and run a script file.");
  AddScriptOptions(*run, options, false);
  run->footer(kRunFooter);
  CLI::App* debug =
      app.add_subcommand("debug", "Debug a script file: breakpoints, stepping, call stack.");
  AddScriptOptions(*debug, options, true);
  debug->footer(kDebugFooter);

  // A bare `tresk` prints the top-level help to standard error and exits with the usage status
  // rather than running anything.
  if (argc <= 1) {
    std::cerr << app.help();
    return tresk::kExitUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Every other parse error gets the usage status.
    std::cerr << "error: " << e.what() << " (see 'tresk --help')\n";
    return tresk::kExitUsage;
  }

  try {
    // Because exactly one subcommand is required, run was parsed whenever debug was not.
    return debug->parsed() ? tresk::DebugScripts(options) : tresk::RunScript(options);
  } catch (const tresk::UsageError& e) {
    std::cerr << "error: " << e.what() << '\n';
    return tresk::kExitUsage;
  } catch (const std::exception& e) {
    // Setting the scripts up failed before any of them ran.
    std::cerr << "error: " << e.what() << '\n';
    return tresk::kExitScriptError;
  }
}
