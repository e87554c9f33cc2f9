// The demo's windows driven as a user drives them, on Qt's offscreen
// platform: breakpoints at the caret line, runs on the worker thread,
// stepping across both scripts, the debugger window during a break, errors
// of either script, and closing or destroying the window while scripts run.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <memory>

#include "debug_form.h"
#include "dialog_answerer.h"
#include "host/script_control.h"
#include "main_form.h"
#include "qt_text.h"
#include "qt_user_interface.h"
#include "rtl/exceptions.h"

namespace demo::testing {

namespace {

constexpr int kTimeout = 10000;  // ms; every wait is bounded by it

// A successful run shows kFinishedOk alone, while a failed one shows kErrorHead followed by the
// message. The tests therefore compare the first exactly and match the second by prefix or
// fragment.
const QString kFinishedOk = QStringLiteral("Execution finished ok.");
const QString kErrorHead = QStringLiteral("Execution results in error:\n");

// ScriptB's line with F's statement, and ScriptA's call of Calc.
constexpr int kLineInF = 9;
constexpr int kLineOfCall = 1;

// Both windows as one picture, each where it is on the screen.
QImage Composite(QWidget& AMain, QWidget& AOther) {
  // The image covers the bounding rectangle of both windows. Each grab is drawn at its window's
  // offset from that rectangle's top-left, and any area neither window covers keeps the fill
  // colour.
  const QRect area = AMain.geometry().united(AOther.geometry());
  QImage image(area.size(), QImage::Format_RGB32);
  image.fill(QColor(0x5a, 0x6e, 0x7f));
  QPainter painter(&image);
  painter.drawPixmap(AMain.geometry().topLeft() - area.topLeft(), AMain.grab());
  painter.drawPixmap(AOther.geometry().topLeft() - area.topLeft(), AOther.grab());
  return image;
}

// Row texts in display order, so comparisons also check the order in which breakpoints were added.
QStringList Items(const QListWidget& AList) {
  QStringList result;
  for (int i = 0; i < AList.count(); ++i) result.push_back(AList.item(i)->text());
  return result;
}

// Only direct children, column 0, which is enough to compare placeholders with filled entries.
QStringList Children(const QTreeWidgetItem& ANode) {
  QStringList result;
  for (int i = 0; i < ANode.childCount(); ++i) result.push_back(ANode.child(i)->text(0));
  return result;
}

}  // namespace

// Qt Test calls init before and cleanup after every private slot, and initTestCase and
// cleanupTestCase once around them all. Each test thus gets a fresh window and answerer, while one
// Qt user-interface hook serves the whole run.
class TDemoTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TQtUserInterfaceScope> userInterface;
  // Answers every message box, so that none blocks a test; a test that
  // expects one reads its text, and any other fails the test.
  std::unique_ptr<TDialogAnswerer> dialogs;

  TDebugForm& Debug() { return *form->DebugForm(); }
  QString Status() const { return form->StatusText->text(); }

  // Sends a key to the window with the focus, as the keyboard would.
  void Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    if (!QApplication::activeWindow()) {
      // A message box that just closed left no window active.
      form->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Falls back to the active window when no widget has focus, so window-level shortcuts such as
    // F9 still arrive.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : QApplication::activeWindow(), AKey, AModifiers);
  }

  // Focuses an editor with the caret at the start of ALine.
  bool PlaceCaret(QPlainTextEdit* AMemo, int ALine) {
    // Keys only reach an active window. The focus change is waited for rather than assumed, so the
    // caret line is the one the next key acts on.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) return false;
    AMemo->setFocus();
    AMemo->setTextCursor(QTextCursor(AMemo->document()->findBlockByNumber(ALine)));
    return QTest::qWaitFor([&] { return AMemo->hasFocus(); }, kTimeout);
  }

  // F5 toggles: it adds a breakpoint on a line without one and removes it from a line that has
  // one.
  bool ToggleBreakpoint(QPlainTextEdit* AMemo, int ALine) {
    if (!PlaceCaret(AMemo, ALine)) return false;
    Key(Qt::Key_F5);
    return true;
  }

  bool WaitForBreak() {
    return QTest::qWaitFor(
        [&] {
          // A break counts as reached only when the status, the debugger's break kind and the
          // frame list all show it, so later checks read a fully updated window.
          return Status().startsWith(QStringLiteral("Breakpoint reached: ")) &&
                 form->Debugger.BreakKind() != qob::bkNone && Debug().FrameList->count() > 0;
        },
        kTimeout);
  }

