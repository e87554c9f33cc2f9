// Answers the modal message boxes that appear while it exists: records each
// box's text and presses the button it was told to (or the box's escape
// button when the box has no such button). Tests use it where the windows
// ask a question or show an error.
#pragma once

#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <utility>

namespace demo::testing {

class TDialogAnswerer {
 public:
  explicit TDialogAnswerer(QMessageBox::StandardButton AButton = QMessageBox::Ok);
  TDialogAnswerer(const TDialogAnswerer&) = delete;
  TDialogAnswerer& operator=(const TDialogAnswerer&) = delete;

  // The texts of the boxes answered so far, in order.
  const QStringList& Texts() const noexcept { return FTexts; }
  // The texts so far, forgetting them.
  QStringList TakeTexts() { return std::exchange(FTexts, {}); }
  void SetButton(QMessageBox::StandardButton AButton) noexcept { FButton = AButton; }

 private:
  void Answer();

  QMessageBox::StandardButton FButton;
  QStringList FTexts;
  QTimer FTimer;
};

}  // namespace demo::testing
