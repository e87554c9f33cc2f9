// The byte code that the Pascal front end emits, as instruction listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pas_test_util.h"
#include "pascal/pas_parser.h"
#include "support/compiled_script.h"
#include "vm/bytecode.h"
#include "vm/disassembler.h"

namespace qob {
namespace {

using testing::TRecordingCallbacks;
using testing::U8;

using testing::ProcCode;
using testing::TCompiledScript;
using TCompiled = TCompiledScript;

// Compiles a whole script through the shared test helper, which is handed a factory that builds a
// Pascal parser on the helper's callbacks; the result holds the global code and the procedure code
// that the tests below list.
std::unique_ptr<TCompiledScript> Compile(std::u16string_view source) {
  return testing::CompileScript(WideString(source), [](IQOBParserCallbacks* ACbs) {
    return std::make_unique<TQOBPasParser>(ACbs);
  });
}

using Lines = std::vector<std::string>;

// A source and the listing it must give: each line has the instruction index, a star on break
// locations, the opcode and its operands, with @N naming the index of a jump target.
struct ListingCase {
  // Holds a single procedure, so the listing shows that procedure's code alone.
  std::u16string source;  // one procedure
  Lines listing;
};

// In these listings each call is preceded by icPush 1, names not declared in the script go through
// icGlobCall or icGlobCallRef, and locals and arguments appear as varN and argN. The procedure
// ends in an icRet marked as a break location. As a value, `a and b` keeps the left operand when
// it is false: icJmpIfFalse jumps to the assignment with it still pushed, and icPop drops it
// before the right one. As a condition, the icPopJmpIf forms jump straight to the branches.
TEST(PasCodegenTest, ProcedureBodies) {
  // Worked reading of the for case: i is var0 and s is var1, the bound n is evaluated once into
  // var2, and control jumps straight to the test at 12. icForInc at 11 is the continue target and
  // 13 the break target, which is why the calls inside carry break:@13 continue:@11.
  const std::vector<ListingCase> cases = {
      // A local is written in place; a designator argument passes a reference.
      {u"function F; var x; begin x := F(x); end;",
       {"0* icPush 1", "1  icPushLocalVarRef var0", "2  icGlobCall F(1)",
        "3  icAssignLocalVar var0", "4* icRet"}},
      {u"procedure P; var a; begin Foo(a, 1); end;",
       {"0* icPush 1", "1  icPushLocalVarRef var0", "2  icPushLiteral 1",
        "3  icGlobCall Foo(2) void", "4  icPop", "5* icRet"}},
      {u"procedure P(v); begin o.p := v; x := o.q[1].r(); end;",
       {" 0* icPush 1", " 1  icGlobCall o", " 2  icPushArg arg0 byval", " 3  icAssignMemberCall p",
        " 4* icPush 3", " 5  icGlobCall o", " 6  icPushLiteral 1", " 7  icMemberCall q[1]",
        " 8  icMemberCall r(0)", " 9  icAssignGlobCall x", "10* icRet"}},
      // Initial values of locals come first and are no break locations.
      {u"function F(a); var x = 1, y, z = a; begin Result := z; end;",
       {"0  icPushLiteral 1", "1  icAssignLocalVar var0", "2  icPushArg arg0 byval",
        "3  icAssignLocalVar var2", "4* icPushLocalVar var2", "5  icAssignResult", "6* icRet"}},
      {u"procedure P; begin if a = b then c; end;",
       {"0* icPush 1", "1  icGlobCall a", "2  icPush 1", "3  icGlobCall b", "4  icEqual",
        "5  icPopJmpIfFalse @9", "6* icPush 1", "7  icGlobCall c void", "8  icPop", "9* icRet"}},
      {u"procedure P; var a, b; begin while a = b do ; end;",
       {"0* icJump @1", "1* icPushLocalVar var0", "2  icPushLocalVar var1", "3  icPopJmpIfEqual @1",
        "4* icRet"}},
      // `or` does not evaluate its right operand when the left one is true.
      {u"procedure P; var a, b, c; begin if a or b then c := 1 else c := 2; end;",
       {"0* icPushLocalVar var0", "1  icPopJmpIfTrue @4", "2  icPushLocalVar var1",
        "3  icPopJmpIfFalse @7", "4* icPushLiteral 1", "5  icAssignLocalVar var2", "6  icJump @9",
        "7* icPushLiteral 2", "8  icAssignLocalVar var2", "9* icRet"}},
      {u"function F(a; b); begin Result := a and b; end;",
       {"0* icPushArg arg0 byval", "1  icJmpIfFalse @4", "2  icPop", "3  icPushArg arg1 byval",
        "4  icAssignResult", "5* icRet"}},
      {u"procedure P(a; b); begin if not (a and b) then Exit; end;",
       {"0* icPushArg arg0 byval", "1  icPopJmpIfFalse @4", "2  icPushArg arg1 byval",
        "3  icPopJmpIfTrue @7", "4* icPush 1", "5  icGlobCall Exit void", "6  icPop", "7* icRet"}},
      {u"function F; begin Result := [1, 3..5]; end;",
       {"0* icPush0", "1  icPushLiteral 1", "2  icAddValToSet", "3  icPushLiteral 3",
        "4  icPushLiteral 5", "5  icAddRangeToSet", "6  icAssignResult", "7* icRet"}},
      {u"function F; begin Result := array[3] of Integer; end;",
       {"0* icPush0", "1  icPushLiteral 3", "2  icArrayCreate dims:1 of:Integer",
        "3  icAssignResult", "4* icRet"}},
      {u"function F; begin Result := @Handler; end;",
       {"0* icEventHandlerMake Handler", "1  icAssignResult", "2* icRet"}},
      // The loop bounds are computed once; Break and Continue in the body know their targets.
      {u"procedure P; var i, s; begin for i := 1 to n do Inc(s, i); end;",
       {" 0* icPushLiteral 1", " 1  icForInitLocal loop:var0 to:var2 ref:var3 body:@6",
        " 2  icPush 1", " 3  icGlobCall n break:@13 continue:@11", " 4  icAssignLocalVar var2",
        " 5  icJump @12", " 6* icPush 1", " 7  icPushLocalVarRef var1",
        " 8  icPushLocalVarRef var0", " 9  icGlobCall Inc(2) void break:@13 continue:@11",
        "10  icPop", "11  icForInc loop:var0 to:var2 ref:var3 body:@6",
        "12* icForJmpIfLE loop:var0 to:var2 ref:var3 body:@6", "13* icRet"}},
      // An element argument is read into a kept copy and written back when
      // the callee changed it; the index is computed once.
      {u"procedure P(a; i); begin Swap(a[i], x); end;",
       {" 0* icPush 1",
        " 1  icPushArg arg1 byval",
        " 2  icAssignLocalVar var0",
        " 3  icPush 1",
        " 4  icPushLocalVar var0",
        " 5  icPushLocalElement a[1] at:arg0 byval",
        " 6  icWriteBackArg var1,var2",
        " 7  icPush 1",
        " 8  icGlobCallRef x",
        " 9  icWriteBackArg var3,var4",
        "10  icGlobCall Swap(2) void",
        "11  icWriteBackSkip var1 @15",
        "12  icPushLocalVar var0",
        "13  icPushLocalVarMove var1",
        "14  icAssignLocalElement a[1] at:arg0 byval write-back",
        "15  icClearLocalVars var0..var2",
        "16  icWriteBackSkip var3 @19",
        "17  icPushLocalVarMove var3",
        "18  icAssignGlobCall x write-back",
        "19  icClearLocalVars var3..var4",
        "20  icPop",
        "21* icRet"}},
      // A name bound at run time passes its own reference when it has one.
      {u"procedure P; begin Inc(g); end;",
       {" 0* icPush 1", " 1  icPush 1", " 2  icGlobCallRef g", " 3  icWriteBackArg var0,var1",
        " 4  icGlobCall Inc(1) void", " 5  icWriteBackSkip var0 @8", " 6  icPushLocalVarMove var0",
        " 7  icAssignGlobCall g write-back", " 8  icClearLocalVars var0..var1", " 9  icPop",
        "10* icRet"}},
      // An element of an element: the row is read, changed and written back.
      {u"procedure P(m); begin m[1][2] := 3; end;",
       {" 0* icPushLiteral 1",
        " 1  icAssignLocalVar var0",
        " 2  icPushLiteral 2",
        " 3  icAssignLocalVar var1",
        " 4  icPushLiteral 3",
        " 5  icAssignLocalVar var4",
        " 6  icPush 1",
        " 7  icPushLocalVar var0",
        " 8  icPushLocalElement m[1] at:arg0 byval",
        " 9  icWriteBackInit var2,var3",
        "10  icPushLocalVarRef var2",
        "11  icPushLocalVar var1",
        "12  icPushLocalVarMove var4",
        "13  icAssignUnnamedCall ~[1]",
        "14  icWriteBackSkip var2 @18",
        "15  icPushLocalVar var0",
        "16  icPushLocalVarMove var2",
        "17  icAssignLocalElement m[1] at:arg0 byval",
        "18  icClearLocalVars var0..var5",
        "19* icRet"}},
      {u"procedure P; begin for g := 3 downto 1 do ; end;",
       {"0* icPush 1", "1  icGlobCallRef g break:@9 continue:@7", "2  icPushLiteral 3",
        "3  icForInitLValue to:var0 ref:var1 body:@7", "4  icPushLiteral 1",
        "5  icAssignLocalVar var0", "6  icJump @8", "7  icForDec to:var0 ref:var1 body:@7",
        "8* icForJmpIfGE to:var0 ref:var1 body:@7", "9* icRet"}},
  };
  // Each case compiles as its own script, so numbering starts again. In the Swap case, the index i
  // is copied once into var0 and a[i] is kept in var1 and var2. icWriteBackSkip var1 @15 passes
  // over the store back when the callee left the copy unchanged, and icClearLocalVars then drops
  // the temporaries. In the m[1][2] case, the row m[1] is read into var2, changed through ~[1] and
  // stored back the same way.
  for (const auto& c : cases) {
    // Any failure is labelled with the case's source converted to UTF-8, so a mismatch names the
    // case it came from.
    SCOPED_TRACE(U8(c.source));
    auto compiled = Compile(c.source);
    // Comparing whole line vectors prints both listings on a mismatch, and EXPECT lets the
    // remaining cases still run.
    EXPECT_EQ(QOBListingLines(ProcCode(*compiled)), c.listing);
  }
}

// Each way out of a protected part lands on its own small block. For a finally part, that block
// runs icCallFinally and then goes on to the real target. In the first case, Break lands at 16 and
// then jumps to 29, past the loop, and Exit lands at 20 and returns. Inside the finally part, all
// three targets point to 22, icRaiseEBCFromFinally.
TEST(PasCodegenTest, LeavingProtectedPartsRunsFinallyOrEndsTheException) {
  // The tryN lines after the code describe each protected block: its parent, where the finally
  // part starts and which variable holds its return, and where the handler starts and which
  // variable holds the exception. In the except case, a failure of every `on` test ends at
  // isReraise var0, index 26, and each way out of a handler passes icExceptDone.
  const std::vector<ListingCase> cases = {
      // Break and Continue in a try-finally inside a loop run the finally part
      // first; Exit inside the finally part fails at run time.
      {u"procedure P; begin while a do try if b then Break; Continue; finally Exit; end; end;",
       {" 0* icJump @26",
        " 1* icPush 1",
        " 2  icGlobCall b break:@16 continue:@18 exit:@20",
        " 3  icPopJmpIfFalse @7",
        " 4* icPush 1",
        " 5  icGlobCall Break void break:@16 continue:@18 exit:@20",
        " 6  icPop",
        " 7* icPush 1",
        " 8  icGlobCall Continue void break:@16 continue:@18 exit:@20",
        " 9  icPop",
        "10  icCallFinally try0",
        "11  icJump @26",
        "12* icPush 1",
        "13  icGlobCall Exit void break:@22 continue:@22 exit:@22",
        "14  icPop",
        "15  icFinallyRet try0",
        "16  icCallFinally try0",
        "17  icJump @29",
        "18  icCallFinally try0",
        "19  icJump @26",
        "20  icCallFinally try0",
        "21  icRet",
        "22  icRaiseEBCFromFinally",
        "23  icSetNamespace depth:1",
        "24  icCallFinally try0",
        "25  isReraise var1",
        "26* icPush 1",
        "27  icGlobCall a break:@29 continue:@26",
        "28  icPopJmpIfTrue @1",
        "29* icRet",
        "try0 parent:none finally:@12 finally-ret:var0 handler:@23 exception:var1"}},
      // Leaving an except part by Break, Continue or Exit ends the handled
      // exception first; an exception no handler takes is raised again.
      {u"procedure P; begin repeat try x; except on E: EAbort do Break; on Exception do Continue; "
       u"end; until a; end;",
       {" 0* icPush 1",
        " 1  icGlobCall x void break:@39 continue:@36",
        " 2  icPop",
        " 3  icJump @36",
        " 4  icSetNamespace depth:1",
        " 5  icPush 1",
        " 6  icGlobCall EAbort break:@27 continue:@30 exit:@33",
        " 7  icExceptJmpIfIs try0 @12",
        " 8  icPush 1",
        " 9  icGlobCall Exception break:@27 continue:@30 exit:@33",
        "10  icExceptJmpIfIs try0 @21",
        "11  icJump @26",
        "12  icSetNamespace depth:2",
        "13  icExceptToVar var0",
        "14  icAssignLocalVar var2",
        "15* icPush 1",
        "16  icGlobCall Break void break:@27 continue:@30 exit:@33",
        "17  icPop",
        "18  icSetNamespace depth:1",
        "19  icExceptDone",
        "20  icJump @36",
        "21* icPush 1",
        "22  icGlobCall Continue void break:@27 continue:@30 exit:@33",
        "23  icPop",
        "24  icExceptDone",
        "25  icJump @36",
        "26  isReraise var0",
        "27  icSetNamespace depth:1",
        "28  icExceptDone",
        "29  icJump @39",
        "30  icSetNamespace depth:1",
        "31  icExceptDone",
        "32  icJump @36",
        "33  icSetNamespace depth:1",
        "34  icExceptDone",
        "35  icRet",
        "36* icPush 1",
        "37  icGlobCall a break:@39 continue:@36",
        "38  icPopJmpIfFalse @0",
        "39* icRet",
        "try0 parent:none handler:@4 exception:var0"}},
      // A bare raise re-raises the handled exception; `try except end`
      // swallows exceptions, `try finally end` protects nothing.
      {u"procedure P; begin try x; except on E: EAbort do raise; else y; end; try except end; "
       u"try finally end; end;",
       {" 0* icPush 1",
        " 1  icGlobCall x void",
        " 2  icPop",
        " 3  icJump @31",
        " 4  icSetNamespace depth:1",
        " 5  icPush 1",
        " 6  icGlobCall EAbort exit:@21",
        " 7  icExceptJmpIfIs try0 @9",
        " 8  icJump @16",
        " 9  icSetNamespace depth:2",
        "10  icExceptToVar var0",
        "11  icAssignLocalVar var2",
        "12* isReraise var0",
        "13  icSetNamespace depth:1",
        "14  icExceptDone",
        "15  icJump @31",
        "16* icPush 1",
        "17  icGlobCall y void exit:@21",
        "18  icPop",
        "19  icExceptDone",
        "20  icJump @31",
        "21  icSetNamespace depth:1",
        "22  icExceptDone",
        "23  icRet",
        "24  icJump @31",
        "25  icSetNamespace depth:1",
        "26  icExceptDone",
        "27  icJump @31",
        "28  icSetNamespace depth:1",
        "29  icExceptDone",
        "30  icRet",
        "31* icRet",
        "try0 parent:none handler:@4 exception:var0",
        "try1 parent:none handler:@25 exception:var3"}},
  };
  // Same check as the procedure-body test: one compile and one listing comparison per case.
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.source));
    auto compiled = Compile(c.source);
    const TQOBByteCode& code = ProcCode(*compiled);
    EXPECT_EQ(QOBListingLines(code), c.listing);
  }
  // Known finally returns, in the order normal completion, Exit, Break,
  // Continue; EndEmit has moved those on a jump to the jump's target.
  auto compiled = Compile(cases[0].source);
  // Compiles the first case again to reach the try-finally block inside its loop.
  const TQOBTry& t = *ProcCode(*compiled).Trys()[0];
  std::vector<int32_t> returns;
  // Maps each known return instruction of the finally part to its index in the procedure code.
  for (int32_t i = 0; i < t.KnownFinallyRetCount(); ++i)
    returns.push_back(ProcCode(*compiled).IndexOf(t.KnownFinallyRets(i)->Target()));
  // Normal completion calls the finally part at 10 and returns to 11, a jump to 26. Exit returns
  // to 21, an icRet, which stays. Break returns to 17, which is moved on to 29. Continue returns
  // to 19, which is moved on to 26.
  EXPECT_EQ(returns, (std::vector<int32_t>{26, 21, 29, 26}));  // chains shortened
}

