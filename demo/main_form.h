// TMainForm: the demo's main window. ScriptA (VBScript) and ScriptB
// (JScript) side by side, both attached to one debugger and each published
// into the other; F5 toggles a breakpoint at the caret line, F9 runs
// ScriptA's Main on a worker thread (or continues from a break), F8/F7 step,
// Ctrl+F2 aborts, and the debugger window shows each break.
//
// Threads: widgets are touched on the user-interface thread only. The
// worker's start and end and the debugger's events arrive as queued calls
// carrying what they report by value; the window owns the worker and joins
// it, still serving its queued calls, before it closes or goes.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "debugger/script_debugger.h"
#include "host/script_control.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace demo {

class TDebugForm;
class TScriptThread;

// "Module, line: N" (the zero-based line), as the breakpoint list and the
// status bar name a place.
QString BreakpointText(const qob::TQOBDebugModule* AModule, int32_t ALine);

class TMainForm final : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* kInvalidMark = " {Invalid}";

  TMainForm();
  ~TMainForm() override;

  // The script components, the debugger first: the controls go first and detach themselves.
  qob::TQOBScriptDebugger Debugger{nullptr};
  qob::TQOBScriptControl ScriptA{nullptr};
  qob::TQOBScriptControl ScriptB{nullptr};

  QPlainTextEdit* ScriptAMemo;
  QPlainTextEdit* ScriptBMemo;
  QListWidget* BreakpointList;
  QLabel* StatusText;
  QAction* actSetBreakpoint;
  QAction* actRemoveBreakpoint;
  QAction* actRun;
  QAction* actStepOver;
  QAction* actStepInto;
  QAction* actAbort;
  QAction* actExit;
  TDebugForm* DebugForm() const noexcept { return FDebugForm.get(); }
  bool Running() const noexcept { return FRunning; }

  // The actions' handlers (what their shortcuts and menu items run).
  void SetBreakpointExecute();
  void RemoveBreakpointExecute();
  void RunExecute();
  void StepOverExecute();
  void StepIntoExecute();
  void AbortExecute();
  // Enables the actions as the focus and the run's state say.
  void UpdateActions();

 signals:
  // A run's worker reported its start, and its end.
  void RunStarted();
  void RunFinished();

 protected:
  void closeEvent(QCloseEvent* AEvent) override;
  // The first activation puts the focus into ScriptA's editor; later ones
  // leave it where the user put it.
  void changeEvent(QEvent* AEvent) override;

 private:
  // Runs a handler; whatever it raises is shown in a message box.
  void Guarded(const std::function<void()>& AHandler);
  void ShowError(const QString& AMessage);

  void BuildWidgets();
  void BuildActions();
  void RefreshBreakpointList();
  // The focused editor's module and its caret line.
  std::pair<qob::TQOBDebugModule*, int32_t> FocusedPlace();
  void ResumeFromBreak(qob::TQOBBreakResumeKind AKind);
  void HighlightLine(const qob::TQOBScriptControl* AControl, int32_t ALine);
  void ShowDebugForm();
  // Stops the run: a stopped thread resumes with abort, running code of both
  // scripts is aborted, and the worker goes no further step.
  void StopRun();
  void JoinWorker();

  // Called by the debugger on script or break threads; they only queue.
  void DebuggerBreak(qob::TObject* Sender, qob::TQOBScriptControl* AScriptControl, int32_t ALine);
  void DebuggerInvalidBreakpoint(qob::TObject* Sender, qob::TQOBBreakpoint* ABreakpoint);
  // Their queued halves and the worker's, on the user-interface thread.
  void ScriptStarted();
  void ScriptFinished(const std::optional<QString>& AError);
  void BreakReached(qob::TQOBScriptControl* AScriptControl, int32_t ALine);
  void MarkInvalid(quintptr ABreakpoint, const QString& AText);

  QPlainTextEdit* MemoOf(const qob::TQOBScriptControl* AControl) const;

  bool FRunning = false;
  bool FCloseAfterRun = false;
  bool FDestroying = false;
  bool FActivated = false;
  QMetaObject::Connection FFocusWatch;
  std::atomic<bool> FStopRequested{false};
  std::unique_ptr<TScriptThread> FWorker;
  // Before the components are destroyed, so its variables go first.
  std::unique_ptr<TDebugForm> FDebugForm;
};

}  // namespace demo
