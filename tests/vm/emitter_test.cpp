/*
 * Exercises the byte code emitter: a code generator's calls are replayed on a TQOBByteCode opened
 * with BeginEmit, then checked after EndEmit. The checks cover the stack size and locals offset
 * found by walking every path, label targets with jump chains shortened, try indexes, breakable
 * bits, descriptor offsets and superinstruction fusion. Emit must follow BeginEmit and precede
 * EndEmit, and the generator mistakes listed near the end are caught as assertion failures. The
 * helpers above the tests build the shapes that several table cases share.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compiler/compile_error.h"
#include "rtl/exceptions.h"
#include "vm/bytecode.h"

namespace qob {
namespace {

// Starts a byte code the way a code generator does.
struct OpenByteCode {
  // The byte code under construction; it is emitted into from the constructor on.
  TQOBByteCode bc;
  // Opens emission with source position ASourcePos. Instructions emitted outside any
  // BeginSourcePos pair keep it, which is why the last instruction in the position test reports 1.
  explicit OpenByteCode(int32_t ASourcePos = 1) { bc.BeginEmit(u"test", nullptr, ASourcePos); }
  // Each icPush0 raises the operand stack depth by one, so the expected depths in the tables can
  // be counted from these calls.
  void Push(int n) {
    for (int i = 0; i < n; ++i) bc.Emit(icPush0);
  }
  // Each icPop lowers the depth by one; popping below zero is one of the listed mistakes.
  void Pop(int n) {
    for (int i = 0; i < n; ++i) bc.Emit(icPop);
  }
};

// A protected block with its two locals and labels, as try/finally uses it.
TQOBTry* BeginTry(TQOBByteCode& bc) {
  // Allocates one local for FFinallyRetVar and two consecutive ones for FExceptionVar, so each try
  // built here adds three locals: the "+ 3" in the expected stack sizes and the localsOffset of 2.
  TQOBTry* t = bc.BeginProtectedBlock();
  t->FFinallyRetVar = bc.AddLocalVar();
  t->FExceptionVar = bc.AddLocalVarArray(2);
  t->FFinallyLabel = bc.CreateLabel();
  t->FHandlerLabel = bc.CreateLabel();
  return t;
}

// A loop whose only way to `ALeave` is the Break/Continue/Exit pseudo-call:
// code at `ALeave` is reachable through the call descriptor alone.
void LoopLeftThroughPseudoCall(OpenByteCode& o, TQOBLabel* TQOBCall::*ALabelField) {
  // The loop never falls through to `leave` and no jump names it, so the six-deep code there
  // counts only if the analysis follows the label stored in the call descriptor; the expected size
  // 6 proves it does.
  TQOBByteCode& bc = o.bc;
  TQOBLabel* top = bc.CreateLabel();
  TQOBLabel* leave = bc.CreateLabel();
  TQOBCall* call = bc.AddCall(1, u"Leave", bkNon, 0, false, false, false);
  // Through the member pointer, one helper fills FBreakLabel, FContinueLabel or FExitLabel, giving
  // three table cases.
  call->*ALabelField = leave;
  bc.BindLabel(top);
  // The call keeps this slot, so the pop after it returns the depth to zero before jumping back to
  // `top`.
  o.Push(1);  // result slot
  bc.Emit(icGlobCall, call);
  o.Pop(1);
  bc.Emit(icJump, top);
  bc.BindLabel(leave);
  o.Push(6);
  o.Pop(6);
  bc.Emit(icRet);
}

// One table row: a build step plus the StackSize and StackLocalsOffset expected after EndEmit.
struct StackCase {
  const char* name;
  std::function<void(OpenByteCode&)> build;
  int32_t stackSize;
  int32_t localsOffset;
};

// In the rows with locals, StackSize is the local count plus the deepest operand stack and
// localsOffset is the local count minus one. Rows with code but no locals expect -1, and the empty
// row expects 0 and 0.
TEST(EmitterTest, StackSizeCoversTheDeepestOperandStackOfEveryPath) {
  const StackCase cases[] = {
      {"empty code", [](OpenByteCode&) {}, 0, 0},
      {"three locals, expression four deep",
       [](OpenByteCode& o) {
         // Three locals: offsets 0, 1 and 2, so localsOffset is 2.
         for (int i = 0; i < 3; ++i) o.bc.AddLocalVar();
         // Four pushes reach depth 4, the three additions bring it to 1 and the assignment to 0: 3
         // locals + 4 = 7.
         for (int i = 0; i < 4; ++i) o.bc.Emit(icPushLocalVar, i % 3);
         for (int i = 0; i < 3; ++i) o.bc.Emit(icPlus);
         o.bc.Emit(icAssignLocalVar, 0);
         o.bc.Emit(icRet);
       },
       7, 2},
      {"deeper code only on the jump target of a branch",
       [](OpenByteCode& o) {
         // The fall-through path never goes deeper than 1; only the code at `other`, reached by
         // the taken jump, reaches 3.
         TQOBLabel* other = o.bc.CreateLabel();
         TQOBLabel* done = o.bc.CreateLabel();
         o.Push(1);
         o.bc.Emit(icPopJmpIfFalse, other);
         o.Push(1);
         o.Pop(1);
         o.bc.Emit(icJump, done);
         o.bc.BindLabel(other);
         o.Push(3);
         o.Pop(3);
         o.bc.BindLabel(done);
         o.bc.Emit(icRet);
       },
       3, -1},
      {"for loop with a local loop variable",
       [](OpenByteCode& o) {
         TQOBByteCode& bc = o.bc;
         // The loop variable is local 0. AddFor adds FToVar and FLoopVarRef as locals 1 and 2,
         // giving three locals and offset 2.
         const int32_t i = bc.AddLocalVar();
         TQOBLabel* body = bc.CreateLabel();
         TQOBLabel* test = bc.CreateLabel();
         TQOBFor* f = bc.AddFor(body, i, false);
         o.Push(1);
         bc.Emit(icAssignLocalVar, f->FToVar);
         o.Push(1);
         bc.Emit(icForInitLocal, f);
         bc.Emit(icJump, test);
         bc.BindLabel(body);
         // Two pushes on the empty stack are the deepest point: 2 + 3 locals = 5.
         o.Push(2);
         bc.Emit(icPlus);
         o.Pop(1);
         bc.Emit(icForInc, f);
         bc.BindLabel(test);
         bc.Emit(icForJmpIfLE, f);
         bc.Emit(icRet);
       },
       2 + 3, 2},
      {"calls with results, an object and an assigned value",
       [](OpenByteCode& o) {
         // The first call peaks at depth 3 and leaves its result (1). Pushing three more peaks at
         // 4 and the member call leaves its result (2), which icPlus folds to 1. The assignment
         // call peaks at 4 again and consumes object, argument and value, so the final pop empties
         // the stack.
         TQOBByteCode& bc = o.bc;
         o.Push(3);  // result slot and two arguments
         bc.Emit(icGlobCall, bc.AddCall(1, u"F", bkRound, 2, false, false, true));
         o.Push(3);  // result slot, object, one argument
         bc.Emit(icMemberCall, bc.AddCall(2, u"M", bkRound, 1, true, false, true));
         bc.Emit(icPlus);
         o.Push(3);  // object, argument, assigned value
         bc.Emit(icAssignMemberCall, bc.AddCall(3, u"P", bkBlock, 1, true, true, false));
         o.Pop(1);
         bc.Emit(icRet);
       },
       4, -1},
      {"statements after try/finally deeper than anything before",
       [](OpenByteCode& o) {
         TQOBByteCode& bc = o.bc;
         // The code at `after` is reached only by the jump from the normal path, since the handler
         // ends in isReraise and the finally code in icFinallyRet; its depth 5 plus three try
         // locals gives 8.
         TQOBLabel* after = bc.CreateLabel();
         TQOBTry* t = BeginTry(bc);
         o.Push(1);
         o.Pop(1);
         bc.EndProtectedBlock();
         bc.Emit(icCallFinally, t);
         bc.Emit(icJump, after);
         bc.BindLabel(t->FHandlerLabel);
         bc.Emit(icCallFinally, t);
         bc.Emit(isReraise, t->FExceptionVar);
         bc.BindLabel(t->FFinallyLabel);
         o.Push(2);
         o.Pop(2);
         bc.Emit(icFinallyRet, t);
         bc.BindLabel(after);
         o.Push(5);
         o.Pop(5);
         bc.Emit(icRet);
       },
       5 + 3, 2},
      {"except handler reached only through the handler label",
       [](OpenByteCode& o) {
         // The protected code jumps over the handler, so depth 4 there counts only if the handler
         // label is followed.
         TQOBByteCode& bc = o.bc;
         TQOBLabel* after = bc.CreateLabel();
         TQOBTry* t = BeginTry(bc);
         o.Push(1);
         o.Pop(1);
         bc.EndProtectedBlock();
         bc.Emit(icJump, after);
         bc.BindLabel(t->FHandlerLabel);
         o.Push(4);
         o.Pop(4);
         bc.Emit(icExceptDone);
         bc.Emit(icJump, after);
         bc.BindLabel(after);
         bc.Emit(icRet);
       },
       4 + 3, 2},
      {"code reached only through a Break label",
       [](OpenByteCode& o) { LoopLeftThroughPseudoCall(o, &TQOBCall::FBreakLabel); }, 6, -1},
      {"code reached only through a Continue label",
       [](OpenByteCode& o) { LoopLeftThroughPseudoCall(o, &TQOBCall::FContinueLabel); }, 6, -1},
      {"code reached only through an Exit label",
       [](OpenByteCode& o) { LoopLeftThroughPseudoCall(o, &TQOBCall::FExitLabel); }, 6, -1},
      {"case label tests pop differently on the jump path",
       [](OpenByteCode& o) {
         // On fall-through the selector stays for the next test, hence "selector, lo, hi". A taken
         // jump leaves nothing, so all three paths meet at `done` with an empty stack, and the
         // deepest point, 3, is on the fall-through.
         TQOBByteCode& bc = o.bc;
         TQOBLabel* one = bc.CreateLabel();
         TQOBLabel* range = bc.CreateLabel();
         TQOBLabel* done = bc.CreateLabel();
         o.Push(2);  // selector, value
         bc.Emit(icCaseJmpIfEqual, one);
         o.Push(2);  // selector, lo, hi
         bc.Emit(icCaseJmpIfInRange, range);
         o.Pop(1);
         bc.Emit(icJump, done);
         bc.BindLabel(one);
         o.Push(1);
         o.Pop(1);
         bc.Emit(icJump, done);
         bc.BindLabel(range);
         o.Push(2);
         o.Pop(2);
         bc.BindLabel(done);
         bc.Emit(icRet);
       },
       3, -1},
      {"array creation and both re-dimension forms",
       [](OpenByteCode& o) {
         TQOBByteCode& bc = o.bc;
         // The array lives in local 0. Bounds come two per dimension: four values for the
         // 2-dimension creation and two for each 1-dimension redim.
         const int32_t arr = bc.AddLocalVar();
         o.Push(4);
         bc.Emit(icArrayCreate, bc.AddArray(2, varVariant));
         bc.Emit(icAssignLocalVar, arr);
         o.Push(2);
         bc.Emit(icArrayRedimLocal, bc.AddArrayRedim(1, varVariant, arr, true));
         // The l-value form takes the array reference below its bounds, so depth reaches 3 here;
         // the creation's 4 stays the maximum: 4 + 1 local = 5.
         bc.Emit(icPushLocalVarRef, arr);
         o.Push(2);
         bc.Emit(icArrayRedimLValue, bc.AddArrayRedim(1, varVariant, false));
         bc.Emit(icRet);
       },
       4 + 1, 0},
      {"result slots of a call chain reserved at once",
       [](OpenByteCode& o) {
         // One icPush with operand 3 reserves three slots at once; with the extra push the depth
         // is 4, which the analysis must count.
         o.bc.Emit(icPush, 3);
         o.Push(1);
         o.Pop(4);
         o.bc.Emit(icRet);
       },
       4, -1},
  };
  // Each row gets a fresh byte code, and SCOPED_TRACE names the row in any failure.
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    OpenByteCode o;
    c.build(o);
    o.bc.EndEmit();
    EXPECT_EQ(o.bc.StackSize(), c.stackSize);
    EXPECT_EQ(o.bc.StackLocalsOffset(), c.localsOffset);
  }
}

// The label `first` names a jump to `second`, and that names a jump to `final`. After EndEmit all
// three point at the icRet at index 4, while `plain` keeps index 3.
TEST(EmitterTest, LabelsBecomeInstructionPointersAndJumpChainsAreShortened) {
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  TQOBLabel* first = bc.CreateLabel();
  TQOBLabel* second = bc.CreateLabel();
  TQOBLabel* final = bc.CreateLabel();
  TQOBLabel* plain = bc.CreateLabel();
  bc.Emit(icJump, first);  // 0
  bc.BindLabel(first);
  bc.Emit(icJump, second);  // 1
  bc.BindLabel(second);
  bc.Emit(icJump, final);  // 2
  bc.BindLabel(plain);
  bc.Emit(icPush0);  // 3
  bc.BindLabel(final);
  bc.Emit(icRet);  // 4
  bc.EndEmit();
  EXPECT_EQ(first->Target(), bc.Code() + 4);
  EXPECT_EQ(second->Target(), bc.Code() + 4);
  EXPECT_EQ(final->Target(), bc.Code() + 4);
  EXPECT_EQ(plain->Target(), bc.Code() + 3);
}

// The jumps at indexes 1 and 2 name each other, so following the chain never ends at a non-jump.
// EndEmit must still return, with either target left inside the cycle.
TEST(EmitterTest, JumpsThatTargetEachOtherDoNotHangEndEmit) {
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  TQOBLabel* a = bc.CreateLabel();
  TQOBLabel* b = bc.CreateLabel();
  bc.Emit(icRet);
  bc.BindLabel(a);
  bc.Emit(icJump, b);
  bc.BindLabel(b);
  bc.Emit(icJump, a);
  bc.EndEmit();
  for (TQOBLabel* l : {a, b}) {
    const int32_t index = bc.IndexOf(l->Target());
    EXPECT_TRUE(index == 1 || index == 2) << index;
  }
}

// 100 pairs plus icRet give 201 instructions. Each push at index 2*i must still hold its operand i
// and position 1000+i after the array has grown.
TEST(EmitterTest, InstructionsKeepTheirFieldsAsTheArrayGrows) {
  OpenByteCode o;
  for (int32_t i = 0; i < 100; ++i) {
    int32_t old;
    // BeginSourcePos saves the current position in `old` and EndSourcePos(old) restores it, so the
    // trailing icRet is back at the constructor's position 1.
    o.bc.BeginSourcePos(1000 + i, old);
    o.bc.Emit(icPushLocalVar, i);
    o.bc.Emit(icPop);
    o.bc.EndSourcePos(old);
  }
  o.bc.Emit(icRet);
  o.bc.EndEmit();
  ASSERT_EQ(o.bc.Count(), 201);
  for (int32_t i = 0; i < 100; ++i) {
    const TQOBInstr& instr = o.bc.Code()[2 * i];
    EXPECT_EQ(instr.Code, icPushLocalVar);
    EXPECT_EQ(instr.Data.Int, i);
    EXPECT_EQ(instr.SourcePos(), 1000 + i);
  }
  EXPECT_EQ(o.bc.Code()[200].SourcePos(), 1);
  EXPECT_EQ(o.bc.MinSourcePos(), 1);
  EXPECT_EQ(o.bc.MaxSourcePos(), 1099);
}

// TryIndex records the innermost block open when each instruction was emitted, and Parent links a
// nested block to its enclosing one.
TEST(EmitterTest, TryIndexNamesTheInnermostOpenProtectedBlock) {
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  bc.Emit(icPush0);
  TQOBTry* outer = bc.BeginProtectedBlock();
  bc.Emit(icPush0);
  TQOBTry* inner = bc.BeginProtectedBlock();
  bc.Emit(icPush0);
  bc.EndProtectedBlock();
  bc.Emit(icPush0);
  bc.EndProtectedBlock();
  bc.Emit(icPop);
  bc.Emit(icPop);
  bc.Emit(icPop);
  bc.Emit(icPop);
  bc.Emit(icRet);
  bc.EndEmit();
  EXPECT_EQ(inner->Parent(), outer);
  EXPECT_EQ(outer->Parent(), nullptr);
  // Going by the five pushes and the first pop: 255 before the outer block opens, 0 inside it, 1
  // inside the inner block, 0 again after it closes, and 255 after the outer one closes.
  const uint8_t expected[] = {255, 0, 1, 0, 255};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bc.Code()[i].TryIndex, expected[i]) << i;
  ASSERT_EQ(bc.TryCount(), 2);
  EXPECT_EQ(bc.Trys()[0], outer);
  EXPECT_EQ(bc.Trys()[1], inner);
}

// Since 255 marks an instruction outside every block, indices 0 to 254 are all there is. Opening a
// 256th block throws EQOBCompileBase at the current source position (77, from the constructor) and
// leaves TryCount at 255.
TEST(EmitterTest, AtMost255ProtectedBlocksAndTheNextIsACompileError) {
  OpenByteCode o(77);
  TQOBByteCode& bc = o.bc;
  TQOBTry* last = nullptr;
  for (int i = 0; i < 255; ++i) {
    last = bc.BeginProtectedBlock();
    bc.Emit(icPush0);
    bc.Emit(icPop);
    bc.EndProtectedBlock();
  }
  EXPECT_EQ(last->Index(), 254);
  EXPECT_EQ(bc.Code()[bc.Count() - 1].TryIndex, 254);
  try {
    bc.BeginProtectedBlock();
    FAIL() << "the 256th protected block was accepted";
  } catch (const EQOBCompileBase& e) {
    EXPECT_EQ(e.SourcePos(), 77);
    EXPECT_NE(e.Message().view().find(u"255"), std::u16string_view::npos);
  }
  EXPECT_EQ(bc.TryCount(), 255);
  bc.Emit(icRet);
  bc.EndEmit();
  EXPECT_EQ(bc.Trys()[254], last);
}

// BeginExcHdrCode and EndExcHdrCode bracket a block's handler code, and a handler opened inside
// another gets a HdrHierLow/HdrHierHigh range strictly inside the outer one. Containment holds one
// way only.
TEST(EmitterTest, HandlerRangesOfNestedHandlersLieInsideTheEnclosingRange) {
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  TQOBTry* outer = bc.BeginProtectedBlock();
  bc.EndProtectedBlock();
  bc.BeginExcHdrCode(outer);
  TQOBTry* nested = bc.BeginProtectedBlock();
  bc.EndProtectedBlock();
  bc.BeginExcHdrCode(nested);
  bc.EndExcHdrCode(nested);
  bc.EndExcHdrCode(outer);
  EXPECT_LT(outer->HdrHierLow(), nested->HdrHierLow());
  EXPECT_GT(outer->HdrHierHigh(), nested->HdrHierHigh());
  EXPECT_TRUE(outer->HandlerRangeContains(nested->HdrHierLow()));
  EXPECT_FALSE(nested->HandlerRangeContains(outer->HdrHierLow()));
}

// Instructions 0 to 4 sit at positions 10, 11, 20, 20 and 30, with 0, 2 and 4 breakable. The
// trailing icRet at 40 is not breakable.
TEST(EmitterTest, BreakableBitsAndFirstBreakInstructionInARange) {
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  struct Emitted {
    int32_t pos;
    bool breakable;
  };
  const Emitted emitted[] = {{10, true}, {11, false}, {20, true}, {20, false}, {30, true}};
  for (const Emitted& e : emitted) {
    int32_t old;
    bc.BeginSourcePos(e.pos, old);
    if (e.breakable) bc.SetNextInstrBreakable();
    bc.Emit(icPush0);
    bc.EndSourcePos(old);
  }
  // A cancelled request marks nothing.
  bc.SetNextInstrBreakable();
  // Cancels the request made on the line before, so the icRet emitted next is not marked.
  bc.ManualResetNextInstrBreakable();
  int32_t old;
  bc.BeginSourcePos(40, old);
  bc.Emit(icRet);
  bc.EndSourcePos(old);
  bc.EndEmit();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bc.Code()[i].IsBreakable(), emitted[i].breakable) << i;
  EXPECT_FALSE(bc.Code()[5].IsBreakable());
  EXPECT_EQ(bc.Code()[5].SourcePos(), 40);
  // Every EndSourcePos restored the previous position, leaving the constructor's 1.
  EXPECT_EQ(bc.CurSourcePos(), 1);

  struct Query {
    int32_t start, length;
    int expectedIndex;  // -1: none
  };
  // The results fit a half-open range [start, start + length). For example, {11, 9} covers 11 to
  // 19 and finds only the unbreakable 11, so it returns none. {11, 10} reaches 20 and returns
  // index 2, {10, 0} is empty, and {-5, 100} starts with index 0.
  const Query queries[] = {
      {10, 1, 0},  {1, 10, 0}, {11, 9, -1}, {11, 10, 2},   {20, 1, 2},  {21, 9, -1},
      {21, 10, 4}, {30, 1, 4}, {1, 9, -1},  {31, 100, -1}, {10, 0, -1}, {-5, 100, 0},
  };
  for (const Query& q : queries) {
    const TQOBInstr* found = bc.GetFirstBreakInstr(q.start, q.length);
    EXPECT_EQ(found ? bc.IndexOf(found) : -1, q.expectedIndex)
        << "range " << q.start << " length " << q.length;
  }
}

// Each row gives a call shape and the three offsets expected for it.
TEST(EmitterTest, DescriptorsGetTheirOffsetsAndSlots) {
  struct CallCase {
    int32_t args;
    bool hasObject, hasValue, resUsed;
    int32_t argsOffset, objectOffset, resOffset;
  };
  // The numbers fit offsets counted back from the top of the operand stack, in pushing order
  // result slot, object, arguments, assigned value. For one argument with an object and a value:
  // value 0, argument 1, object 2, result 3. With no arguments and nothing else, FArgsOffset is
  // -1.
  const CallCase calls[] = {
      {0, false, false, true, -1, 0, 0}, {2, false, false, false, 1, 2, 2},
      {2, true, false, true, 1, 2, 3},   {1, true, true, false, 1, 2, 3},
      {0, false, true, false, 0, 1, 1},
  };
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  for (const CallCase& c : calls) {
    TQOBCall* call = bc.AddCall(5, u"Name", bkVbRound, c.args, c.hasObject, c.hasValue, c.resUsed);
    EXPECT_EQ(call->FArgsOffset, c.argsOffset);
    EXPECT_EQ(call->FObjectOffset, c.objectOffset);
    EXPECT_EQ(call->FResOffset, c.resOffset);
    EXPECT_EQ(call->FResMask, c.resUsed ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(call->FArgCount, c.args);
    EXPECT_EQ(call->FStrName.view(), u"Name");
    EXPECT_EQ(call->FBreakLabel, nullptr);
  }

  // Locals are handed out from one counter. A stepped loop without a local variable takes step 0,
  // to 1 and loop reference 2. The next loop has no step (-1) and takes 3 and 4.
  // AddLocalVarArray(2) then takes 5 and 6, and AddLocalVar takes 7.
  TQOBFor* stepped = bc.AddFor(nullptr, true);
  EXPECT_EQ(stepped->FStepVar, 0);
  EXPECT_EQ(stepped->FToVar, 1);
  EXPECT_EQ(stepped->FLoopVarRef, 2);
  TQOBFor* local = bc.AddFor(nullptr, 0, false);
  EXPECT_EQ(local->FStepVar, -1);
  EXPECT_EQ(local->FToVar, 3);
  EXPECT_EQ(local->FLoopVarRef, 4);
  EXPECT_EQ(local->FLoopLocalVar, 0);
  EXPECT_EQ(bc.AddLocalVarArray(2), 5);
  EXPECT_EQ(bc.AddLocalVar(), 7);

  // Three dimensions give six bounds at offsets 0 to 5, so FArgsOffset is 5; likewise two
  // dimensions give four bounds and FArgsOffset 3 below.
  TQOBArrayRedim* redim = bc.AddArrayRedim(3, varInteger, 6, true);
  EXPECT_EQ(redim->FArgsOffset, 5);
  EXPECT_EQ(redim->FArrayOffset, 6);
  EXPECT_EQ(redim->FArrayLocalVar, 6);
  EXPECT_TRUE(redim->FPreserve);
  EXPECT_EQ(bc.AddArray(2, varDouble)->FArgsOffset, 3);
}

// Each lambda repeats one generator mistake, and each must throw EAssertionFailed rather than
// produce code.
TEST(EmitterTest, GeneratorMistakesAreAssertionFailures) {
  const std::pair<const char*, std::function<void()>> mistakes[] = {
      {"emit before a source position is set",
       [] {
         // Never opened with BeginEmit, so no source position is set.
         TQOBByteCode bc;
         bc.Emit(icRet);
       }},
      {"emit after EndEmit",
       [] {
         OpenByteCode o;
         o.bc.Emit(icRet);
         o.bc.EndEmit();
         o.bc.Emit(icRet);
       }},
      {"jump to a label never bound",
       [] {
         OpenByteCode o;
         o.bc.Emit(icJump, o.bc.CreateLabel());
         o.bc.EndEmit();
       }},
      {"code that runs past its end",
       [] {
         // The last instruction falls through with no instruction after it.
         OpenByteCode o;
         o.bc.Emit(icPush0);
         o.bc.EndEmit();
       }},
      {"pop from an empty operand stack",
       [] {
         OpenByteCode o;
         o.bc.Emit(icPop);
         o.bc.Emit(icRet);
         o.bc.EndEmit();
       }},
      {"a loop that keeps pushing",
       [] {
         // Each pass through `top` arrives one deeper than the last, so no single depth fits that
         // label.
         OpenByteCode o;
         TQOBLabel* top = o.bc.CreateLabel();
         o.bc.BindLabel(top);
         o.bc.Emit(icPush0);
         o.bc.Emit(icJump, top);
         o.bc.EndEmit();
       }},
      {"a breakpoint code emitted",
       [] {
         OpenByteCode o;
         o.bc.Emit(icBreak);
         o.bc.Emit(icRet);
         o.bc.EndEmit();
       }},
      {"end of a protected block that was never opened",
       [] {
         OpenByteCode o;
         o.bc.EndProtectedBlock();
       }},
  };
  for (const auto& [name, mistake] : mistakes) {
    SCOPED_TRACE(name);
    EXPECT_THROW(mistake(), EAssertionFailed);
  }
}

// QOBInstrCodeName gives "?" for the count itself, which is past the last code; QOBInstrOperator
// maps each operator instruction to its operator.
TEST(EmitterTest, InstructionCodesHaveTheirNamesAndOperators) {
  EXPECT_EQ(QOBInstrCodeName(icBreak), "icBreak");
  EXPECT_EQ(QOBInstrCodeName(icPushLiteral), "icPushLiteral");
  EXPECT_EQ(QOBInstrCodeName(isReraise), "isReraise");
  EXPECT_EQ(QOBInstrCodeName(icEventHandlerMake), "icEventHandlerMake");
  EXPECT_EQ(QOBInstrCodeName(kQOBInstrCodeCount), "?");
  EXPECT_EQ(QOBInstrOperator(icPlus), opAdd);
  EXPECT_EQ(QOBInstrOperator(icRefNotEqual), opIdentityNotEqual);
  EXPECT_EQ(QOBInstrOperator(icStrConcat), opConcat);
  EXPECT_EQ(QOBInstrOperator(icIntDiv), opIntDivide);
}

// A local or an argument pushed, then a local, an argument or a literal, and
// an operator become one superinstruction at their first instruction; a sequence whose second or
// third instruction starts a statement (a breakpoint may patch it) does not. A local pushed
// before another push without an operator becomes a push-push superinstruction, unless the
// second push starts a sequence of its own; the second of the two pushes is never the first of
// another. A literal pushed onto a computed operand, and an operator, become a push-literal-operate
// superinstruction.
TEST(EmitterTest, PushPushOperateSequencesBecomeSuperinstructionsUnlessABreakpointMayPatchThem) {
  OpenByteCode o;
  TQOBByteCode& bc = o.bc;
  const int32_t a = bc.AddLocalVar();
  const int32_t b = bc.AddLocalVar();
  const Variant three(int32_t{3});
  bc.Emit(icPushLocalVar, a);  // 0: a + b
  bc.Emit(icPushLocalVar, b);
  bc.Emit(icPlus);
  bc.Emit(icAssignLocalVar, a);
  bc.Emit(icPushLocalVar, a);  // 4: a < 3
  bc.Emit(icPushLiteral, &three);
  bc.Emit(icLess);
  bc.Emit(icPop);
  bc.Emit(icPushLocalVar, a);  // 8: a, then b starts a statement
  bc.SetNextInstrBreakable();
  bc.Emit(icPushLocalVar, b);
  bc.Emit(icMinus);
  bc.Emit(icPop);
  bc.Emit(icPushLocalVar, a);  // 12: a & b: the two pushes only
  bc.Emit(icPushLocalVar, b);
  bc.Emit(icStrConcat);
  bc.Emit(icPop);
  bc.Emit(icPushArg, TQOBParamInfo{0, pkSimple});  // 16: argument - local
  bc.Emit(icPushLocalVar, b);
  bc.Emit(icMinus);
  bc.Emit(icPop);
  bc.Emit(icPushLocalVar, a);  // 20: a, then b + 3
  bc.Emit(icPushLocalVar, b);
  bc.Emit(icPushLiteral, &three);
  bc.Emit(icPlus);
  bc.Emit(icPop);
  bc.Emit(icPop);
  bc.Emit(icPushLocalVar, a);  // 26: a and b, then a alone
  bc.Emit(icPushLocalVar, b);
  bc.Emit(icPushLocalVar, a);
  bc.Emit(icPop);
  bc.Emit(icPop);
  bc.Emit(icPop);
  bc.Emit(icPushLocalVar, a);  // 32: (-a) mod 3
  bc.Emit(icUnaryMinus);
  bc.Emit(icPushLiteral, &three);
  bc.Emit(icMod);
  bc.Emit(icAssignLocalVar, a);
  bc.Emit(icRet);
  bc.EndEmit();
  // Pairs of an index and the code expected there after fusion. Index 1 keeps its code since only
  // the first instruction of a sequence changes. At 8 and 9 nothing fuses because 9 is breakable.
  // At 12 icStrConcat yields only a push-push. At 20 the local stays plain because 21 starts b +
  // 3. At 27 the second push of a pair is not reused. At 32 icUnaryMinus breaks the pattern, so 34
  // becomes push-literal-operate.
  const struct {
    int32_t index;
    uint8_t code;
  } cases[] = {{0, icsPushLocalOperate},    {1, icPushLocalVar},
               {4, icsPushLocalOperate},    {8, icPushLocalVar},
               {9, icPushLocalVar},         {12, icsPushLocalPush},
               {16, icsPushArgOperate},     {17, icPushLocalVar},
               {20, icPushLocalVar},        {21, icsPushLocalOperate},
               {26, icsPushLocalPush},      {27, icPushLocalVar},
               {5, icPushLiteral},          {32, icPushLocalVar},
               {34, icsPushLiteralOperate}, {35, icMod}};
  for (const auto& c : cases)
    EXPECT_EQ(QOBInstrCodeName(bc.Code()[c.index].Code), QOBInstrCodeName(c.code))
        << "instruction " << c.index;
  // What a listing shows and a displaced copy runs is the instruction as emitted.
  EXPECT_EQ(QOBPlainCode(bc.Code()[0].Code), icPushLocalVar);
  // The fused codes at 16, 12 and 34 map back to the push each replaced.
  EXPECT_EQ(QOBPlainCode(bc.Code()[16].Code), icPushArg);
  EXPECT_EQ(QOBPlainCode(bc.Code()[12].Code), icPushLocalVar);
  EXPECT_EQ(QOBPlainCode(bc.Code()[34].Code), icPushLiteral);
}

}  // namespace
}  // namespace qob
