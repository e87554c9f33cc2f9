#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "debug_form.h"
#include "debugger/breakpoint.h"
#include "debugger/debug_modules.h"
#include "qt_text.h"
#include "rtl/exceptions.h"
#include "script_thread.h"
#include "serving_wait.h"

namespace demo {

using namespace qob;

namespace {

const char* const kScriptAText =
    "Sub Main\n"
    "  ScriptB.Calc\n"
    "End Sub";
const char* const kScriptBText =
    "function Calc()\n"
    "{\n"
    "  var x = 5 + 7;\n"
    "  var y = x * 20;\n"
    "  var z = y + F();\n"
    "}\n"
    "\n"
    "function F()\n"
    "{\n"
    "  return 3 * 2;\n"
    "}";

// The list entry's breakpoint and its text without a mark.
constexpr int kBreakpointRole = Qt::UserRole;
constexpr int kPlainTextRole = Qt::UserRole + 1;

QPlainTextEdit* NewMemo(const char* AText) {
  auto* memo = new QPlainTextEdit(QString::fromUtf8(AText));
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The highlighted break line stays visible while the debugger window has the focus.
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  memo->setPalette(palette);
  return memo;
}

// A captioned widget: the label above it.
QWidget* Captioned(const char* ACaption, QWidget* AWidget) {
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(new QLabel(QString::fromUtf8(ACaption)));
  layout->addWidget(AWidget);
  return panel;
}

}  // namespace

QString BreakpointText(const TQOBDebugModule* AModule, int32_t ALine) {
  return ToQString(AModule->Name()) + QStringLiteral(", line: ") + QString::number(ALine);
}

TMainForm::TMainForm() {
  setWindowTitle(QStringLiteral("QOB-Tresk: Multi-Language Debugging"));
  Debugger.Modules().FindOrAdd(u"ScriptA");
  Debugger.Modules().FindOrAdd(u"ScriptB");
  ScriptA.SetName(u"ScriptA");
  ScriptA.SetLanguage(slVBScript);
  ScriptA.SetDebugger(&Debugger);
  ScriptA.SetDebugName(u"ScriptA");
  ScriptB.SetName(u"ScriptB");
  ScriptB.SetLanguage(slJScript);
  ScriptB.SetDebugger(&Debugger);
  ScriptB.SetDebugName(u"ScriptB");
  Debugger.SetOnBreak(TQOBBreakEvent::Of<TMainForm, &TMainForm::DebuggerBreak>(this));
  Debugger.SetOnInvalidBreakpoint(
      TQOBInvalidBreakpointEvent::Of<TMainForm, &TMainForm::DebuggerInvalidBreakpoint>(this));

  BuildWidgets();
  BuildActions();
  FDebugForm = std::make_unique<TDebugForm>(this);
  // The stepping keys work in the debugger window too.
  FDebugForm->addActions({actRun, actStepInto, actStepOver, actAbort});
  FDebugForm->UpdateView();

  resize(834, 568);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActions(); });
  UpdateActions();
}

TMainForm::~TMainForm() {
  // A run still going is stopped and its worker's last queued calls (a break
  // is resumed with abort at once) are served before it is joined; no script
  // runs afterwards that could report to the window.
  // The widgets go before the window's QObject part: no focus change may reach it then.
  disconnect(FFocusWatch);
  FDestroying = true;
  FCloseAfterRun = true;
  if (FRunning) StopRun();
  JoinWorker();
  Debugger.SetOnBreak({});
  Debugger.SetOnInvalidBreakpoint({});
}

void TMainForm::BuildWidgets() {
  ScriptAMemo = NewMemo(kScriptAText);
  ScriptBMemo = NewMemo(kScriptBText);
  auto* editors = new QSplitter(Qt::Horizontal);
  editors->addWidget(Captioned("ScriptA (VB Script):", ScriptAMemo));
  editors->addWidget(Captioned("ScriptB (Java Script):", ScriptBMemo));
  BreakpointList = new QListWidget;
  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(editors, 3);
  layout->addWidget(Captioned("Breakpoint list:", BreakpointList), 1);
  setCentralWidget(central);
  StatusText = new QLabel;
  statusBar()->addWidget(StatusText, 1);
}

