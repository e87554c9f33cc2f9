// Waits of the user-interface thread that keep serving the queued calls of
// other threads (but no user input): a script thread that asks the window
// for something while the window waits for it never deadlocks.
#pragma once

#include <functional>

class QThread;

namespace demo {

// Runs AWork on a thread of its own and returns when it is done, rethrowing
// what it raised. Meanwhile this thread serves queued calls, so a script that
// AWork makes run (an evaluation calling MsgBox) reaches this thread.
void CallServing(const std::function<void()>& AWork);

// Waits until AThread has ended, serving queued calls meanwhile.
void JoinServing(QThread& AThread);

}  // namespace demo
