// The library's user-interface hook on Qt: scripts' message boxes, input
// boxes and beeps become Qt dialogs. Called on the user-interface thread the
// dialog runs at once; from a script thread the call is queued to the
// user-interface thread, and the script waits for the answer.
#pragma once

#include <QObject>
#include <functional>

#include "rtl/dialogs.h"

namespace demo {

class TQtUserInterface final : public QObject, public qob::IUserInterface {
  Q_OBJECT
 public:
  // Lives on the thread that creates it, which must be the user-interface thread.
  TQtUserInterface();

  void ShowMessage(const qob::WideString& text) override;
  int MsgBox(const qob::WideString& text, int flags, const qob::WideString& caption) override;
  bool InputQuery(const qob::WideString& caption, const qob::WideString& prompt,
                  qob::WideString& value) override;
  void Beep() override;

 private:
  void OnUiThread(const std::function<void()>& AWork);
};

// Installs a Qt hook for as long as it exists, the previous one afterwards.
class TQtUserInterfaceScope {
 public:
  TQtUserInterfaceScope();
  ~TQtUserInterfaceScope();
  TQtUserInterfaceScope(const TQtUserInterfaceScope&) = delete;
  TQtUserInterfaceScope& operator=(const TQtUserInterfaceScope&) = delete;

 private:
  TQtUserInterface FInterface;
  qob::IUserInterface& FPrevious;
};

}  // namespace demo
