/*
 * Implements the debugger window: a list of the break's stack frames and a tree of the selected
 * frame's variables or an evaluation result. Every widget signal runs its handler through Guarded,
 * which shows any exception in a message box and then makes a refresh that UpdateView put off.
 * Every debugger call goes through Request, which sets FInRequest around CallServing; a second
 * request meanwhile throws, and UpdateView only sets FUpdatePending. Tree nodes hold raw
 * TQOBVariable pointers into FVariables, and each expandable node gets one kTempNode placeholder
 * child that is replaced by its real children on first expansion.
 */
#include "debug_form.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "debugger/script_debugger.h"
#include "debugger/stack_frame.h"
#include "host/script_control.h"
#include "qt_text.h"
#include "rtl/exceptions.h"
#include "serving_wait.h"

namespace demo {

using namespace qob;

namespace {

// The role under which AddNode stores each node's TQOBVariable pointer as a quintptr.
constexpr int kVariableRole = Qt::UserRole;

// Reads back the pointer AddNode stored; it is valid only until the next GetVariables or Eval
// refills FVariables.
TQOBVariable* VariableOf(const QTreeWidgetItem* ANode) {
  return reinterpret_cast<TQOBVariable*>(ANode->data(0, kVariableRole).value<quintptr>());
}

}  // namespace

TDebugForm::TDebugForm(QWidget* AOwner) : QWidget(AOwner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setWindowTitle(QStringLiteral("Debugger"));
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);

  FrameList = new QListWidget;
  auto* frames = new QWidget;
  auto* framesLayout = new QVBoxLayout(frames);
  framesLayout->setContentsMargins(2, 2, 2, 2);
  framesLayout->addWidget(new QLabel(QStringLiteral("Stack Frames:")));
  framesLayout->addWidget(FrameList);

  LocVarsButton = new QPushButton(QStringLiteral("Show local variables"));
  EvalButton = new QPushButton(QStringLiteral("Evaluate"));
  EvalEdit = new QLineEdit;
  EvalEdit->setFont(fixed);
  VariableTree = new QTreeWidget;
  VariableTree->setHeaderHidden(true);
  VariableTree->setFont(fixed);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(LocVarsButton);
  buttons->addWidget(EvalButton);
  buttons->addWidget(EvalEdit, 1);
  auto* variables = new QWidget;
  auto* variablesLayout = new QVBoxLayout(variables);
  variablesLayout->setContentsMargins(2, 2, 2, 2);
  variablesLayout->addLayout(buttons);
  variablesLayout->addWidget(new QLabel(QStringLiteral("Variables/Eval result:")));
  variablesLayout->addWidget(VariableTree);

  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(frames);
  splitter->addWidget(variables);
  splitter->setSizes({219, 410});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(splitter);
  resize(629, 399);

  // Clicking a frame row does the same as the button; each handler goes through Guarded, so its
  // exceptions become message boxes instead of reaching Qt's event loop.
  connect(LocVarsButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { LocVarsButtonClick(); }); });
  connect(FrameList, &QListWidget::itemClicked, this,
          [this] { Guarded([this] { LocVarsButtonClick(); }); });
  connect(EvalButton, &QPushButton::clicked, this,
          [this] { Guarded([this] { EvalButtonClick(); }); });
  connect(EvalEdit, &QLineEdit::returnPressed, this,
          [this] { Guarded([this] { EvalButtonClick(); }); });
  connect(VariableTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* ANode) {
    Guarded([this, ANode] { VariableTreeExpanding(ANode); });
  });
}

TDebugForm::~TDebugForm() = default;

void TDebugForm::Guarded(const std::function<void()>& AHandler) {
  try {
    AHandler();
  } catch (const qob::Exception& E) {
    QMessageBox::critical(this, windowTitle(), ToQString(E.Message()));
  } catch (const std::exception& E) {
    QMessageBox::critical(this, windowTitle(), QString::fromUtf8(E.what()));
  }
  // A refresh asked for during a request is made once its handler is done
  // with the nodes it holds.
  if (FUpdatePending && !FInRequest) {
    FUpdatePending = false;
    // The flag is cleared first, so the Guarded call that UpdateView makes itself does not refresh
    // a second time.
    UpdateView();
  }
}

void TDebugForm::Request(const std::function<void()>& AWork) {
  // CallServing lets queued calls run while it waits, and one of them may reach this window's
  // handlers again; a nested request is refused instead of running inside the first.
  if (FInRequest) throw qob::Exception(u"The debugger is busy with another request.");
  FInRequest = true;
  try {
    CallServing(AWork);
  } catch (...) {
    // The flag is reset on both the normal and the throwing path, otherwise every later request
    // would be refused as busy.
    FInRequest = false;
    throw;
  }
  FInRequest = false;
}

void TDebugForm::SetDebugger(TQOBScriptDebugger* ADebugger) {
  if (ADebugger == FDebugger) return;
  FDebugger = ADebugger;
  UpdateView();
}

void TDebugForm::UpdateView() {
  if (FInRequest) {
    // A handler inside a request may still hold tree nodes, so the refresh is left to Guarded once
    // that handler returns.
    FUpdatePending = true;
    return;
  }
  if (FDebugger && FDebugger->BreakKind() != bkNone) {
    SetControlsEnabled(true);
    Guarded([this] {
      FillFrameList();
      if (SelectedFrame()) ShowFrameVariables();
    });
  } else {
    ClearView();
    SetControlsEnabled(false);
  }
}

