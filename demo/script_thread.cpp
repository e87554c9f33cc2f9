/*
 * Runs on the worker thread, between qob::CoInitialize and qob::CoUninitialize. It reports its
 * start, loads both controls with the editors' texts, and prepares and links them so that each can
 * call the other by name. It then runs ScriptA's Main and reports the end with the first error, if
 * any.
 */
#include "script_thread.h"

#include "host/script_control.h"
#include "ole/ole_registry.h"
#include "qt_text.h"
#include "rtl/exceptions.h"

namespace demo {

using qob::TQOBScriptControl;

TScriptThread::TScriptThread(TScriptThreadSetup ASetup) : FSetup(std::move(ASetup)) {}

void TScriptThread::run() {
  qob::CoInitialize();
  // Blocks until the receiver has handled the start, before any script is touched.
  QMetaObject::invokeMethod(FSetup.Receiver, FSetup.Started, Qt::BlockingQueuedConnection);
  std::optional<QString> error;
  try {
    RunScripts();
  } catch (const qob::Exception& E) {
    error = ToQString(E.Message());
  } catch (const std::exception& E) {
    error = QString::fromUtf8(E.what());
  } catch (...) {
    error = QStringLiteral("Unknown error.");
  }
  // An error with no text still ends the run in error.
  if (error && error->isEmpty()) *error = QStringLiteral("Unknown error.");
  // Both controls are deactivated on every path. An error raised there is reported only when the
  // run itself had none.
  for (TQOBScriptControl* control : {FSetup.ScriptA, FSetup.ScriptB}) try {
      control->SetActive(false);
    } catch (const std::exception& E) {
      if (!error) error = QString::fromUtf8(E.what());
    }
  QMetaObject::invokeMethod(
      FSetup.Receiver, [this, &error] { FSetup.Finished(error); }, Qt::BlockingQueuedConnection);
  qob::CoUninitialize();
}

void TScriptThread::RunScripts() {
  TQOBScriptControl& a = *FSetup.ScriptA;
  TQOBScriptControl& b = *FSetup.ScriptB;
  a.ClearObjects();
  b.ClearObjects();
  a.Source().SetText(ToWide(FSetup.SourceA));
  b.Source().SetText(ToWide(FSetup.SourceB));
  CheckNotStopped();
  a.Prepare();
  CheckNotStopped();
  b.Prepare();
  // Each engine gets the other's script object under the name its source calls, as ScriptA's Main
  // calls ScriptB.Calc.
  a.AddObject(u"ScriptB", b.Script(), false);
  b.AddObject(u"ScriptA", a.Script(), false);
  CheckNotStopped();
  a.Open(true);
  CheckNotStopped();
  b.Open(true);
  CheckNotStopped();
  a.RunProc(u"Main");
}

void TScriptThread::CheckNotStopped() const {
  if (FSetup.StopRequested->load()) throw qob::Exception(u"The run was stopped.");
}

}  // namespace demo