void TMainForm::BuildActions() {
  auto action = [this](const char* ACaption, QKeySequence AShortcut,
                       void (TMainForm::*AHandler)()) {
    auto* result = new QAction(QString::fromUtf8(ACaption), this);
    result->setShortcut(AShortcut);
    connect(result, &QAction::triggered, this,
            [this, AHandler] { Guarded([&] { (this->*AHandler)(); }); });
    return result;
  };
  actSetBreakpoint = action("Set Breakpoint", Qt::Key_F5, &TMainForm::SetBreakpointExecute);
  actRemoveBreakpoint = action("Remove breakpoint", {}, &TMainForm::RemoveBreakpointExecute);
  actRun = action("Run", Qt::Key_F9, &TMainForm::RunExecute);
  actStepOver = action("Step Over", Qt::Key_F8, &TMainForm::StepOverExecute);
  actStepInto = action("Step Into", Qt::Key_F7, &TMainForm::StepIntoExecute);
  actAbort = action("Abort", QKeySequence(Qt::CTRL | Qt::Key_F2), &TMainForm::AbortExecute);
  actExit = new QAction(QStringLiteral("Exit"), this);
  connect(actExit, &QAction::triggered, this, &QWidget::close);

  // The shortcuts work wherever the focus is in the window, menus open or not.
  addActions({actSetBreakpoint, actRemoveBreakpoint, actRun, actStepOver, actStepInto, actAbort});
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  file->addAction(actExit);
  QMenu* breakpoints = menuBar()->addMenu(QStringLiteral("Breakpoints"));
  breakpoints->addActions({actSetBreakpoint, actRemoveBreakpoint});
  QMenu* run = menuBar()->addMenu(QStringLiteral("Run"));
  run->addActions({actRun, actStepInto, actStepOver, actAbort});
}

void TMainForm::Guarded(const std::function<void()>& AHandler) {
  try {
    AHandler();
  } catch (const qob::Exception& E) {
    ShowError(ToQString(E.Message()));
  } catch (const std::exception& E) {
    ShowError(QString::fromUtf8(E.what()));
  }
  UpdateActions();
}

void TMainForm::ShowError(const QString& AMessage) {
  QMessageBox::critical(this, windowTitle(), AMessage);
}

void TMainForm::UpdateActions() {
  const bool memoFocused = ScriptAMemo->hasFocus() || ScriptBMemo->hasFocus();
  const bool inBreak = Debugger.BreakKind() != bkNone;
  actSetBreakpoint->setEnabled(memoFocused);
  actRemoveBreakpoint->setEnabled(memoFocused);
  actRun->setEnabled(!FRunning || inBreak);
  actStepOver->setEnabled(inBreak);
  actStepInto->setEnabled(inBreak);
  actAbort->setEnabled(inBreak);
}

// ------------------------------------------------------------- breakpoints

std::pair<TQOBDebugModule*, int32_t> TMainForm::FocusedPlace() {
  QPlainTextEdit* memo = ScriptAMemo->hasFocus()   ? ScriptAMemo
                         : ScriptBMemo->hasFocus() ? ScriptBMemo
                                                   : nullptr;
  if (!memo) throw qob::Exception(u"No script code memo focused.");
  TQOBScriptControl& control = memo == ScriptAMemo ? ScriptA : ScriptB;
  return {control.DebugModule(), memo->textCursor().blockNumber()};
}

void TMainForm::SetBreakpointExecute() {
  auto [module, line] = FocusedPlace();
  if (TQOBBreakpoint* existing = Debugger.FindBreakpoint(module, line)) {
    existing->Delete();
  } else {
    Debugger.SetBreakpoint(module, line);
  }
  RefreshBreakpointList();
}

