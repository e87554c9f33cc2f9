// TScriptThread: the worker that prepares, opens and runs the demo's two
// scripts, so that the windows stay responsive while scripts run or stop at
// breakpoints. It never touches a widget: the texts come copied from the
// editors, and the window learns of the start and the end through blocking
// queued calls, made whatever happens in between.
#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <optional>

namespace qob {
class TQOBScriptControl;
}

namespace demo {

struct TScriptThreadSetup {
  qob::TQOBScriptControl* ScriptA;
  qob::TQOBScriptControl* ScriptB;
  QString SourceA;
  QString SourceB;
  // Where the start and end calls are queued (the main window).
  QObject* Receiver;
  std::function<void()> Started;
  // The run's error message; none when it went through.
  std::function<void(std::optional<QString>)> Finished;
  // Set by the window once the run is to stop: checked before each step, so
  // that a run aborted between two steps does not go on to the next.
  const std::atomic<bool>* StopRequested;
};

class TScriptThread final : public QThread {
  Q_OBJECT
 public:
  explicit TScriptThread(TScriptThreadSetup ASetup);

 protected:
  void run() override;

 private:
  void RunScripts();
  void CheckNotStopped() const;

  TScriptThreadSetup FSetup;
};

}  // namespace demo