  // Running() turns false once the run has ended in any way: a normal end, an error or an abort.
  bool WaitForEnd() {
    return QTest::qWaitFor([&] { return !form->Running(); }, kTimeout);
  }

  void SetTexts(const QString& AScriptA, const QString& AScriptB) {
    form->ScriptAMemo->setPlainText(AScriptA);
    form->ScriptBMemo->setPlainText(AScriptB);
  }

 private slots:
  // Installed before the first window exists, with the previous hook reinstalled after the last
  // test.
  void initTestCase() { userInterface = std::make_unique<TQtUserInterfaceScope>(); }
  void cleanupTestCase() { userInterface.reset(); }

  // The answerer is created before the window, so it is in place for any message box the window
  // opens.
  void init() {
    dialogs = std::make_unique<TDialogAnswerer>();
    form = std::make_unique<TMainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  // Resetting the window first lets the answerer record any message box raised while the run
  // stops. Any text still unread then fails the test as an unexpected box.
  void cleanup() {
    // A test that failed mid-run leaves the window to stop its run itself.
    form.reset();
    const QStringList unexpected = dialogs->TakeTexts();
    dialogs.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable("message boxes: " + unexpected.join(" | ")));
  }

  void theWindowStartsWithBothScriptsAndNothingToStepOrInspect() {
    QCOMPARE(form->windowTitle(), QStringLiteral("QOB-Tresk: Multi-Language Debugging"));
    QCOMPARE(form->ScriptAMemo->toPlainText(), QStringLiteral("Sub Main\n  ScriptB.Calc\nEnd Sub"));
    // ScriptB has blocks 0 to 10. Later tests rely on block 9 being F's return statement and on
    // block 6 holding no statement.
    QCOMPARE(form->ScriptBMemo->document()->blockCount(), 11);
    QCOMPARE(form->ScriptBMemo->document()->findBlockByNumber(kLineInF).text(),
             QStringLiteral("  return 3 * 2;"));
    // Remove breakpoint has no shortcut, so the tests trigger it directly.
    struct TCase {
      QAction* Action;
      const char* Caption;
      QKeySequence Shortcut;
    } cases[] = {{form->actSetBreakpoint, "Set Breakpoint", QKeySequence(Qt::Key_F5)},
                 {form->actRemoveBreakpoint, "Remove breakpoint", QKeySequence()},
                 {form->actRun, "Run", QKeySequence(Qt::Key_F9)},
                 {form->actStepOver, "Step Over", QKeySequence(Qt::Key_F8)},
                 {form->actStepInto, "Step Into", QKeySequence(Qt::Key_F7)},
                 {form->actAbort, "Abort", QKeySequence(Qt::CTRL | Qt::Key_F2)}};
    for (const TCase& c : cases) {
      QCOMPARE(c.Action->text(), QString::fromUtf8(c.Caption));
      QCOMPARE(c.Action->shortcut(), c.Shortcut);
    }
    // Before any run only Run is enabled among these; stepping and aborting stay disabled until a
    // run exists.
    QVERIFY(form->actRun->isEnabled());
    for (QAction* action : {form->actStepOver, form->actStepInto, form->actAbort})
      QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    QVERIFY(!Debug().LocVarsButton->isEnabled());
    QVERIFY(!Debug().EvalButton->isEnabled());
    QVERIFY(!Debug().EvalEdit->isEnabled());
    QCOMPARE(Debug().FrameList->count(), 0);
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 0);
  }

  void f5SetsABreakpointAtTheCaretLineAndASecondF5RemovesIt() {
    QVERIFY(ToggleBreakpoint(form->ScriptAMemo, kLineOfCall));
    QCOMPARE(Items(*form->BreakpointList), QStringList{"ScriptA, line: 1"});
    Key(Qt::Key_F5);
    QCOMPARE(Items(*form->BreakpointList), QStringList{});

    // The list keeps the order of setting, not an order by script or line.
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, 3));
    QVERIFY(ToggleBreakpoint(form->ScriptAMemo, 2));
    QCOMPARE(Items(*form->BreakpointList), (QStringList{"ScriptB, line: 3", "ScriptA, line: 2"}));
    // Removal acts on the caret line of the focused editor: ScriptB's block 3 goes, and ScriptA's
    // block 2 stays.
    QVERIFY(PlaceCaret(form->ScriptBMemo, 3));
    form->actRemoveBreakpoint->trigger();
    form->actRemoveBreakpoint->trigger();  // nothing left there: nothing happens
    QCOMPARE(Items(*form->BreakpointList), QStringList{"ScriptA, line: 2"});
  }

  // The enabled state follows editor focus. Called directly without a focused editor, both
  // handlers throw this qob::Exception and leave the list empty.
  void breakpointActionsNeedAFocusedEditor() {
    QVERIFY(PlaceCaret(form->ScriptAMemo, 0));
    QVERIFY(form->actSetBreakpoint->isEnabled());
    form->BreakpointList->setFocus();
    QTRY_VERIFY(form->BreakpointList->hasFocus());
    QVERIFY(!form->actSetBreakpoint->isEnabled());
    QVERIFY(!form->actRemoveBreakpoint->isEnabled());
    for (void (TMainForm::*handler)() :
         {&TMainForm::SetBreakpointExecute, &TMainForm::RemoveBreakpointExecute}) {
      QString message;
      try {
        (form.get()->*handler)();
      } catch (const qob::Exception& E) {
        message = ToQString(E.Message());
      }
      QCOMPARE(message, QStringLiteral("No script code memo focused."));
    }
    QCOMPARE(form->BreakpointList->count(), 0);
  }

  void aBreakpointOnTheEmptyLineOfScriptBIsMarkedInvalidOnceItIsPrepared() {
    // Block 6 holds no statement. The list marks it {Invalid} only once F9 has prepared the
    // scripts, while block 2 stays plain and is where the run stops.
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, 6));
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, 2));
    QCOMPARE(Items(*form->BreakpointList), (QStringList{"ScriptB, line: 6", "ScriptB, line: 2"}));
    form->BreakpointList->setFocus();
    // F9 works with the breakpoint list focused, unlike the breakpoint actions, which need an
    // editor.
    Key(Qt::Key_F9);
    QTRY_COMPARE_WITH_TIMEOUT(Items(*form->BreakpointList),
                              (QStringList{"ScriptB, line: 6 {Invalid}", "ScriptB, line: 2"}),
                              kTimeout);
    // The valid one stops the run; F9 goes on to the end.
    QVERIFY(WaitForBreak());
    QCOMPARE(Status(), QStringLiteral("Breakpoint reached: ScriptB, line: 2"));
    Key(Qt::Key_F9);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kFinishedOk, kTimeout);
  }

  void aBreakInFShowsOneCallStackAcrossBothScripts() {
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, kLineInF));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    QCOMPARE(Status(), QStringLiteral("Breakpoint reached: ScriptB, line: 9"));
    // The break selects the whole stopped line in ScriptB's editor and leaves ScriptA's editor
    // without a selection.
    QCOMPARE(form->ScriptBMemo->textCursor().selectedText(), QStringLiteral("  return 3 * 2;"));
    QVERIFY(!form->ScriptAMemo->textCursor().hasSelection());

    QVERIFY(Debug().isVisible());
    // Innermost frame first: F and Calc in ScriptB, then Main in ScriptA, the caller across the
    // engine boundary.
    const QStringList frames = Items(*Debug().FrameList);
    QCOMPARE(frames.size(), 3);
    QVERIFY2(frames[0].startsWith("ScriptB: ") && frames[1].startsWith("ScriptB: ") &&
                 frames[2].startsWith("ScriptA: "),
             qPrintable(frames.join(" | ")));
    QCOMPARE(Debug().FrameList->currentRow(), 0);
    QVERIFY(Debug().LocVarsButton->isEnabled() && Debug().EvalButton->isEnabled() &&
            Debug().EvalEdit->isEnabled());
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 1);
    for (QAction* action : {form->actRun, form->actStepOver, form->actStepInto, form->actAbort})
      QVERIFY2(action->isEnabled(), qPrintable(action->text()));

    // ScriptA's frame, of the engine that is not stopped, is inspected in its own engine.
    QTest::mouseClick(Debug().FrameList->viewport(), Qt::LeftButton, {},
                      Debug().FrameList->visualItemRect(Debug().FrameList->item(2)).center());
    // Selecting the ScriptA frame must raise no message box and still give one tree entry,
    // although ScriptA's engine is not the one stopped.
    QCOMPARE(Debug().FrameList->currentRow(), 2);
    QCOMPARE(dialogs->TakeTexts().join(" | "), QString());
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 1);
    Debug().FrameList->setCurrentRow(1);  // Calc
    Debug().EvalEdit->setText(QStringLiteral("x * 2"));
    QTest::mouseClick(Debug().EvalButton, Qt::LeftButton);
    QCOMPARE(dialogs->TakeTexts().join(" | "), QString());
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 1);
    // An evaluation leaves exactly one top-level node, its text ending in " = " and the value. A
    // result of 24 means Calc's x is 12.
    QVERIFY2(Debug().VariableTree->topLevelItem(0)->text(0).endsWith(" = 24"),
             qPrintable(Debug().VariableTree->topLevelItem(0)->text(0)));

    // Only when QOB_DEMO_SCREENSHOT holds a file path; otherwise no picture is made.
    if (const QByteArray path = qgetenv("QOB_DEMO_SCREENSHOT"); !path.isEmpty()) {
      // The picture shows F's frame, as a user sees the break first, with an
      // expression evaluated there.
      Debug().FrameList->setCurrentRow(0);
      Debug().EvalEdit->setText(QStringLiteral("3 * 2 + Calc.length"));
      QTest::mouseClick(Debug().EvalButton, Qt::LeftButton);
      QCOMPARE(dialogs->TakeTexts().join(" | "), QString());
      QVERIFY(Composite(*form, Debug()).save(QString::fromLocal8Bit(path)));
    }

    // Running to the end puts the debug window and the step actions back to idle and clears the
    // editor's selection.
    Key(Qt::Key_F9);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kFinishedOk, kTimeout);
    QVERIFY(!Debug().EvalButton->isEnabled());
    QCOMPARE(Debug().FrameList->count(), 0);
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 0);
    QVERIFY(!form->actStepOver->isEnabled());
    QVERIFY(!form->ScriptBMemo->textCursor().hasSelection());
  }

  void theResumeKeysStepContinueAndAbort() {
    struct TStep {
      Qt::Key Key;
      Qt::KeyboardModifiers Modifiers;
      const char* Status;  // what the status bar then starts with
    };
    // Each case starts a fresh run to the breakpoint on ScriptA's call. It then sends its keys in
    // order, awaiting for each the start of the status text it names.
    struct TCase {
      const char* What;
      std::vector<TStep> Steps;
    } cases[] = {
        {"F7 steps from ScriptA into Calc, F8 over its lines",
         {{Qt::Key_F7, {}, "Breakpoint reached: ScriptB, line: 2"},
          {Qt::Key_F8, {}, "Breakpoint reached: ScriptB, line: 3"},
          {Qt::Key_F9, {}, "Execution finished ok."}}},
        {"F8 steps over the call into ScriptB",
         {{Qt::Key_F8, {}, "Breakpoint reached: ScriptA, line: 2"},
          {Qt::Key_F9, {}, "Execution finished ok."}}},
        {"F9 continues to the end", {{Qt::Key_F9, {}, "Execution finished ok."}}},
        {"Ctrl+F2 aborts", {{Qt::Key_F2, Qt::ControlModifier, "Execution results in error:\n"}}},
    };
    // Set once, it stays for all four runs, each of which stops on it again.
    QVERIFY(ToggleBreakpoint(form->ScriptAMemo, kLineOfCall));
    for (const TCase& c : cases) {
      Key(Qt::Key_F9);
      QVERIFY2(WaitForBreak(), c.What);
      QCOMPARE(Status(), QStringLiteral("Breakpoint reached: ScriptA, line: 1"));
      for (const TStep& step : c.Steps) {
        Key(step.Key, step.Modifiers);
        const QString expected = QString::fromUtf8(step.Status);
        // A prefix match, because the error status after Ctrl+F2 goes on with the abort message.
        QVERIFY2(QTest::qWaitFor([&] { return Status().startsWith(expected); }, kTimeout),
                 qPrintable(QString::fromUtf8(c.What) + ": after " +
                            QKeySequence(step.Key | step.Modifiers).toString() +
                            " the status is '" + Status() + "', expected '" + expected + "'"));
      }
      QVERIFY2(WaitForEnd(), c.What);
    }
    // Only the last case aborts, so the status left at the end is the abort's.
    QVERIFY2(Status().contains("aborted"), qPrintable(Status()));
    QVERIFY(!form->actAbort->isEnabled());
  }

  void errorsOfEitherScriptEndTheRunWithTheirMessage() {
    struct TCase {
      const char* What;
      const char* ScriptA;
      const char* ScriptB;
      const char* Message;  // what the status bar's message contains
    } cases[] = {
        {"a JavaScript exception in F", nullptr,
         "function Calc() { return F(); }\nfunction F() { throw new Error('boom in F'); }",
         "boom in F"},
        {"a VBScript runtime error", "Sub Main\n  Dim X\n  X = 1 / 0\nEnd Sub", nullptr,
         "ivision by zero"},
        {"a VBScript syntax error", "Sub Main(\nEnd Sub", nullptr, "Invalid token"},
        {"an endless recursion in VBScript", "Sub Main\n  Main\nEnd Sub", nullptr,
         "Stack overflow"},
        {"an endless recursion in JavaScript", nullptr, "function Calc() { return Calc() + 1; }",
         "Stack overflow"},
        {"a missing Main", "Sub Other\nEnd Sub", nullptr, "Unknown name"},
    };
    // A null ScriptA or ScriptB keeps that editor's original text, so each case changes just one
    // script.
    const QString initialA = form->ScriptAMemo->toPlainText();
    const QString initialB = form->ScriptBMemo->toPlainText();
    for (const TCase& c : cases) {
      SetTexts(c.ScriptA ? QString::fromUtf8(c.ScriptA) : initialA,
               c.ScriptB ? QString::fromUtf8(c.ScriptB) : initialB);
      form->actRun->trigger();
      QVERIFY2(WaitForEnd(), c.What);
      // The message is matched by a fragment. "ivision by zero" leaves out the first letter, so
      // either case of it matches.
      QVERIFY2(Status().startsWith(kErrorHead) && Status().contains(QString::fromUtf8(c.Message)),
               qPrintable(QString::fromUtf8(c.What) + ": " + Status()));
      // Run is enabled again after each error, so the next case starts on the same window.
      QVERIFY(form->actRun->isEnabled());
    }
    // The window keeps working: the original scripts run again.
    SetTexts(initialA, initialB);
    form->actRun->trigger();
    QVERIFY(WaitForEnd());
    QCOMPARE(Status(), kFinishedOk);
  }

  void aSyntaxErrorInScriptBShowsTheEnginesMessage() {
    const QString source = QStringLiteral("function Calc() {\n  var x = ;\n}");
    // The engine's own message for the text, from a control of the same kind.
    QString expected;
    {
      // Prepared and opened outside any window, a control of ScriptB's language raises the
      // engine's own error for this source.
      qob::TQOBScriptControl probe(nullptr);
      probe.SetLanguage(qob::slJScript);
      probe.Source().SetText(ToWide(source));
      try {
        probe.Prepare();
        probe.Open(true);
      } catch (const qob::Exception& E) {
        expected = ToQString(E.Message());
      }
    }
    QVERIFY(!expected.isEmpty());
    // The place appended to the message names the control by its address.
    const QString place = QStringLiteral("\r\nSource: ");
    QVERIFY2(expected.contains(place), qPrintable(expected));
    // Only the text before the place suffix is compared with the window's status; the rest names
    // the probe, not ScriptB.
    const QString engineMessage = expected.left(expected.indexOf(place));
    form->ScriptBMemo->setPlainText(source);
    form->actRun->trigger();
    QVERIFY(WaitForEnd());
    QVERIFY2(Status().startsWith(kErrorHead + engineMessage + place), qPrintable(Status()));
  }

  void cancellingTheCloseQuestionDuringABreakKeepsEverything() {
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, kLineInF));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    // Cancel on the close question makes close() return false and keeps the window, the run and
    // the break.
    dialogs->SetButton(QMessageBox::Cancel);
    QVERIFY(!form->close());
    QCOMPARE(dialogs->TakeTexts(), QStringList{"Script is running. Terminate it first?"});
    QVERIFY(form->isVisible());
    QVERIFY(form->Debugger.BreakKind() != qob::bkNone);
    Key(Qt::Key_F9);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), kFinishedOk, kTimeout);
    // After the run has ended, close() succeeds without any message box, which cleanup would
    // otherwise report.
    QVERIFY(form->close());  // nothing runs: no question
  }

  void answeringYesDuringABreakAbortsAndCloses() {
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, kLineInF));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    dialogs->SetButton(QMessageBox::Yes);
    // Even on Yes, close() itself returns false. The window hides later, once the aborted run has
    // ended.
    QVERIFY(!form->close());
    QCOMPARE(dialogs->TakeTexts(), QStringList{"Script is running. Terminate it first?"});
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), kTimeout);
    QVERIFY(!form->Running());
    QVERIFY2(Status().startsWith(kErrorHead), qPrintable(Status()));
  }

  // Rows: an endless loop in ScriptA's Main, or ScriptA calling ScriptB's Calc, which loops.
  void answeringYesDuringAnEndlessLoopClosesTheWindow_data() {
    QTest::addColumn<QString>("scriptA");
    QTest::addColumn<QString>("scriptB");
    QTest::newRow("in VBScript") << "Sub Main\n  Dim I\n  Do\n    I = I + 1\n  Loop\nEnd Sub"
                                 << "function Calc() {}";
    QTest::newRow("in JavaScript") << "Sub Main\n  ScriptB.Calc\nEnd Sub"
                                   << "function Calc() {\n  var i = 0;\n  while (true) i++;\n}";
  }
  void answeringYesDuringAnEndlessLoopClosesTheWindow() {
    QFETCH(QString, scriptA);
    QFETCH(QString, scriptB);
    SetTexts(scriptA, scriptB);
    QSignalSpy started(form.get(), &TMainForm::RunStarted);
    form->actRun->trigger();
    QVERIFY(started.wait(kTimeout));
    QTest::qWait(50);  // into the loop
    dialogs->SetButton(QMessageBox::Yes);
    QVERIFY(!form->close());
    QCOMPARE(dialogs->TakeTexts(), QStringList{"Script is running. Terminate it first?"});
    QTRY_VERIFY2_WITH_TIMEOUT(
        !form->isVisible(), qPrintable(Status() + (form->Running() ? " (running)" : "")), kTimeout);
    QVERIFY2(Status().contains("aborted"), qPrintable(Status()));
  }

  void destroyingTheWindowStopsARunInALoopOrInABreak() {
    SetTexts(QStringLiteral("Sub Main\n  Do\n  Loop\nEnd Sub"),
             QStringLiteral("function Calc() {}"));
    QSignalSpy started(form.get(), &TMainForm::RunStarted);
    form->actRun->trigger();
    QVERIFY(started.wait(kTimeout));
    form.reset();  // returns once the worker is gone

    // init() is called by hand for a second fresh window; Qt Test runs cleanup only once, after
    // this whole test.
    init();
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, kLineInF));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    // Destroying the window during a break must also end the run without leaving a message box.
    form.reset();
  }

  // The two F9 presses come back to back. The window must start exactly one run and report one
  // finish.
  void aSecondF9BeforeTheRunStartsStartsNoSecondRun() {
    QSignalSpy started(form.get(), &TMainForm::RunStarted);
    QSignalSpy finished(form.get(), &TMainForm::RunFinished);
    form->BreakpointList->setFocus();
    Key(Qt::Key_F9);
    Key(Qt::Key_F9);
    QVERIFY(finished.wait(kTimeout));
    QTest::qWait(100);  // a second run would have reported its start by now
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(Status(), kFinishedOk);
  }

  // inScriptA picks the editor for the breakpoint, and where is the status that then names it.
  // Block 3 is the loop body in both rows: "I = I + 1" and "i++;".
  void aBreakpointSetWhileALoopRunsStopsIt_data() {
    QTest::addColumn<QString>("scriptA");
    QTest::addColumn<QString>("scriptB");
    QTest::addColumn<bool>("inScriptA");
    QTest::addColumn<QString>("where");
    QTest::newRow("in VBScript") << "Sub Main\n  Dim I\n  Do\n    I = I + 1\n  Loop\nEnd Sub"
                                 << "function Calc() {}" << true << "ScriptA, line: 3";
    QTest::newRow("in JavaScript")
        << "Sub Main\n  ScriptB.Calc\nEnd Sub"
        << "function Calc() {\n  var i = 0;\n  while (true) {\n    i++;\n  }\n}" << false
        << "ScriptB, line: 3";
  }
  void aBreakpointSetWhileALoopRunsStopsIt() {
    QFETCH(QString, scriptA);
    QFETCH(QString, scriptB);
    QFETCH(bool, inScriptA);
    QFETCH(QString, where);
    SetTexts(scriptA, scriptB);
    QSignalSpy started(form.get(), &TMainForm::RunStarted);
    form->actRun->trigger();
    QVERIFY(started.wait(kTimeout));
    QTest::qWait(50);  // into the loop
    // Set while the worker is already inside the loop; the run must still stop on it.
    QVERIFY(ToggleBreakpoint(inScriptA ? form->ScriptAMemo : form->ScriptBMemo, 3));
    QVERIFY(WaitForBreak());
    QCOMPARE(Status(), "Breakpoint reached: " + where);
    // Ctrl+F2 aborts from the break, so the run ends with the abort message.
    Key(Qt::Key_F2, Qt::ControlModifier);
    QVERIFY(WaitForEnd());
    QVERIFY2(Status().contains("aborted"), qPrintable(Status()));
  }

  void expandingANodeFillsItOnceFromItsPlaceholder() {
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, kLineInF));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    Debug().EvalEdit->setText(QStringLiteral("({a: 1, b: [7, 8]})"));
    QTest::mouseClick(Debug().EvalButton, Qt::LeftButton);
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = Debug().VariableTree->topLevelItem(0);
    QVERIFY(root->isExpanded());
    QTreeWidgetItem* b = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0).startsWith("b: ")) b = root->child(i);
    QVERIFY2(b, qPrintable(Children(*root).join(" | ")));
    // An unexpanded composite child holds a single placeholder child, TDebugForm::kTempNode.
    QCOMPARE(Children(*b), QStringList{TDebugForm::kTempNode});
    // Expanding replaces the placeholder with the array's entries. The two elements must be among
    // them, and further entries are allowed.
    b->setExpanded(true);
    const QStringList filled = Children(*b);
    QVERIFY2(
        filled.size() >= 2 && filled.contains("0: number = 7") && filled.contains("1: number = 8"),
        qPrintable(filled.join(" | ")));
    // Collapsing and expanding again must not refill the node: its children stay exactly as first
    // filled.
    b->setExpanded(false);
    b->setExpanded(true);
    QCOMPARE(Children(*b), filled);
    Key(Qt::Key_F9);
    QVERIFY(WaitForEnd());
  }

  void aMessageBoxOfAnEvaluatedScriptReachesTheUserAndTheAnswerComesBack() {
    QVERIFY(ToggleBreakpoint(form->ScriptAMemo, kLineOfCall));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    Debug().FrameList->setCurrentRow(0);
    // Frame 0 is ScriptA's Main, since the break is on ScriptA's call. Flags 4 ask Yes/No, and the
    // answerer presses No.
    Debug().EvalEdit->setText(QStringLiteral("MsgBox(\"Hello from ScriptA\", 4)"));
    dialogs->SetButton(QMessageBox::No);
    QTest::mouseClick(Debug().EvalButton, Qt::LeftButton);
    QCOMPARE(dialogs->TakeTexts(), QStringList{"Hello from ScriptA"});
    QCOMPARE(Debug().VariableTree->topLevelItemCount(), 1);
    // MsgBox maps QMessageBox::No to kAnswerNo, which is 7.
    QVERIFY2(Debug().VariableTree->topLevelItem(0)->text(0).endsWith(" = 7"),  // vbNo
             qPrintable(Debug().VariableTree->topLevelItem(0)->text(0)));
    Key(Qt::Key_F9);
    QVERIFY(WaitForEnd());
    QCOMPARE(Status(), kFinishedOk);
  }

  void badExpressionsAreReportedAndTheBreakGoesOn() {
    QVERIFY(ToggleBreakpoint(form->ScriptBMemo, kLineInF));
    Key(Qt::Key_F9);
    QVERIFY(WaitForBreak());
    // A syntax error, an unknown name, a thrown value and an empty expression.
    for (const char* expression : {"1 +* 2", "noSuchName.x", "(function(){ throw 5; })()", ""}) {
      Debug().EvalEdit->setText(QString::fromUtf8(expression));
      QTest::mouseClick(Debug().EvalButton, Qt::LeftButton);
      // Either an error node or a message box; the window stays in the break.
      QVERIFY2(Debug().VariableTree->topLevelItemCount() == 1 || !dialogs->TakeTexts().isEmpty(),
               expression);
      QVERIFY(form->Debugger.BreakKind() != qob::bkNone);
    }
    Key(Qt::Key_F9);
    QVERIFY(WaitForEnd());
    QCOMPARE(Status(), kFinishedOk);
  }
};

}  // namespace demo::testing

// Creates the QApplication and runs every private slot of TDemoTest as a test.
QTEST_MAIN(demo::testing::TDemoTest)
#include "demo_test.moc"
