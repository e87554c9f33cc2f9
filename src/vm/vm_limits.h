// What one machine's scripts may use: call depth, memory for their values, time per call.
#pragma once

#include <chrono>
#include <cstdint>

namespace qob {

// Nesting of script calls on one thread beyond which a call raises "Stack overflow" (a
// call that would leave too little native stack raises it earlier).
inline constexpr int32_t kDefaultMaxCallDepth = 10000;

struct TQOBVMLimits {
  int32_t MaxCallDepth = kDefaultMaxCallDepth;
  // Bytes of strings and arrays the scripts may hold at once; 0 for no limit. Beyond it
  // the allocation raises "Out of memory".
  int64_t MaxMemory = 0;
  // Longest a call from the host (the global code, a procedure, an expression) may run
  // before it is aborted; zero for no limit.
  std::chrono::milliseconds TimeLimit{0};
};

}  // namespace qob
