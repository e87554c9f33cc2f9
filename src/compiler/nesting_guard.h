// Counts one level of statement or expression nesting in a parser for its
// lifetime; a level beyond kQOBMaxNestingDepth raises the front end's
// compile error TError at the given position.
#pragma once

#include <cstdint>

#include "compiler/compile_error.h"
#include "ole/widestring.h"

namespace qob {

template <class TError>
class TQOBNestingGuard {
 public:
  TQOBNestingGuard(int& ADepth, int32_t ASourcePos) : FDepth(ADepth) {
    if (++FDepth > kQOBMaxNestingDepth) {
      --FDepth;
      throw TError(WideString(kQOBNestingTooDeepMsg), ASourcePos);
    }
  }
  ~TQOBNestingGuard() { --FDepth; }
  TQOBNestingGuard(const TQOBNestingGuard&) = delete;
  TQOBNestingGuard& operator=(const TQOBNestingGuard&) = delete;

 private:
  int& FDepth;
};

}  // namespace qob