void TMainForm::RemoveBreakpointExecute() {
  auto [module, line] = FocusedPlace();
  if (TQOBBreakpoint* existing = Debugger.FindBreakpoint(module, line)) existing->Delete();
  RefreshBreakpointList();
}

void TMainForm::RefreshBreakpointList() {
  BreakpointList->setUpdatesEnabled(false);
  BreakpointList->clear();
  for (int32_t i = 0; i < Debugger.BreakpointCount(); ++i) {
    TQOBBreakpoint* breakpoint = Debugger.Breakpoints(i);
    const QString text = BreakpointText(breakpoint->Module(), breakpoint->Line());
    auto* item = new QListWidgetItem(text, BreakpointList);
    item->setData(kBreakpointRole, QVariant::fromValue(reinterpret_cast<quintptr>(breakpoint)));
    item->setData(kPlainTextRole, text);
  }
  BreakpointList->setUpdatesEnabled(true);
}

void TMainForm::DebuggerInvalidBreakpoint(TObject*, TQOBBreakpoint* ABreakpoint) {
  // The text is taken while the breakpoint surely exists; the window
  // compares it with the entry, so an entry whose breakpoint went and whose
  // address was reused meanwhile is not marked.
  const QString text = BreakpointText(ABreakpoint->Module(), ABreakpoint->Line());
  const auto key = reinterpret_cast<quintptr>(ABreakpoint);
  QMetaObject::invokeMethod(
      this, [this, key, text] { MarkInvalid(key, text); }, Qt::QueuedConnection);
}

void TMainForm::MarkInvalid(quintptr ABreakpoint, const QString& AText) {
  for (int i = 0; i < BreakpointList->count(); ++i) {
    QListWidgetItem* item = BreakpointList->item(i);
    if (item->data(kBreakpointRole).value<quintptr>() == ABreakpoint &&
        item->data(kPlainTextRole).toString() == AText)
      item->setText(AText + QString::fromUtf8(kInvalidMark));
  }
}

// ----------------------------------------------------------------- running

void TMainForm::RunExecute() {
  if (FRunning) {
    if (Debugger.BreakKind() == bkNone) return;  // a run is going: F9 has nothing to do
    ResumeFromBreak(rkContinue);
    return;
  }
  RefreshBreakpointList();
  JoinWorker();  // the previous run's worker has sent its end and is leaving
  // Running at once: a second F9 before the worker's start finds the run going.
  FRunning = true;
  FStopRequested = false;
  TScriptThreadSetup setup{&ScriptA,
                           &ScriptB,
                           ScriptAMemo->toPlainText(),
                           ScriptBMemo->toPlainText(),
                           this,
                           [this] { ScriptStarted(); },
                           [this](std::optional<QString> AError) { ScriptFinished(AError); },
                           &FStopRequested};
  FWorker = std::make_unique<TScriptThread>(std::move(setup));
  FWorker->start();
}

void TMainForm::StepOverExecute() {
  ResumeFromBreak(rkStepOver);
}

void TMainForm::StepIntoExecute() {
  ResumeFromBreak(rkStepInto);
}

void TMainForm::AbortExecute() {
  ResumeFromBreak(rkAbort);
}

void TMainForm::ResumeFromBreak(TQOBBreakResumeKind AKind) {
  Debugger.ResumeFromBreak(AKind);
  HighlightLine(nullptr, -1);
  ShowDebugForm();
}

void TMainForm::ScriptStarted() {
  StatusText->setText(QStringLiteral("Running..."));
  FRunning = true;
  UpdateActions();
  emit RunStarted();
}

