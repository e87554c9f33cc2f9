// The machine's lifecycle, global name resolution and host entry points.
#include <gtest/gtest.h>

#include "support/script_host.h"
#include "vm/vm_test_support.h"

namespace qob::vmtest {
namespace {

// Function AName returns the value of the global name AReadName.
TTestScript& Reader(TTestScript& AScript, std::u16string AName, std::u16string AReadName) {
  // The unassigned value pushed first is the slot that the global call fills. That slot is what
  // icAssignResult then takes as the function's result before icRet.
  return AScript.Proc(AName, 0, true, [AReadName](TAsm& a) {
    a.Emit(icPushUnassigned);
    a.Call(icGlobCall, AReadName, bkNon, 0);
    a.Emit(icAssignResult);
    a.Emit(icRet);
  });
}

// Each case gets a fresh machine from NewMachine, so no state carries from one case into the next.
// The expected text has the form "class: message", and an empty string is the case where nothing
// may be raised. ThreadAtRest is checked after every case, including the ones that raise.
TEST(VirtMachineTest, OperationsInTheWrongStateRaiseLifecycleErrors) {
  TTestScript script;
  // The script has a real procedure P and a real variable V. Any failure of RunProc or ReadVar
  // below therefore comes from the machine's state, not from the name.
  script.Proc(u"P", 0, false, [](TAsm& a) { a.Emit(icRet); }).Var(u"V");
  const WideString text(u"text");
  struct Case {
    const char* name;
    std::function<void(TQOBVirtMachine&)> act;
    const char* raised;
  };
  const Case cases[] = {
      {"Initialize twice",
       [&](TQOBVirtMachine& vm) {
         vm.Initialize(text);
         // The first call has already initialized the machine, so the second one is refused.
         vm.Initialize(text);
       },
       "EQOBVirtMachine: Virtual machine should be not initialized."},
      {"Open before Initialize", [](TQOBVirtMachine& vm) { vm.Open(); },
       "EQOBVirtMachine: Virtual machine should be initialized."},
      {"Open twice",
       [&](TQOBVirtMachine& vm) {
         vm.Initialize(text);
         vm.Open();
         // The second Open finds the machine active rather than initialized, so it raises the same
         // message as Open before Initialize.
         vm.Open();
       },
       "EQOBVirtMachine: Virtual machine should be initialized."},
      {"RunProc before Open",
       [&](TQOBVirtMachine& vm) {
         vm.Initialize(text);
         // Initialized but not opened is not enough: RunProc needs the machine to be active.
         vm.RunProc(WideString(u"P"));
       },
       "EQOBVirtMachine: Virtual machine should be active."},
      {"ReadVar after Close",
       [&](TQOBVirtMachine& vm) {
         vm.Initialize(text);
         vm.Open();
         vm.Close();
         // Close takes the machine out of the active state, so ReadVar is refused just as it is
         // before Open.
         vm.ReadVar(WideString(u"V"));
       },
       "EQOBVirtMachine: Virtual machine should be active."},
      {"AddExternObject before Initialize",
       [](TQOBVirtMachine& vm) { vm.AddExternObject(nullptr, WideString(u"X"), false); },
       "EQOBVirtMachine: Virtual machine should be initialized."},
      {"CodeObject before Initialize", [](TQOBVirtMachine& vm) { vm.CodeObject(); },
       "EQOBVirtMachine: Virtual machine should be initialized."},
      {"Close in every state",
       [&](TQOBVirtMachine& vm) {
         // Close is accepted when the machine is uninitialized, initialized or active, and twice
         // in a row; no step of this case may raise.
         vm.Close();
         vm.Initialize(text);
         vm.Close();
         vm.Initialize(text);
         vm.Open();
         vm.Close();
         vm.Close();
       },
       ""},
  };
  for (const Case& c : cases) {
    auto vm = script.NewMachine();
    // The case name labels the failure output so the failing row can be found.
    EXPECT_EQ(Raised([&] { c.act(*vm); }), c.raised) << c.name;
    EXPECT_TRUE(ThreadAtRest()) << c.name;
  }
}

TEST(VirtMachineTest, CompileErrorReachesTheHostWithLineAndColumnAndLeavesNothingCompiled) {
  TTestScript script;
  script.Var(u"V");
  script.Language().CompileErrorAt = 5;  // the 'c' after "ab" CR LF
  auto vm = script.NewMachine();
  testing::TErrorReport report;
  testing::RecordErrorReports(*vm, report);
  EXPECT_EQ(Raised([&] { vm->Initialize(WideString(u"ab\r\ncd")); }),
            "EQOBCompileBase: Syntax error");
  EXPECT_EQ(report.Line, 1);
  EXPECT_EQ(report.Position, 1);
  // A failed compile leaves the machine uninitialized with no globals. That is what allows the
  // second Initialize below on the same machine.
  EXPECT_EQ(vm->State(), msUninitialized);
  EXPECT_TRUE(vm->GlobalVars().empty());

  // With CompileErrorAt at 0 the same text compiles, and the single declared V becomes the one
  // global.
  script.Language().CompileErrorAt = 0;
  vm->Initialize(WideString(u"ab\r\ncd"));
  EXPECT_EQ(vm->State(), msInitialized);
  EXPECT_EQ(vm->GlobalVars().size(), 1u);
}

TEST(VirtMachineTest, ModuleGlobalsHideHostObjectsWhichHideBuiltInsAndPublishedMembersComeLast) {
  TTestScript script;
  script.Var(u"Shadowed", Variant(1))
      .Intrinsic(u"Hidden", [](Variant*, int32_t, Variant& r) { r = Variant(u"built-in"); })
      .Intrinsic(u"Both", [](Variant*, int32_t, Variant& r) { r = Variant(u"built-in"); })
      .Intrinsic(u"OnlyBuiltIn", [](Variant*, int32_t, Variant& r) { r = Variant(u"built-in"); });
  // This builds one reader function per name, for example ReadHidden returning the global
  // "Hidden". Each lookup is then made from script code.
  for (const char16_t* name : {u"Shadowed", u"Hidden", u"Both", u"OnlyBuiltIn", u"Member"})
    Reader(script, std::u16string(u"Read") + name, name);
  auto vm = script.NewMachine();
  vm->Initialize(WideString(u"text"));
  auto shadowing = THostObject::New();
  auto hiding = THostObject::New();
  auto publisher = THostObject::New();
  publisher->Value(u"Member", Variant(u"member")).Value(u"Both", Variant(u"member"));
  EXPECT_TRUE(vm->AddExternObject(shadowing.get(), WideString(u"Shadowed"), false));
  // Registered as "HIDDEN", the object still answers the script's "Hidden": global names match
  // without regard to case.
  EXPECT_TRUE(vm->AddExternObject(hiding.get(), WideString(u"HIDDEN"), false));
  // With true as the last argument, the object's members become reachable as bare global names, as
  // read(u"Member") shows below.
  EXPECT_TRUE(vm->AddExternObject(publisher.get(), WideString(u"Publisher"), true));
  // A second registration that differs only in case returns false, even for the same object.
  EXPECT_FALSE(vm->AddExternObject(publisher.get(), WideString(u"publisher"), false));
  vm->Open();

  auto read = [&](const char16_t* AName) {
    return vm->RunProc(WideString(std::u16string(u"Read") + AName));
  };
  // The module variable's value 1 wins over the host object registered under the same name.
  EXPECT_EQ(read(u"Shadowed").VInteger, 1);
  const Variant hidden = read(u"Hidden");
  ASSERT_EQ(hidden.VType, varDispatch);
  // The host object wins over the built-in of the same name. The reader gets the object itself as
  // a varDispatch.
  EXPECT_EQ(hidden.VDispatch, static_cast<IDispatch*>(hiding.get()));
  EXPECT_EQ(read(u"Member").StringView(), u"member");
  // "Both" is a built-in and a published member at once. The member wins.
  EXPECT_EQ(read(u"Both").StringView(), u"member");
  // With no module global, host object or member of that name, the built-in answers.
  EXPECT_EQ(read(u"OnlyBuiltIn").StringView(), u"built-in");
}

TEST(VirtMachineTest, RegistrationsAfterOpenAreSeenAndCloseForgetsThem) {
  TTestScript script;
  Reader(script, u"ReadLate", u"Late");
  // Run yields a machine that is already open, since RunProc is called on it directly.
  auto vm = script.Run();
  // No host object publishes "Late" yet, so the lookup fails at run time rather than at compile
  // time.
  EXPECT_EQ(Raised([&] { vm->RunProc(WideString(u"ReadLate")); }),
            "EQOBVMRuntime: Undeclared identifier: 'Late'");
  auto late = THostObject::New();
  late->Value(u"Late", Variant(7));
  // This object is added after Open, and its published member is found on the very next call.
  // Lookups are therefore not fixed when the machine opens.
  vm->AddExternObject(late.get(), WideString(u"LateHost"), true);
  EXPECT_EQ(vm->RunProc(WideString(u"ReadLate")).VInteger, 7);

  vm->Close();
  vm->Initialize(WideString(u"text"));
  vm->Open();
  // Close dropped the late registration, so after reopening, the same name is undeclared again.
  EXPECT_EQ(Raised([&] { vm->RunProc(WideString(u"ReadLate")); }),
            "EQOBVMRuntime: Undeclared identifier: 'Late'");
}

// A call that has found a built-in keeps it only while no host object is
// added: a later object of the same name, or a published member, hides it.
TEST(VirtMachineTest, HostObjectsAddedLaterHideABuiltInAlreadyFound) {
  TTestScript script;
  script.Intrinsic(u"Named", [](Variant*, int32_t, Variant& r) { r = Variant(u"built-in"); })
      .Intrinsic(u"Member", [](Variant*, int32_t, Variant& r) { r = Variant(u"built-in"); });
  Reader(script, u"ReadNamed", u"Named");
  Reader(script, u"ReadMember", u"Member");
  auto vm = script.Run();
  // Each reader runs twice, so the second run goes through the built-in the first run found. That
  // remembered result is what the additions below must override.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(vm->RunProc(WideString(u"ReadNamed")).StringView(), u"built-in");
    EXPECT_EQ(vm->RunProc(WideString(u"ReadMember")).StringView(), u"built-in");
  }
  auto named = THostObject::New();
  auto publisher = THostObject::New();
  publisher->Value(u"Member", Variant(u"member"));
  // Both objects are added only after the readers have settled on their built-ins.
  vm->AddExternObject(named.get(), WideString(u"Named"), false);
  vm->AddExternObject(publisher.get(), WideString(u"Publisher"), true);
  const Variant found = vm->RunProc(WideString(u"ReadNamed"));
  ASSERT_EQ(found.VType, varDispatch);
  // The object registered as "Named" now replaces the built-in that ReadNamed had found.
  EXPECT_EQ(found.VDispatch, static_cast<IDispatch*>(named.get()));
  // The published member now replaces the built-in that ReadMember had found.
  EXPECT_EQ(vm->RunProc(WideString(u"ReadMember")).StringView(), u"member");
}

TEST(VirtMachineTest, HostEntryPointsCheckWhatANameIs) {
  TTestScript script;
  script.Proc(u"P", 0, false, [](TAsm& a) { a.Emit(icRet); })
      .Var(u"V", Variant(1))
      .Const(u"C", Variant(2));
  auto vm = script.Run();
  struct Case {
    const char* name;
    std::function<void()> act;
    const char* raised;
  };
  const Case cases[] = {
      {"RunProc of a variable", [&] { vm->RunProc(WideString(u"V")); },
       "EQOBVMRuntime: Procedural type required."},
      {"ReadVar of a procedure", [&] { vm->ReadVar(WideString(u"P")); },
       "EQOBVMRuntime: Variable or constant required."},
      {"ReadVar of a procedure earlier run",
       [&] {
         // Lowercase "p" finds P. Having run it first does not make it readable as a value.
         vm->RunProc(WideString(u"p"));
         vm->ReadVar(WideString(u"p"));
       },
       "EQOBVMRuntime: Variable or constant required."},
      {"WriteVar of a constant", [&] { vm->WriteVar(WideString(u"c"), Variant(3)); },
       "EQOBVMRuntime: Invalid assignment"},
      {"RunProc of an unknown name", [&] { vm->RunProc(WideString(u"noSuch")); },
       "EQOBVMRuntime: Undeclared identifier: 'noSuch'"},
      {"ReadVar of a built-in", [&] { vm->ReadVar(WideString(u"Exit")); },
       "EQOBVMRuntime: Undeclared identifier: 'Exit'"},
      {"RunProc with an argument too many",
       [&] {
         const Variant args[] = {Variant(1)};
         // P takes no parameters, so one argument is one too many.
         vm->RunProc(WideString(u"P"), args);
       },
       "EQOBVMRuntime: Invalid argument count"},
  };
  // All cases share one machine. ThreadAtRest after each one confirms that a refused entry leaves
  // nothing behind on the thread.
  for (const Case& c : cases) {
    EXPECT_EQ(Raised(c.act), c.raised) << c.name;
    EXPECT_TRUE(ThreadAtRest()) << c.name;
  }
  // The name matches without case, and V takes a string in place of its integer 1.
  vm->WriteVar(WideString(u"v"), Variant(u"new"));
  EXPECT_EQ(vm->ReadVar(WideString(u"V")).StringView(), u"new");
  // The failed WriteVar of C left the constant's value unchanged.
  EXPECT_EQ(vm->ReadVar(WideString(u"C")).VInteger, 2);

  // A debugger sees the globals: constants first, then variables; no locals.
  std::u16string shown;
  const TQOBNamespaceEnumVarsProc show = [&](const WideString& AName,
                                             const TQOBNameSearchRes& ARes) {
    // Each name is followed by a marker chosen by the entry's ObjKind. The expected string
    // therefore pins both the order of the entries and the kind each one reports.
    shown += AName.str() + (ARes.ObjKind == srGlobalConst ? u";" : u"?");
  };
  // Both calls append to the same string, so the expectation covers their results in call order.
  vm->GlobalNamespace()->EnumDebugVars(false, show);
  vm->GlobalNamespace()->EnumDebugVars(true, show);
  EXPECT_EQ(shown, u"C;V;");
}

TEST(VirtMachineTest, RunProcGivesTheProcedureItsOwnArgumentSlots) {
  TTestScript script;
  // Assign(value, byRef): value := 'changed'; byRef := 'changed'; Result := value.
  script.Proc(u"Assign", 2, true, [](TAsm& a) {
    a.Lit(Variant(u"changed"));
    // This writes argument 0, a plain value parameter, so only the procedure's own slot changes.
    a.Emit(icAssignArg, TQOBParamInfo{0, pkSimple});
    a.Lit(Variant(u"changed"));
    // This writes argument 1 as pkByRef, so the store goes through the reference the caller
    // passed.
    a.Emit(icAssignArg, TQOBParamInfo{1, pkByRef});
    // Reading argument 0 back returns "changed", which shows the write above reached the
    // procedure's slot.
    a.Emit(icPushArg, TQOBParamInfo{0, pkSimple});
    a.Emit(icAssignResult);
    a.Emit(icRet);
  });
  auto vm = script.Run();
  Variant hostVariable(u"host");
  // The second argument refers to hostVariable rather than holding a value of its own.
  const Variant args[] = {Variant(u"argument"), Variant::RefTo(&hostVariable)};
  EXPECT_EQ(vm->RunProc(WideString(u"Assign"), args).StringView(), u"changed");
  // The caller's array still holds "argument": RunProc handed the procedure its own slots, not
  // args itself.
  EXPECT_EQ(args[0].StringView(), u"argument");
  // The by-reference store reached the host's variable.
  EXPECT_EQ(hostVariable.StringView(), u"changed");
  EXPECT_TRUE(ThreadAtRest());
}

TEST(VirtMachineTest, OpenRunsTheGlobalStatementsAsAnOrdinaryEntry) {
  // The global code calls a host object that calls back into the machine.
  TTestScript script;
  // Log starts as an empty string so that each run of Note leaves one "+note" in it.
  script.Var(u"Log", Variant(u""))
      .Proc(u"Note", 0, false,
            [](TAsm& a) {
              // Note reads Log into a fresh slot, appends "+note" and assigns the result back to
              // the global Log.
              a.Emit(icPushUnassigned);
              a.Call(icGlobCall, u"Log", bkNon, 0);
              a.Lit(Variant(u"+note"));
              a.Emit(icStrConcat);
              a.Call(icAssignGlobCall, u"Log", bkNon, 0, false, true);
              a.Emit(icRet);
            })
      .Stmt([](TAsm& a) {
        a.Emit(icPushUnassigned);  // the member call's result slot
        a.Emit(icPushUnassigned);
        a.Call(icGlobCall, u"Host", bkNon, 0);  // the object
        // The member call takes zero arguments. Its result lands in the slot pushed first, and
        // icPop discards that slot afterwards.
        a.Call(icMemberCall, u"CallBack", bkRound, 0, true, false, false);
        a.Emit(icPop);
      });
  auto vm = script.NewMachine();
  vm->Initialize(WideString(u"text"));
  auto host = THostObject::New();
  host->Member(u"CallBack", [&](uint16_t, DISPPARAMS*, Variant*) {
    EXPECT_TRUE(vm->CodeObject());  // needs the machine's section
    // RunProc is called from inside the host call made by the global code during Open, so the
    // machine is entered again while Open is still running.
    vm->RunProc(WideString(u"Note"));
    return S_OK;
  });
  vm->AddExternObject(host.get(), WideString(u"Host"), false);
  vm->Open();
  // A single "+note" shows that Note ran exactly once, from within Open.
  EXPECT_EQ(vm->ReadVar(WideString(u"Log")).StringView(), u"+note");
  // Open still ends in the active state after the nested entry.
  EXPECT_EQ(vm->State(), msActive);
}

TEST(VirtMachineTest, CloseFromAThreadRunningInTheMachineIsRefused) {
  TTestScript script;
  script.Proc(u"P", 0, false, [](TAsm& a) {
    a.Emit(icPushUnassigned);
    // CloseMachine is reached as a bare global name because the host object is published, as
    // registered below.
    a.Call(icGlobCall, u"CloseMachine", bkNon, 0, false, false, false);
    a.Emit(icPop);
    a.Emit(icRet);
  });
  auto vm = script.NewMachine();
  vm->Initialize(WideString(u"text"));
  std::string raised;
  auto host = THostObject::New();
  host->Member(u"CloseMachine", [&](uint16_t, DISPPARAMS*, Variant*) {
    // Raised catches the refusal inside the host member, so the member returns S_OK and P runs to
    // its end.
    raised = Raised([&] { vm->Close(); });
    return S_OK;
  });
  vm->AddExternObject(host.get(), WideString(u"Host"), true);
  vm->Open();
  vm->RunProc(WideString(u"P"));
  EXPECT_EQ(raised,
            "EQOBVirtMachine: Virtual machine cannot be closed by a thread that is running in it.");
  // The refused Close left the machine active.
  EXPECT_EQ(vm->State(), msActive);
}

TEST(VirtMachineDeathTest, DestroyingTheMachineFromInsideStopsWithAClearMessage) {
  EXPECT_DEATH(
      {
        TTestScript script;
        script.Proc(u"P", 0, false, [](TAsm& a) {
          a.Emit(icPushUnassigned);
          a.Call(icGlobCall, u"DestroyMachine", bkNon, 0, false, false, false);
          a.Emit(icPop);
          a.Emit(icRet);
        });
        auto vm = script.NewMachine();
        vm->Initialize(WideString(u"text"));
        auto host = THostObject::New();
        host->Member(u"DestroyMachine", [&](uint16_t, DISPPARAMS*, Variant*) {
          // Destroying the machine here happens while P is still running in it. The process is
          // expected to die with the message given to EXPECT_DEATH.
          vm.reset();
          return S_OK;
        });
        vm->AddExternObject(host.get(), WideString(u"Host"), true);
        vm->Open();
        vm->RunProc(WideString(u"P"));
      },
      "destroyed by a thread running in it");
}

TEST(VirtMachineTest, SourcePositionsMapToLinesAndBack) {
  // 40 characters on line 0 so that checkpoints (every 32) come into play.
  const std::u16string first(40, u'x');
  // Counting from 1, the layout is: 'x' at 1..40, CR 41, LF 42, "ab" 43..44, CR 45, 'c' 46, LF 47,
  // LF 48, "end" 49..51.
  const TQOBVMSource source(WideString(first + u"\r\nab\rc\n\nend"));
  struct PosCase {
    int32_t pos, line, column;
  };
  // Positions count from 1, lines from 0 and columns from 1. A position outside 1..52 gives -1 for
  // both line and column.
  const PosCase positions[] = {
      {1, 0, 1},   {33, 0, 33},  {41, 0, 41},  // the CR of CR LF
      {42, 0, 42},                             // the LF of CR LF stays on its line
      {43, 1, 1},  {45, 1, 3},                 // lone CR
      {46, 2, 1},  {47, 2, 2},                 // lone LF
      {48, 3, 1},  {49, 4, 1},   {51, 4, 3},
      {52, 4, 4},  // one past the end: after the last character
      {0, -1, -1}, {53, -1, -1},
  };
  for (const PosCase& c : positions) {
    int32_t line;
    int32_t column;
    // Each position is mapped on its own and compared against the table.
    source.PosToLine(c.pos, line, column);
    EXPECT_EQ(line, c.line) << "position " << c.pos;
    EXPECT_EQ(column, c.column) << "position " << c.pos;
  }
  struct LineCase {
    int32_t line, pos, length;
  };
  const LineCase lines[] = {{0, 1, 40}, {1, 43, 2}, {2, 46, 1}, {3, 48, 0},
                            {4, 49, 3}, {5, -1, 0}, {-1, -1, 0}};
  for (const LineCase& c : lines) {
    int32_t pos;
    int32_t length;
    source.LineToPos(c.line, pos, length);
    EXPECT_EQ(pos, c.pos) << "line " << c.line;
    EXPECT_EQ(length, c.length) << "line " << c.line;
  }
  int32_t pos;
  int32_t length;
  TQOBVMSource().LineToPos(0, pos, length);
  EXPECT_EQ(pos, -1);
}

TEST(VirtMachineTest, EndOfTextAfterFinalLineBreakIsOnTheLastLine) {
  // The script control ends every line with CR LF; errors at the end of the
  // text must point after the last character of the last real line.
  struct EndCase {
    std::u16string text;
    int32_t line, column, lastLine;
  };
  const EndCase cases[] = {
      {u"begin\r\n  Show(1)\r\n", 1, 10, 1},
      {u"ab\n", 0, 3, 0},
      {u"ab\r", 0, 3, 0},
      {u"ab\r\n\r\n", 1, 1, 1},
  };
  for (const EndCase& c : cases) {
    const TQOBVMSource source{WideString(c.text)};
    int32_t line;
    int32_t column;
    source.PosToLine(static_cast<int32_t>(c.text.size()) + 1, line, column);
    EXPECT_EQ(line, c.line) << c.text.size();
    EXPECT_EQ(column, c.column) << c.text.size();
    int32_t pos;
    int32_t length;
    source.LineToPos(c.lastLine, pos, length);
    // The last real line has a valid position.
    EXPECT_GT(pos, 0);
    source.LineToPos(c.lastLine + 1, pos, length);
    // A break at the very end does not open a further line.
    EXPECT_EQ(pos, -1) << "no line after the final break";
  }
}

}  // namespace
}  // namespace qob::vmtest