// The global code stores variable initial values and global constants first, then runs the main
// block. Even the script's own global v is read through icGlobCall. K is computed at run time
// here, with icMultiply and then icAssignGlobalConst.
TEST(PasCodegenTest, GlobalCodeRunsInitialisersThenTheMainBlock) {
  auto compiled =
      Compile(u"var v = 5; const K = v * 2; begin case v of 1: a; 2, 4..6: b; else c; end; end;");
  // The selector v is pushed once and tested against each label. Single labels use
  // icCaseJmpIfEqual, and 4..6 pushes both bounds for icCaseJmpIfInRange. On the no-match path,
  // icPop at 16 drops the selector before jumping to the else part at 26. Each branch ends with a
  // jump to 29.
  EXPECT_EQ(QOBListingLines(compiled->GlobalCode), (Lines{" 0* icPushLiteral 5",
                                                          " 1  icAssignGlobalVar v",
                                                          " 2* icPush 1",
                                                          " 3  icGlobCall v",
                                                          " 4  icPushLiteral 2",
                                                          " 5  icMultiply",
                                                          " 6  icAssignGlobalConst K",
                                                          " 7* icPush 1",
                                                          " 8  icGlobCall v",
                                                          " 9  icPushLiteral 1",
                                                          "10  icCaseJmpIfEqual @18",
                                                          "11  icPushLiteral 2",
                                                          "12  icCaseJmpIfEqual @22",
                                                          "13  icPushLiteral 4",
                                                          "14  icPushLiteral 6",
                                                          "15  icCaseJmpIfInRange @22",
                                                          "16  icPop",
                                                          "17  icJump @26",
                                                          "18* icPush 1",
                                                          "19  icGlobCall a void",
                                                          "20  icPop",
                                                          "21  icJump @29",
                                                          "22* icPush 1",
                                                          "23  icGlobCall b void",
                                                          "24  icPop",
                                                          "25  icJump @29",
                                                          "26* icPush 1",
                                                          "27  icGlobCall c void",
                                                          "28  icPop",
                                                          "29  icRet"}));
}

