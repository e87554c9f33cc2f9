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
    case icDivide:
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

// A push-push-operate sequence starts at AFirst: a local or an argument
// pushed, a push and an operator, neither of them a statement start.
bool StartsPushPushOperate(const TQOBInstr* AFirst) noexcept {
  return (AFirst->Code == icPushLocalVar || AFirst->Code == icPushArg) &&
         !AFirst[1].IsBreakable() && !AFirst[2].IsBreakable() && IsFusedPush(AFirst[1].Code) &&
         IsFusedOperator(AFirst[2].Code);
}

// An element of a local, a parameter or the result read by a local index
// starts at AFirst: the result slot reserved, the index pushed and the
// element instruction, neither of the last two a statement start.
bool StartsPushElement(const TQOBInstr* AFirst) noexcept {
  return AFirst->Code == icPush && AFirst->Data.Int == 1 && !AFirst[1].IsBreakable() &&
         !AFirst[2].IsBreakable() &&
         (AFirst[1].Code == icPushLocalVar || AFirst[1].Code == icPushLocalVarRef) &&
         AFirst[2].Code == icPushLocalElement && AFirst[2].Data.Call->FArgCount == 1;
}

}  // namespace

void TQOBByteCode::FuseInstructions() noexcept {
  // The sequence's use of the result (the instruction after the operator)
  // must exist too: the handler looks at it.
  for (int32_t i = 0; i + 3 < FCount; ++i) {
    TQOBInstr* first = &FCode[i];
    if (StartsPushPushOperate(first)) {
      first->Code = first->Code == icPushLocalVar ? icsPushLocalOperate : icsPushArgOperate;
      i += 2;  // its second push and operator stay as emitted: the handler reads them
      continue;
    }
    if (StartsPushElement(first)) {
      first->Code = icsPushElement;
      i += 2;
      continue;
    }
    // A literal stored into an element of a local, a parameter or the result.
    if (first->Code == icPushLiteral && !first[1].IsBreakable() &&
        first[1].Code == icAssignLocalElement) {
      first->Code = icsPushLiteralStore;
      ++i;
      continue;
    }
    // A literal as the right operand of an operator whose left operand is
    // on the stack already: "(expr) mod 7".
    if (first->Code == icPushLiteral && !first[1].IsBreakable() && IsFusedOperator(first[1].Code)) {
      first->Code = icsPushLiteralOperate;
      ++i;
      continue;
    }
    // A local and another push in one step, unless the second starts a
    // sequence of its own, which does more in its step. The second stays as
    // emitted: the handler reads it as the push it is.
    if (first->Code == icPushLocalVar && !first[1].IsBreakable() && IsFusedPush(first[1].Code) &&
        !(i + 4 < FCount && StartsPushPushOperate(first + 1))) {
      first->Code = icsPushLocalPush;
      ++i;
    }
  }
}

}  // namespace qob
