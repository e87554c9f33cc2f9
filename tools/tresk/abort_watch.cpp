#include "abort_watch.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

namespace tresk {

namespace {

// How long an aborted script may take to come back before the process ends.
constexpr auto kGracePeriod = std::chrono::seconds(2);
// Sent by the destructor to wake the watcher, and when a control's time limit aborted a call.
constexpr int kWakeSignal = SIGUSR2;
constexpr int kTimeUpSignal = SIGUSR1;

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, kWakeSignal);
  sigaddset(&set, kTimeUpSignal);
  return set;
}

// Waits for a watched signal until ADeadline (forever without one); the
// signal number, or 0 when the deadline passed.
int WaitForSignal(std::optional<std::chrono::steady_clock::time_point> ADeadline) {
  const sigset_t set = WatchedSignals();
  for (;;) {
    int received = 0;
    if (!ADeadline) {
      if (sigwait(&set, &received) == 0) return received;
      continue;
    }
    auto left = *ADeadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec timeout{static_cast<time_t>(seconds.count()),
                     static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    received = sigtimedwait(&set, nullptr, &timeout);
    if (received > 0) return received;
    if (errno == EAGAIN) return 0;
  }
}

void EndProcess(const std::string& AReport, int AStatus) {
  std::fflush(stdout);
  std::fputs(AReport.c_str(), stderr);
  std::fflush(stderr);
  _exit(AStatus);
}

}  // namespace

void AbortWatch::BlockSignals() {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

AbortWatch::AbortWatch(std::string AAbortReport, std::function<void()> AOnInterrupt)
    : FAbortReport(std::move(AAbortReport)), FOnInterrupt(std::move(AOnInterrupt)) {
  FThread = std::thread([this] { Watch(); });
}

AbortWatch::~AbortWatch() {
  ClearTarget();
  FStopping = true;
  pthread_kill(FThread.native_handle(), kWakeSignal);
  FThread.join();
}

void AbortWatch::SetTarget(std::function<void()> AAbort) {
  std::lock_guard lock(FTargetLock);
  FAbort = std::move(AAbort);
  // The time ran out before there was anything to abort.
  if (FFired) FAbort();
}

void AbortWatch::ClearTarget() {
  std::thread aborting;
  {
    // Taken together: a later Fire finds no target and starts nothing.
    std::lock_guard lock(FTargetLock);
    FAbort = nullptr;
    aborting = std::move(FAbortThread);
  }
  if (aborting.joinable()) aborting.join();
}

void AbortWatch::TimeIsUp(qob::TObject*) {
  // Before the machine aborts the call: the run reports the abort, not where it struck.
  FFired = true;
  pthread_kill(FThread.native_handle(), kTimeUpSignal);
}

void AbortWatch::Watch() {
  int received = WaitForSignal(std::nullopt);
  while (received == SIGINT && FOnInterrupt && !FStopping) {
    FOnInterrupt();
    received = WaitForSignal(std::nullopt);
  }
  if (FStopping) return;
  Fire(received == SIGINT);
  // The script should now stop by itself; give it a moment, then end the
  // process in its place. A second Ctrl+C ends it at once; the time limit of
  // another control running out changes nothing.
  const auto graceEnds = std::chrono::steady_clock::now() + kGracePeriod;
  while (WaitForSignal(graceEnds) == kTimeUpSignal) {
  }
  if (FStopping) return;
  EndProcess(FAbortReport, 1);
}

void AbortWatch::Fire(bool AInterrupted) {
  std::lock_guard lock(FTargetLock);
  if (!FAbort && AInterrupted) EndProcess("error: interrupted\n", 130);
  FFired = true;
  if (FAbort) FAbortThread = std::thread(FAbort);
}

}  // namespace tresk