// Given the source text, the listing shows each instruction's line and
// column; the protected blocks follow the code.
TEST(PasCodegenTest, ListingShowsSourcePositionsAndProtectedBlocks) {
  const std::u16string source =
      u"procedure P(const a);\n"
      u"begin\n"
      u"  try\n"
      u"    Log('a' + a);\n"
      u"  except\n"
      u"    on E: Exception do Log(E);\n"
      u"  end;\n"
      u"end;\n";
  auto compiled = Compile(source);
  // Wraps the same text so the listing can turn stored positions into line:column.
  const TQOBVMSource text{WideString(source)};
  // Positions are those the front end stamps: the last character of a token.
  EXPECT_EQ(QOBListingLines(ProcCode(*compiled), &text),
            (Lines{" 0* 4:16 icPush 1",
                   " 1  4:11 icPushLiteral 'a'",
                   " 2  4:15 icPushArg arg0 const",
                   " 3  4:15 icPlus",
                   " 4  4:16 icGlobCall Log(1) void",
                   " 5  4:16 icPop",
                   " 6  3:5  icJump @26",
                   " 7  3:5  icSetNamespace depth:1",
                   " 8  6:19 icPush 1",
                   " 9  6:19 icGlobCall Exception exit:@23",
                   "10  3:5  icExceptJmpIfIs try0 @12",
                   "11  3:5  icJump @22",
                   "12  6:6  icSetNamespace depth:2",
                   "13  6:6  icExceptToVar var0",
                   "14  6:6  icAssignLocalVar var2",
                   "15* 6:29 icPush 1",
                   "16  6:28 icPushLocalVarRef var2",
                   "17  6:29 icGlobCall Log(1) void exit:@23",
                   "18  6:29 icPop",
                   "19  6:6  icSetNamespace depth:1",
                   "20  6:6  icExceptDone",
                   "21  6:6  icJump @26",
                   "22  3:5  isReraise var0",
                   "23  3:5  icSetNamespace depth:1",
                   "24  3:5  icExceptDone",
                   "25  3:5  icRet",
                   "26* 8:3  icRet",
                   "try0 parent:none handler:@7 exception:var0"}));
}

