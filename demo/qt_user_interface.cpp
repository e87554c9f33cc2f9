/*
 * Turns the library's script dialog calls into Qt dialogs. MsgBox splits its flags word into a
 * button set, an icon and a default-button index, shows a modal QMessageBox, and maps the pressed
 * standard button back to the script's answer code. Every public method passes its work to
 * OnUiThread, which runs it at once on the object's own thread and otherwise blocks the caller
 * until the queued call has run there. TQtUserInterfaceScope keeps a reference to the hook it
 * replaced and reinstalls it on destruction.
 */
#include "qt_user_interface.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>

#include "qt_text.h"

namespace demo {

namespace {

// Message-box flags and answers as scripts use them (vbOKCancel, vbYes, ...).
constexpr int kButtonsMask = 0x0F;
constexpr int kIconMask = 0xF0;
constexpr int kDefaultMask = 0xF00;
constexpr int kAnswerOk = 1, kAnswerCancel = 2, kAnswerAbort = 3, kAnswerRetry = 4,
              kAnswerIgnore = 5, kAnswerYes = 6, kAnswerNo = 7;

struct TButton {
  QMessageBox::StandardButton Button;
  int Answer;
};

// Buttons come in display order. The low four bits pick the set, and 0 or any value from 6 to 15
// gives OK alone.
std::vector<TButton> ButtonsOf(int AFlags) {
  switch (AFlags & kButtonsMask) {
    case 1:
      return {{QMessageBox::Ok, kAnswerOk}, {QMessageBox::Cancel, kAnswerCancel}};
    case 2:
      return {{QMessageBox::Abort, kAnswerAbort},
              {QMessageBox::Retry, kAnswerRetry},
              {QMessageBox::Ignore, kAnswerIgnore}};
    case 3:
      return {{QMessageBox::Yes, kAnswerYes},
              {QMessageBox::No, kAnswerNo},
              {QMessageBox::Cancel, kAnswerCancel}};
    case 4:
      return {{QMessageBox::Yes, kAnswerYes}, {QMessageBox::No, kAnswerNo}};
    case 5:
      return {{QMessageBox::Retry, kAnswerRetry}, {QMessageBox::Cancel, kAnswerCancel}};
    default:
      return {{QMessageBox::Ok, kAnswerOk}};
  }
}

QMessageBox::Icon IconOf(int AFlags) {
  switch (AFlags & kIconMask) {
    case 16:
      return QMessageBox::Critical;
    case 32:
      return QMessageBox::Question;
    case 48:
      return QMessageBox::Warning;
    case 64:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

QString CaptionOr(const qob::WideString& ACaption) {
  return ACaption.empty() ? QApplication::applicationName() : ToQString(ACaption);
}

}  // namespace

TQtUserInterface::TQtUserInterface() = default;

void TQtUserInterface::OnUiThread(const std::function<void()>& AWork) {
  if (QThread::currentThread() == thread()) {
    AWork();
  } else {
    // The caller blocks until AWork has run, so the lambdas of the methods below can capture their
    // locals by reference.
    QMetaObject::invokeMethod(this, AWork, Qt::BlockingQueuedConnection);
  }
}

void TQtUserInterface::ShowMessage(const qob::WideString& text) {
  OnUiThread([&] {
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(),
                             ToQString(text));
  });
}

int TQtUserInterface::MsgBox(const qob::WideString& text, int flags,
                             const qob::WideString& caption) {
  int answer = kAnswerCancel;
  OnUiThread([&] {
    QMessageBox box(IconOf(flags), CaptionOr(caption), ToQString(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    const std::vector<TButton> buttons = ButtonsOf(flags);
    for (const TButton& b : buttons) box.addButton(b.Button);
    // Bits 8 to 11 give a zero-based index into the button set. For flags 0x123 the set is
    // Yes/No/Cancel, the icon is Question and the default is No (0x100 >> 8 = 1). An index past
    // the last button leaves Qt's own default.
    const size_t defaultIndex = static_cast<size_t>((flags & kDefaultMask) >> 8);
    if (defaultIndex < buttons.size()) box.setDefaultButton(buttons[defaultIndex].Button);
    const int pressed = box.exec();
    // Closing the box answers as its escape button would: Cancel when there
    // is one, else the only or first button.
    answer = buttons.front().Answer;
    // Later matches overwrite earlier ones. With OK/Cancel (flags 1), closing with NoButton
    // answers 2. With Yes/No (flags 4) there is no Cancel, so the answer stays 6, the first
    // button's.
    for (const TButton& b : buttons)
      if (b.Button == pressed || (pressed == QMessageBox::NoButton && b.Answer == kAnswerCancel))
        answer = b.Answer;
  });
  return answer;
}

bool TQtUserInterface::InputQuery(const qob::WideString& caption, const qob::WideString& prompt,
                                  qob::WideString& value) {
  bool accepted = false;
  OnUiThread([&] {
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), CaptionOr(caption), ToQString(prompt),
                              QLineEdit::Normal, ToQString(value), &accepted);
    // On cancel, value keeps the text the caller passed in.
    if (accepted) value = ToWide(text);
  });
  return accepted;
}

void TQtUserInterface::Beep() {
  OnUiThread([] { QApplication::beep(); });
}

// FPrevious is read before the swap. The destructor body reinstalls it while FInterface, destroyed
// only after that body, is still alive.
TQtUserInterfaceScope::TQtUserInterfaceScope() : FPrevious(qob::UserInterface()) {
  qob::SetUserInterface(&FInterface);
}

TQtUserInterfaceScope::~TQtUserInterfaceScope() {
  qob::SetUserInterface(&FPrevious);
}

}  // namespace demo