void TDebugForm::SetControlsEnabled(bool AEnabled) {
  LocVarsButton->setEnabled(AEnabled);
  EvalButton->setEnabled(AEnabled);
  EvalEdit->setEnabled(AEnabled);
}

void TDebugForm::ClearView() {
  FrameList->clear();
  FFrames.clear();
  VariableTree->clear();
}

void TDebugForm::FillFrameList() {
  // The list is cleared before the request, so a failing request leaves both the list and FFrames
  // empty and still aligned.
  ClearView();
  struct TEntry {
    std::shared_ptr<TQOBStackFrame> Frame;
    QString Text;
  };
  std::vector<TEntry> entries;
  // Names and descriptions are read inside the request; widgets are filled only afterwards. With 3
  // frames, rows 0 to 2 map to FFrames[0] to FFrames[2].
  Request([&] {
    const int32_t count = FDebugger->StackFrameCount();
    for (int32_t i = 0; i < count; ++i) {
      std::shared_ptr<TQOBStackFrame> frame = FDebugger->StackFrames(i);
      entries.push_back({frame, ToQString(frame->ScriptControl()->Name()) + QStringLiteral(": ") +
                                    ToQString(frame->LongDescription())});
    }
  });
  FrameList->setUpdatesEnabled(false);
  for (TEntry& entry : entries) {
    FrameList->addItem(entry.Text);
    FFrames.push_back(std::move(entry.Frame));
  }
  FrameList->setUpdatesEnabled(true);
  // Selecting row 0 gives UpdateView a frame to show at once.
  if (FrameList->count() > 0) FrameList->setCurrentRow(0);
}

std::shared_ptr<TQOBStackFrame> TDebugForm::SelectedFrame() const {
  const int row = FrameList->currentRow();
  // A row of -1 (no selection) or a row past FFrames yields no frame.
  if (row < 0 || static_cast<size_t>(row) >= FFrames.size()) return nullptr;
  return FFrames[static_cast<size_t>(row)];
}

void TDebugForm::LocVarsButtonClick() {
  if (!SelectedFrame()) {
    VariableTree->clear();
    return;
  }
  ShowFrameVariables();
}

void TDebugForm::ShowFrameVariables() {
  const std::shared_ptr<TQOBStackFrame> frame = SelectedFrame();
  // Cleared before the request, because refilling FVariables frees the variables that the existing
  // nodes point at.
  VariableTree->clear();
  Request([&] { frame->GetVariables(FVariables); });
  ShowVariables();
}

void TDebugForm::EvalButtonClick() {
  const std::shared_ptr<TQOBStackFrame> frame = SelectedFrame();
  VariableTree->clear();
  // The old result is cleared even when there is no frame to evaluate in.
  if (!frame) return;
  const WideString expression = ToWide(EvalEdit->text());
  Request([&] { frame->Eval(expression, FVariables); });
  ShowVariables();
}

void TDebugForm::ShowVariables() {
  VariableTree->setUpdatesEnabled(false);
  VariableTree->clear();
  if (TQOBVariable* root = FVariables.Root()) {
    AddNode(nullptr, root);
    // The root is the only top-level item; expanding it fires itemExpanded, which fills its
    // children.
    VariableTree->topLevelItem(0)->setExpanded(true);
  }
  VariableTree->setUpdatesEnabled(true);
}

void TDebugForm::AddNode(QTreeWidgetItem* AParent, TQOBVariable* AVariable) {
  const QString text = ToQString(AVariable->Name()) + QStringLiteral(": ") +
                       ToQString(AVariable->Type_()) + QStringLiteral(" = ") +
                       ToQString(AVariable->Value());
  auto* node =
      AParent ? new QTreeWidgetItem(AParent, {text}) : new QTreeWidgetItem(VariableTree, {text});
  node->setData(0, kVariableRole, QVariant::fromValue(reinterpret_cast<quintptr>(AVariable)));
  // The placeholder gives the node an expand arrow and marks it as not filled yet.
  if (AVariable->Expandable()) new QTreeWidgetItem(node, {QString::fromUtf8(kTempNode)});
}

void TDebugForm::VariableTreeExpanding(QTreeWidgetItem* ANode) {
  // Returns for nodes without a placeholder first child, such as those already filled, so each
  // node is fetched only once.
  if (ANode->childCount() == 0 || ANode->child(0)->text(0) != QString::fromUtf8(kTempNode)) return;
  TQOBVariable* variable = VariableOf(ANode);
  // The children are fetched first: when that fails the node keeps its
  // placeholder and can be expanded again.
  std::vector<TQOBVariable*> children;
  try {
    Request([&] {
      const int32_t count = variable->Count();
      for (int32_t i = 0; i < count; ++i) children.push_back(variable->Items(i));
    });
  } catch (...) {
    // Collapsing keeps the placeholder in place, so expanding again retries the fetch.
    ANode->setExpanded(false);
    throw;
  }
  // The placeholder is removed only after every child has been fetched.
  delete ANode->takeChild(0);
  for (TQOBVariable* child : children) AddNode(ANode, child);
}

}  // namespace demo