// Operator chains of any length compile, emit and free without deep recursion.
TEST(PasCodegenTest, LongOperatorChainsEmitWithoutDeepRecursion) {
  // Builds one condition with 200000 binary operators in a row, far more than the 5000 nesting
  // levels that the parser tests show to be refused for nested input.
  std::u16string source = u"procedure P(a); begin if (a";
  for (int i = 0; i < 100000; ++i) source += u" + a";
  for (int i = 0; i < 100000; ++i) source += u" or a";
  source += u") and not (a = a = a) then a := 1; end;";
  auto compiled = Compile(source);
  const TQOBByteCode& code = ProcCode(*compiled);
  // The exact count shows that every operand and operator of both chains was emitted.
  EXPECT_EQ(code.Count(), 400010);
  // A stack size of 2 shows that the long chains never hold more than two values on the stack at
  // once.
  EXPECT_EQ(code.StackSize(), 2);
}

// Dynamic code: an expression leaves its value; a statement is a break location.
TEST(PasCodegenTest, DynamicExpressionsAndStatements) {
  // Emits a lone expression and a lone statement straight into a TQOBByteCode, between BeginEmit
  // and EndEmit, against an empty global scope.
  TRecordingCallbacks cbs;
  testing::TEmptyGlobalScope globals;
  TQOBPasParser exprParser(&cbs);
  auto expr = exprParser.ParseExpr(u"x > 1");
  TQOBByteCode exprCode;
  exprCode.BeginEmit(u"x > 1", &globals, 0);
  expr->Emit(&globals, &exprCode);
  // An expression only leaves its value on the stack, so the caller adds icAssignResult and icRet
  // itself.
  exprCode.Emit(icAssignResult);
  exprCode.Emit(icRet);
  exprCode.EndEmit();
  // No instruction of an expression is a break location, so no line of this listing is starred.
  EXPECT_EQ(QOBListingLines(exprCode),
            (Lines{"0  icPush 1", "1  icGlobCall x", "2  icPushLiteral 1", "3  icGreater",
                   "4  icAssignResult", "5  icRet"}));

  TQOBPasParser stmtParser(&cbs);
  auto stmt = stmtParser.ParseStmt(u"x := 0");
  TQOBByteCode stmtCode;
  stmtCode.BeginEmit(u"x := 0", &globals, 0);
  stmt->Emit(&globals, &stmtCode);
  stmtCode.Emit(icRet);
  stmtCode.EndEmit();
  // The statement's first instruction is starred. Since x is unknown in the empty scope, the store
  // goes through icAssignGlobCall, and the literal 0 becomes icPush0.
  EXPECT_EQ(QOBListingLines(stmtCode), (Lines{"0* icPush0", "1  icAssignGlobCall x", "2  icRet"}));
}

