// Time limits stand still while their thread is stopped in a debugger's
// break. Whatever measures a limit for running code registers on its thread
// while that code runs (a TBreakTimeListener); a break holds a
// TBreakTimeScope on the stopped thread for as long as it lasts. Scopes
// nest (a break inside another engine's break): the outermost one counts.
#pragma once

#include <chrono>

namespace qob {

class TBreakTimeScope;

class TBreakTimeListener {
 public:
  TBreakTimeListener(const TBreakTimeListener&) = delete;
  TBreakTimeListener& operator=(const TBreakTimeListener&) = delete;

  // On the listener's thread: a break began, and it ended having lasted
  // ALasted. A listener that came during a break hears neither.
  virtual void BreakBegan() noexcept = 0;
  virtual void BreakEnded(std::chrono::steady_clock::duration ALasted) noexcept = 0;

 protected:
  // Registers on the calling thread until destroyed there (no allocation).
  TBreakTimeListener() noexcept;
  ~TBreakTimeListener();

 private:
  friend class TBreakTimeScope;
  // The thread's listeners, newest first.
  TBreakTimeListener* FPrev = nullptr;
  TBreakTimeListener* FNext = nullptr;
  bool FStopped = false;  // heard BreakBegan of the current break
};

class TBreakTimeScope {
 public:
  // On the stopped thread, for the whole break; destroyed on it too.
  TBreakTimeScope() noexcept;
  ~TBreakTimeScope();
  TBreakTimeScope(const TBreakTimeScope&) = delete;
  TBreakTimeScope& operator=(const TBreakTimeScope&) = delete;

 private:
  std::chrono::steady_clock::time_point FStarted;
  bool FOutermost;
};

}  // namespace qob
