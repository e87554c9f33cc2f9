// Superinstructions: EndEmit marks the first instruction of each frequent
// sequence with a code whose handler runs the whole sequence in one
// dispatch. The rest of the sequence stays in place, unchanged, so jumps
// into it, listings and the debugger see the code as emitted; only an
// instruction that no breakpoint can patch may be part of a sequence after
// its first.
#include "vm/bytecode.h"

namespace qob {

namespace {

// The operators the push-push-operate superinstructions compute in line:
// a local or an argument pushed, then a local, an argument or a literal, and
// the operator.
bool IsFusedOperator(uint8_t ACode) noexcept {
  switch (ACode) {
    case icPlus:
    case icMinus:
    case icMultiply:
    case icIntDiv:
    case icMod:
    case icEqual:
    case icNotEqual:
    case icLess:
    case icLessEqual:
    case icGreater:
    case icGreaterEqual:
      return true;
    default:
      return false;
  }
}

// The pushes a push-push-operate superinstruction reads the operand of.
bool IsFusedPush(uint8_t ACode) noexcept {
  return ACode == icPushLocalVar || ACode == icPushArg || ACode == icPushLiteral ||
         ACode == icPushLocalConst;
}

}  // namespace

void TQOBByteCode::FuseInstructions() noexcept {
  // The sequence's use of the result (the instruction after the operator)
  // must exist too: the handler looks at it.
  for (int32_t i = 0; i + 3 < FCount; ++i) {
    TQOBInstr* first = &FCode[i];
    const TQOBInstr& second = first[1];
    const TQOBInstr& op = first[2];
    if (second.IsBreakable() || op.IsBreakable() || !IsFusedPush(second.Code) ||
        !IsFusedOperator(op.Code))
      continue;
    if (first->Code == icPushLocalVar)
      first->Code = icsPushLocalOperate;
    else if (first->Code == icPushArg)
      first->Code = icsPushArgOperate;
  }
}

}  // namespace qob
