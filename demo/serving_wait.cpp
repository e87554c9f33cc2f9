#include "serving_wait.h"

#include <QEventLoop>
#include <QThread>
#include <exception>
#include <thread>

namespace demo {

void CallServing(const std::function<void()>& AWork) {
  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      AWork();
    } catch (...) {
      error = std::current_exception();
    }
    // Delivered only once the loop below runs, so the quit is never lost.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (error) std::rethrow_exception(error);
}

void JoinServing(QThread& AThread) {
  QEventLoop loop;
  QObject::connect(&AThread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  // Connected before the test: an end between the two still quits the loop.
  if (!AThread.isFinished() && AThread.isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  AThread.wait();
}

}  // namespace demo
