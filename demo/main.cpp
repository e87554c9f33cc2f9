// tresk-demo: two scripts in two languages under one debugger.
#include <QApplication>

#include "main_form.h"
#include "qt_user_interface.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QOB-Tresk Demo"));
  const demo::TQtUserInterfaceScope userInterface;
  demo::TMainForm form;
  form.show();
  return QApplication::exec();
}