// What the procedure and handler scopes answer at compile time, at run time
// and to a debugger.
TEST(PasCodegenTest, ScopesOfLocalsAndHandlerVariables) {
  // F has one plain and one var parameter, two locals, a local constant, an implicit Result and a
  // handler variable E.
  auto compiled = Compile(
      u"function F(a; var b); var x, y; const C = 7; begin try except on E: Exception do ; end; "
      u"end;");
  // F is the script's only global, so it is at index 0.
  auto& f = dynamic_cast<TQOBProcedureDecl&>(*compiled->Cbs.Globals[0]);
  TQOBProcLocalNamespace& scope = *f.FLocalNamespace;
  // The namespace of the first `on` clause of the try statement, which is F's first statement.
  TQOBExcSubBlockNamespace& handler =
      *dynamic_cast<TQOBTryStmt&>(*f.FStmtList.FItems[0]).FExceptionBlock->FBlocks[0]->FNamespace;
  // Handler scope, procedure scope and script globals form one parent chain, searched outward.
  EXPECT_EQ(handler.Parent(), &scope);
  EXPECT_EQ(scope.Parent(), &compiled->Globals);

  // Turns a lookup result into a short tag: varN, argN with & when passed by reference, const with
  // its integer value, result or none.
  auto describe = [](const TQOBNameSearchRes& r) {
    switch (r.ObjKind) {
      case srLocalVar:
        return "var" + std::to_string(r.LocalVarIndex);
      case srParam:
        return "arg" + std::to_string(r.ParamInfo.Index) + (r.ParamInfo.Kind == pkByRef ? "&" : "");
      case srLocalConst:
        return "const" + std::to_string(r.LocalConst->VInteger);
      case srResult:
        return std::string("result");
      case srNotFound:
        return std::string("none");
      default:
        return std::string("?");
    }
  };
  // Lookups ignore case: "A" finds a, "Y" finds y and "e" finds the handler variable E.
  const std::vector<std::pair<std::u16string, std::string>> names = {
      {u"A", "arg0"},   {u"b", "arg1&"},       {u"x", "var0"}, {u"Y", "var1"},
      {u"c", "const7"}, {u"result", "result"}, {u"e", "var4"}, {u"Other", "none"}};
  for (const auto& [name, expected] : names) {
    const TQOBNameId id = QOBNameId(name);
    EXPECT_EQ(describe(handler.CompileTimeFind(id)), expected) << U8(name);
    // The compile-time search and the run-time Find, called with a null first argument, must give
    // the same answer.
    EXPECT_EQ(describe(handler.Find(nullptr, id, WideString(name))), expected) << U8(name);
  }
  // The handler variable is visible only through the handler's scope, not through the procedure's.
  EXPECT_EQ(describe(scope.CompileTimeFind(QOBNameId(u"E"))), "none");

  std::vector<std::string> shown;
  // Debug enumeration uses the declared spelling and lists parameters, constants, locals, Result
  // and then handler variables.
  handler.EnumDebugVars(true, [&](const WideString& AName, const TQOBNameSearchRes& ARes) {
    shown.push_back(U8(AName) + ":" + describe(ARes));
  });
  EXPECT_EQ(shown, (std::vector<std::string>{"a:arg0", "b:arg1&", "C:const7", "x:var0", "y:var1",
                                             "Result:result", "E:var4"}));
}

}  // namespace
}  // namespace qob
