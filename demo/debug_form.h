// TDebugForm: the demo's debugger window. During a break it lists the
// stopped thread's call stack across both scripts, shows the variables of
// the selected frame as a tree whose nodes are filled when first expanded,
// and evaluates the expression typed in the selected frame.
//
// Every request to the debugger runs while the window keeps serving queued
// calls (serving_wait.h), so a script that the request makes run may show a
// message box; the tree is cleared before each request, since the request
// frees the variables its nodes refer to.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "debugger/variables.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qob {
class TQOBScriptDebugger;
class TQOBStackFrame;
}  // namespace qob

namespace demo {

class TDebugForm final : public QWidget {
  Q_OBJECT
 public:
  // The text of a node not filled yet.
  static constexpr const char* kTempNode = "$TEMP$";

  // A tool window that stays on top of AOwner.
  explicit TDebugForm(QWidget* AOwner);
  ~TDebugForm() override;

  QListWidget* FrameList;
  QPushButton* LocVarsButton;
  QPushButton* EvalButton;
  QLineEdit* EvalEdit;
  QTreeWidget* VariableTree;

  void SetDebugger(qob::TQOBScriptDebugger* ADebugger);
  // Shows the current break, or nothing outside a break.
  void UpdateView();

  void LocVarsButtonClick();
  void EvalButtonClick();
  void VariableTreeExpanding(QTreeWidgetItem* ANode);

 private:
  // Runs a handler; whatever it raises is shown in a message box.
  void Guarded(const std::function<void()>& AHandler);
  // Runs a request to the debugger (serving queued calls meanwhile). A
  // refresh asked for during a request is made once the request is done.
  void Request(const std::function<void()>& AWork);
  void FillFrameList();
  std::shared_ptr<qob::TQOBStackFrame> SelectedFrame() const;
  void ShowFrameVariables();
  void ClearView();
  void ShowVariables();
  void AddNode(QTreeWidgetItem* AParent, qob::TQOBVariable* AVariable);
  void SetControlsEnabled(bool AEnabled);

  qob::TQOBScriptDebugger* FDebugger = nullptr;
  qob::TQOBVariables FVariables;
  // The frames the list shows, row by row.
  std::vector<std::shared_ptr<qob::TQOBStackFrame>> FFrames;
  bool FInRequest = false;
  bool FUpdatePending = false;
};

}  // namespace demo