void TMainForm::ScriptFinished(const std::optional<QString>& AError) {
  StatusText->setText(AError ? QStringLiteral("Execution results in error:\n") + *AError
                             : QStringLiteral("Execution finished ok."));
  FRunning = false;
  HighlightLine(nullptr, -1);
  FDebugForm->UpdateView();
  UpdateActions();
  emit RunFinished();
  // Closed once this call has returned and the worker is on its way out.
  if (FCloseAfterRun && !FDestroying)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TMainForm::DebuggerBreak(TObject*, TQOBScriptControl* AScriptControl, int32_t ALine) {
  QMetaObject::invokeMethod(
      this, [this, AScriptControl, ALine] { BreakReached(AScriptControl, ALine); },
      Qt::QueuedConnection);
}

void TMainForm::BreakReached(TQOBScriptControl* AScriptControl, int32_t ALine) {
  Guarded([&] {
    // The break may have ended meanwhile (the window is closing and aborted it).
    if (Debugger.BreakKind() == bkNone) return;
    if (FCloseAfterRun) {
      Debugger.ResumeFromBreak(rkAbort);
      return;
    }
    StatusText->setText(QStringLiteral("Breakpoint reached: ") +
                        BreakpointText(AScriptControl->DebugModule(), ALine));
    HighlightLine(AScriptControl, ALine);
    ShowDebugForm();
  });
}

QPlainTextEdit* TMainForm::MemoOf(const TQOBScriptControl* AControl) const {
  return AControl == &ScriptA ? ScriptAMemo : ScriptBMemo;
}

void TMainForm::HighlightLine(const TQOBScriptControl* AControl, int32_t ALine) {
  for (QPlainTextEdit* memo : {ScriptAMemo, ScriptBMemo}) {
    QTextCursor cursor = memo->textCursor();
    cursor.clearSelection();
    if (ALine >= 0 && memo == MemoOf(AControl)) {
      const QTextBlock block = memo->document()->findBlockByNumber(ALine);
      if (block.isValid()) {
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
      }
    }
    memo->setTextCursor(cursor);
  }
}

void TMainForm::ShowDebugForm() {
  FDebugForm->SetDebugger(&Debugger);
  FDebugForm->UpdateView();
  if (!FDebugForm->isVisible()) {
    const QRect main = frameGeometry();
    FDebugForm->move(main.left() + main.width() / 2, main.top() + main.height() / 2);
    FDebugForm->show();
  }
}

// ---------------------------------------------------------------- stopping

void TMainForm::StopRun() {
  FStopRequested = true;
  // Aborting a script may wait until the worker has left it, and the worker
  // may need this thread meanwhile (a message box): the aborts run beside
  // it. The JavaScript script is stopped first: its abort never waits, while
  // the VBScript one waits for the worker, which may be running ScriptB.
  CallServing([this] {
    if (Debugger.BreakKind() != bkNone) try {
        Debugger.ResumeFromBreak(rkAbort);
      } catch (const std::exception&) {
        // The break ended meanwhile: the aborts below stop the run.
      }
    for (TQOBScriptControl* control : {&ScriptB, &ScriptA}) try {
        control->Abort();
      } catch (const std::exception&) {
        // Not prepared yet: the worker sees the request before its next step.
      }
  });
}

void TMainForm::JoinWorker() {
  if (FWorker) JoinServing(*FWorker);
  FWorker.reset();
}

void TMainForm::changeEvent(QEvent* AEvent) {
  QMainWindow::changeEvent(AEvent);
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow() && !FActivated) {
    FActivated = true;
    if (ScriptAMemo->isEnabled()) ScriptAMemo->setFocus();
  }
}

void TMainForm::closeEvent(QCloseEvent* AEvent) {
  if (!FRunning || FDestroying) {
    FDebugForm->hide();
    AEvent->accept();
    return;
  }
  AEvent->ignore();
  if (!FCloseAfterRun) {
    const auto answer = QMessageBox::question(
        this, windowTitle(), QStringLiteral("Script is running. Terminate it first?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) return;
    if (!FRunning) {
      // The run ended while the question was open.
      FDebugForm->hide();
      AEvent->accept();
      return;
    }
  }
  FCloseAfterRun = true;
  // Stopping serves the worker's calls, and with them its end and the close
  // it asks for; a close inside this one would be refused, so the run is
  // stopped once this close is over.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { StopRun(); }); }, Qt::QueuedConnection);
}

}  // namespace demo
