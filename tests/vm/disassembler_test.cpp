// The listing renders every operand kind; code built by hand reaches the
// kinds and values the Pascal front end does not emit.
#include "vm/disassembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qob {
namespace {

using Lines = std::vector<std::string>;

// Each descriptor is created before any instruction is emitted, and every instruction row in the
// listing renders its operand in its own way.
TEST(DisassemblerTest, OperandsAreRenderedByTheirKind) {
  // These literals cover a double, a boolean, a string holding a quote and CRLF, an Int64 and an
  // empty value. The string shows the quote doubled and control characters as #13#10.
  const Variant real(1.5), truth(true), text(u"it's\r\nok"), big(int64_t{5000000000}), none;
  TQOBByteCode bc;
  bc.BeginEmit(u"test", nullptr, 1);
  const int32_t loopVar = bc.AddLocalVar();
  TQOBLabel* body = bc.CreateLabel();
  TQOBLabel* unbound = bc.CreateLabel();
  TQOBFor* loop = bc.AddFor(body, loopVar, true);
  TQOBCall* unnamed = bc.AddCall(kQOBNoName, u"", bkVbRound, 1, true, false, true);
  TQOBCall* noArgs = bc.AddCall(1, u"Go", bkNon, 0, false, false, false);
  TQOBArrayRedim* redim = bc.AddArrayRedim(1, varInteger, loopVar, true);

  // This marks instruction 0 as breakable, and the listing shows it with '*' after the index.
  bc.SetNextInstrBreakable();
  for (const Variant* literal : {&real, &truth, &text, &big, &none})
    bc.Emit(icPushLiteral, literal);
  bc.Emit(icPushArgRef, TQOBParamInfo{2, pkByRef});
  bc.Emit(icPush, 6);
  bc.Emit(icPush, 1);
  bc.Emit(icPushArg, TQOBParamInfo{0, pkConst});
  bc.Emit(icPush0);
  bc.Emit(icUnnamedCall, unnamed);
  bc.Emit(icGlobCall, noArgs);
  bc.Emit(icArrayRedimLocal, redim);
  bc.Emit(icForInitLocal, loop);
  // Binding the label here places the body at instruction 14, which is why the loop rows show
  // "body:@14".
  bc.BindLabel(body);
  bc.Emit(icForIncStep, loop);
  bc.Emit(icForJmpStep, loop);
  bc.Emit(icRet);
  bc.Emit(icJump, unbound);  // unreachable, so the analysis lets the unbound label pass
  bc.EndEmit();

  // Each row gives a right-aligned two-digit index, a breakable mark or a space, then the opcode
  // and its operands. A label that was never bound prints as "@?", and a call with no name prints
  // as "~".
  EXPECT_EQ(QOBListingLines(bc),
            (Lines{
                " 0* icPushLiteral Double(1.5)",
                " 1  icPushLiteral True",
                " 2  icPushLiteral 'it''s'#13#10'ok'",
                " 3  icPushLiteral Int64(5000000000)",
                " 4  icPushLiteral Empty",
                " 5  icPushArgRef arg2 byref",
                " 6  icPush 6",
                " 7  icPush 1",
                " 8  icPushArg arg0 const",
                " 9  icPush0",
                "10  icUnnamedCall ~ vb(1)",
                "11  icGlobCall Go void",
                "12  icArrayRedimLocal dims:1 of:Integer preserve array:var0",
                "13  icForInitLocal loop:var0 to:var2 step:var1 ref:var3 body:@14",
                "14  icForIncStep loop:var0 to:var2 step:var1 ref:var3 body:@14",
                "15  icForJmpStep loop:var0 to:var2 step:var1 ref:var3 body:@14",
                "16  icRet",
                "17  icJump @?",
            }));
}

}  // namespace
}  // namespace qob
