// The byte code that the VB-like front end emits, as instruction listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/compiled_script.h"
#include "support/source_text.h"
#include "vb/vb_parser.h"
#include "vm/disassembler.h"

namespace qob {
namespace {

using testing::ProcCode;
using testing::Quoted;
using testing::TCompiledScript;
using Lines = std::vector<std::string>;

std::unique_ptr<TCompiledScript> Compile(std::u16string_view source) {
  return testing::CompileScript(WideString(source), [](IQOBParserCallbacks* ACbs) {
    return std::make_unique<TQOBVbParser>(ACbs);
  });
}

struct ListingCase {
  std::u16string source;  // one procedure
  Lines listing;
};

void ExpectListings(const std::vector<ListingCase>& ACases) {
  for (const auto& c : ACases) {
    auto compiled = Compile(c.source);
    EXPECT_EQ(QOBListingLines(ProcCode(*compiled)), c.listing) << Quoted(c.source);
  }
}

TEST(VbCodegenTest, ExpressionsAndCalls) {
  ExpectListings({
      // A local is written in place; the function's name is its result; a
      // local argument is passed by reference.
      {u"Function F(a)\nDim x\nx = 1\nF = G(x, a)\nEnd Function",
       {"0* icPushLiteral 1", "1  icAssignLocalVar var0", "2* icPush 1",
        "3  icPushLocalVarRef var0", "4  icPushArgRef arg0 byref", "5  icGlobCall G vb(2)",
        "6  icAssignResult", "7* icRet"}},
      // Or keeps the deciding operand; Not under a jump builds no value.
      {u"Sub S(a, b)\nx = a Or b\nIf Not a Then b\nEnd Sub",
       {"0* icPushArg arg0 byref", "1  icJmpIfTrue @4", "2  icPop", "3  icPushArg arg1 byref",
        "4  icAssignGlobCall x", "5* icPushArg arg0 byref", "6  icPopJmpIfTrue @9",
        "7* icPushArg arg1 byref", "8  icPop", "9* icRet"}},
      // A chain of three calls reserves its result slots at once; & and Is
      // are single instructions; a True condition jumps without a test.
      {u"Sub S\nx = a.b(1).c & (d Is Nothing)\nDo While True\nLoop\nEnd Sub",
       {" 0* icPush 3", " 1  icGlobCall a", " 2  icPushLiteral 1", " 3  icMemberCall b vb(1)",
        " 4  icMemberCall c", " 5  icPush 1", " 6  icGlobCall d", " 7  icPushLiteral Dispatch",
        " 8  icRefEqual", " 9  icStrConcat", "10  icAssignGlobCall x", "11* icJump @12",
        "12* icJump @12", "13* icRet"}},
      // Call always calls; a statement's result is dropped; New gets the class.
      {u"Sub S\nCall Foo\no.M 1\nx = New C(2)\nEnd Sub",
       {" 0* icPush 1", " 1  icGlobCall Foo vb(0) void", " 2  icPop", " 3* icPush 2",
        " 4  icGlobCall o", " 5  icPushLiteral 1", " 6  icMemberCall M vb(1) void", " 7  icPop",
        " 8* icPush 2", " 9  icGlobCall C", "10  icPushLiteral 2", "11  icNewUnnamedCall ~ vb(1)",
        "12  icAssignGlobCall x", "13* icRet"}},
      // Elements of a local and a parameter have their own instructions;
      // F(...) inside function F stays a name call.
      {u"Function F(a)\nDim x(2)\nx(1) = a(0) + F(2)\nEnd Function",
       {" 0* icPush0", " 1  icPushLiteral 2", " 2  icArrayCreate dims:1 of:Variant",
        " 3  icAssignLocalVar var0", " 4* icPushLiteral 1", " 5  icPush 1", " 6  icPush0",
        " 7  icPushLocalElement a vb(1) at:arg0 byref", " 8  icPush 1", " 9  icPushLiteral 2",
        "10  icGlobCall F vb(1)", "11  icPlus", "12  icAssignLocalElement x vb(1) at:var0",
        "13* icRet"}},
  });
}

TEST(VbCodegenTest, DeclarationsAndLoops) {
  ExpectListings({
      {u"Sub S\nDim a(2, 3), b(), c = 5\nReDim Preserve a(9)\nErase b\nEnd Sub",
       {" 0* icPush0", " 1  icPushLiteral 2", " 2  icPush0", " 3  icPushLiteral 3",
        " 4  icArrayCreate dims:2 of:Variant", " 5  icAssignLocalVar var0", " 6  icPushUnassigned",
        " 7  icAssignLocalVar var1", " 8  icPushLiteral 5", " 9  icAssignLocalVar var2",
        "10* icPush0", "11  icPushLiteral 9",
        "12  icArrayRedimLocal dims:1 of:Variant preserve array:var0", "13* icPushLocalVarRef var1",
        "14  icPushUnassigned", "15  icAssignLValue", "16* icRet"}},
      {u"Sub S\nDim i\nFor i = 5 To 1 Step -1\nIf i = 2 Then Exit For\nNext\nEnd Sub",
       {" 0* icPushLiteral 5", " 1  icForInitLocal loop:var0 to:var2 step:var1 ref:var3 body:@8",
        " 2  icPushLiteral 1", " 3  icAssignLocalVar var2", " 4  icPushLiteral 1",
        " 5  icUnaryMinus", " 6  icAssignLocalVar var1", " 7  icJump @14",
        " 8* icPushLocalVar var0", " 9  icPushLiteral 2", "10  icEqual", "11  icPopJmpIfFalse @13",
        "12* icJump @15", "13  icForIncStep loop:var0 to:var2 step:var1 ref:var3 body:@8",
        "14* icForJmpStep loop:var0 to:var2 step:var1 ref:var3 body:@8", "15* icRet"}},
  });
}

TEST(VbCodegenTest, LeavingACatchClauseEndsTheExceptionAndRestoresTheScope) {
  ExpectListings({
      {u"Sub S\nDim i\nFor i = 1 To 2\nTry\nx\nCatch e As C\nExit For\nEnd Try\nNext\nEnd Sub",
       {" 0* icPushLiteral 1", " 1  icForInitLocal loop:var0 to:var1 ref:var2 body:@5",
        " 2  icPushLiteral 2", " 3  icAssignLocalVar var1", " 4  icJump @29", " 5* icPush 1",
        " 6  icGlobCall x void", " 7  icPop", " 8  icJump @28",
        // The handler: the clause's class test, then the clause in its own scope.
        " 9  icSetNamespace depth:1", "10  icPush 1", "11  icGlobCall C",
        "12  icExceptJmpIfIs try0 @14", "13  icJump @21", "14  icSetNamespace depth:2",
        "15  icExceptToVar var3", "16  icAssignLocalVar var5", "17* icJump @22",
        "18  icSetNamespace depth:1", "19  icExceptDone", "20  icJump @28", "21  isReraise var3",
        // Exit For and Exit Sub leave through the procedure's scope.
        "22  icSetNamespace depth:1", "23  icExceptDone", "24  icJump @30",
        "25  icSetNamespace depth:1", "26  icExceptDone", "27  icRet",
        "28  icForInc loop:var0 to:var1 ref:var2 body:@5",
        "29* icForJmpIfLE loop:var0 to:var1 ref:var2 body:@5", "30* icRet",
        "try0 parent:none handler:@9 exception:var3"}},
  });
}

}  // namespace
}  // namespace qob
