/*
 * A 10 ms timer polls for the active modal message box, records its text and clicks the chosen
 * button.
 */
#include "dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>

namespace demo::testing {

TDialogAnswerer::TDialogAnswerer(QMessageBox::StandardButton AButton) : FButton(AButton) {
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Answer(); });
  FTimer.start(10);
}

void TDialogAnswerer::Answer() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box || !box->isVisible()) return;
  FTexts.push_back(box->text());
  QAbstractButton* button = box->button(FButton);
  // Falls back to the escape button, then the first button; with none, nothing is clicked and the
  // next tick records the text again.
  if (!button) button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
  if (button) button->click();
}

}  // namespace demo::testing
