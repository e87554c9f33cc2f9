// Host classes seen from scripts of both languages through a script
// control: a published object with methods, properties and an event that a
// script procedure handles, host objects that scripts create, units, and
// handlers that the control resets when it frees them.
#include <gtest/gtest.h>

#include "host/host_errors.h"
#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "wrappers/test_classes.h"

namespace qob::wrappertest {
namespace {

// One script language under test: Name becomes the test-name suffix, Id selects the language, and
// Source is the script compiled for it.
struct Language {
  const char* Name;
  TQOBScriptLanguage Id;
  const char16_t* Source;
};

// Each script: OnChange handled by Changed, which records the new value in
// Log; MakeCounter creates a host object; TypeOf tells a counter.
const Language kLanguages[] = {
    {"Pascal", slPascal,
     uR"(var Log;
procedure Changed(Sender);
begin
  Log := Log + ' ' + IntToStr(Sender.Value);
end;
procedure Hook;
begin
  Counter.OnChange := @Changed;
end;
function MakeCounter;
var C;
begin
  C := TCounter.Create;
  C.Add(5);
  Result := C.Value + System.Length('abc');
  C.Free;
end;
function IsCounter(X);
begin
  Result := X is TCounter;
end;
function Caught;
begin
  try
    raise EConvertError.Create('bad');
  except
    on E: EMathError do Result := 'math';
    on E: Exception do Result := E.ClassName + ' ' + E.Message;
  end;
end;
procedure PutDefault(I; V);
begin
  Counter[I] := V;
end;
procedure PutThroughMe(I; V);
begin
  Counter.Me[I] := V;
end;
function GetDefault(I);
begin
  Result := Counter[I];
end;
function AddThrough(First; Second);
var I, X;
begin
  Result := '';
  for I := 1 to 4 do
  begin
    if I mod 2 = 1 then X := First else X := Second;
    Result := Result + ' ' + IntToStr(X.Add(1));
  end;
end;
begin
  Log := '';
end;)"},
    {"VB", slNativeVb,
     uR"(Dim Log
Sub Changed(Sender)
  Log = Log & " " & Sender.Value
End Sub
Sub Hook
  Counter.OnChange = GetRef("Changed")
End Sub
Function MakeCounter
  Dim C
  Set C = New TCounter
  C.Add 5
  MakeCounter = C.Value + System.Length("abc")
  C.Free
End Function
Function IsCounter(X)
  IsCounter = TypeOf X Is TCounter
End Function
Function Caught
  Try
    Throw EConvertError.Create("bad")
  Catch E As EMathError
    Caught = "math"
  Catch E As Exception
    Caught = E.ClassName & " " & E.Message
  End Try
End Function
Sub PutDefault(I, V)
  Counter(I) = V
End Sub
Sub PutThroughMe(I, V)
  Counter.Me(I) = V
End Sub
Function GetDefault(I)
  GetDefault = Counter(I)
End Function
Function AddThrough(First, Second)
  Dim I, X
  AddThrough = ""
  For I = 1 To 4
    If I Mod 2 = 1 Then
      Set X = First
    Else
      Set X = Second
    End If
    AddThrough = AddThrough & " " & X.Add(1)
  Next
End Function
Log = "")"},
};

// The counter's class as a unit of its own, so scripts can name TCounter.
class Counters_sw final : public TQOBUnitWrapperClass {
 public:
  WideString GetUnitName() const override { return WideString(u"Counters"); }
  // Registering TCounter as a type of this unit lets scripts create it, test against it and name
  // it in handlers.
  void RegisterMembers(TQOBUnitWrapperData& AData) const override {
    AData.AddType(TCounter_sw::Class());
  }
  static const Counters_sw& Class() { return QOBSingleDescriptor<Counters_sw>(); }
};

// Every TEST_P here runs once for each entry of kLanguages, with the same host objects.
class ScriptControlWrappers : public ::testing::TestWithParam<Language> {
 protected:
  // The language, source, published Counter and all units are set before Open. The script's main
  // block, run at some point, sets Log to the empty string that the tests append to.
  void SetUp() override {
    RegisterTestWrappers();
    Control = std::make_unique<TQOBScriptControl>(nullptr);
    Control->SetLanguage(GetParam().Id);
    Control->SetExceptionSourceInfo(false);
    Control->Source().SetText(GetParam().Source);
    Control->AddObject(WideString(u"Counter"), ClassWrapperToVar(&Counter), false);
    Control->AddUnit(System_sw::Class(), false);
    Control->AddUnit(SysUtils_sw::Class(), true);
    Control->AddUnit(Counters_sw::Class(), true);
    Control->Open(false);
  }
  void TearDown() override {
    // Control is null after a test has reset it, as the unit-instance test does.
    if (Control) Control->Close(false, true);
  }
  std::string Log() { return VarToStr(Control->ReadVar(WideString(u"Log"))).ToUtf8(); }

  // Declared before Control, so the control is destroyed first, while the published counter is
  // still alive.
  TCounter Counter;
  std::unique_ptr<TQOBScriptControl> Control;
};

// Hook assigns Changed to OnChange. Each SetValue fires the event, and Changed appends a space and
// the new value: 3 then 8 give " 3 8".
TEST_P(ScriptControlWrappers, AScriptProcedureHandlesAHostEvent) {
  Control->RunProc(WideString(u"Hook"));
  Counter.SetValue(3);
  Counter.SetValue(8);
  EXPECT_EQ(Log(), " 3 8");
}

// HookEvent installs from the host what Hook installs from the script. After Close the handler is
// unassigned, and naming an event the class lacks raises EQOBScriptControl.
TEST_P(ScriptControlWrappers, HookEventInstallsTheHandlerAndClosingResetsIt) {
  Control->HookEvent(&Counter, u"OnChange", WideString(u"Changed"));
  Counter.SetValue(4);
  EXPECT_EQ(Log(), " 4");
  Control->Close(false, true);
  EXPECT_FALSE(Counter.OnChange.Assigned());
  EXPECT_THROW(Control->HookEvent(&Counter, u"OnMissing", WideString(u"Changed")),
               EQOBScriptControl);
}

// MakeCounter adds 5 and then Length('abc') = 3 to get 8. Because the script frees the counter,
// the count of live counters is back where it started.
TEST_P(ScriptControlWrappers, AScriptCreatesUsesAndFreesAHostObject) {
  const int alive = TCounter::Alive;
  EXPECT_EQ(VarToInt32(Control->RunProc(WideString(u"MakeCounter"))), 8);
  EXPECT_EQ(TCounter::Alive, alive);
}

// A plain TObject is not a TCounter. Caught raises EConvertError, which the EMathError handler
// skips, so the general handler answers with the class name and message.
TEST_P(ScriptControlWrappers, TypeTestsAndTypedHandlersUseTheHostClasses) {
  const Variant yes = ClassWrapperToVar(&Counter);
  EXPECT_TRUE(VarToBool(Control->RunProc(WideString(u"IsCounter"), std::span(&yes, 1))));
  TObject other;
  const Variant no = ClassWrapperToVar(&other);
  EXPECT_FALSE(VarToBool(Control->RunProc(WideString(u"IsCounter"), std::span(&no, 1))));
  EXPECT_EQ(VarToStr(Control->RunProc(WideString(u"Caught"))).ToUtf8(), "EConvertError bad");
}

// Counter[I] with an index goes to Item, the default property, for both put and get.
TEST_P(ScriptControlWrappers, IndexingAPublishedObjectReadsAndWritesItsDefaultProperty) {
  const Variant put[] = {Variant(7), Variant(u"seven")};
  Control->RunProc(WideString(u"PutDefault"), put);
  EXPECT_EQ(Counter.FLastItem, std::make_pair(7, WideString(u"seven")));
  // Me is read-only: indexing it puts through the default member of its value.
  const Variant throughMe[] = {Variant(8), Variant(u"eight")};
  Control->RunProc(WideString(u"PutThroughMe"), throughMe);
  EXPECT_EQ(Counter.FLastItem, std::make_pair(8, WideString(u"eight")));
  const Variant index(3);
  EXPECT_EQ(VarToStr(Control->RunProc(WideString(u"GetDefault"), std::span(&index, 1))).ToUtf8(),
            "item 3");
}

// The script makes the same member call on alternating objects. plain answers 1 then 2 and sub
// answers 2 then 4, so " 1 2 2 4" shows each call reached sub's own Add.
TEST_P(ScriptControlWrappers, OneMemberCallReachesEachObjectsOwnMemberOfThatName) {
  // TSubCounter's Add is a later item than TCounter's: another id.
  TCounter plain;
  TSubCounter sub;
  const Variant objects[] = {ClassWrapperToVar(&plain), ClassWrapperToVar(&sub)};
  EXPECT_EQ(VarToStr(Control->RunProc(WideString(u"AddThrough"), objects)).ToUtf8(), " 1 2 2 4");
}

// The unit instance outlives the control. Calling it afterwards raises EOleException with a
// destroyed-object message instead of reaching the freed control.
TEST_P(ScriptControlWrappers, UnitInstancesOutlivingTheirControlReportItsDestruction) {
  ComPtr<IDispatch> system = Control->GetUnitInstance(System_sw::Class());
  Control.reset();
  try {
    DispatchInvoke(system.get(), u"EventMake", DISPATCH_METHOD,
                   std::vector<Variant>{Variant(u"Changed")});
    FAIL() << "EventMake after the control went";
  } catch (const EOleException& e) {
    EXPECT_EQ(e.Message().ToUtf8(), "Object has been destroyed.");
  }
}

// AddChildren publishes only named children, so "Child" is reachable and the unnamed one is not.
// AddAllUnits publishes the System and SysUtils units under their names.
TEST(ScriptControlUnits, ChildrenAndAllUnitsArePublishedByName) {
  RegisterTestWrappers();
  TComponent owner(nullptr);
  auto* child = new TComponent(&owner);
  child->SetName(WideString(u"Child"));
  new TComponent(&owner);  // without a name: not published
  TQOBScriptControl control(nullptr);
  control.SetLanguage(slPascal);
  control.Source().SetText(u"begin end;");
  control.AddChildren(&owner, false);
  control.AddAllUnits(false);
  control.Open(false);
  EXPECT_EQ(VarToStr(control.Eval(WideString(u"Child.ClassName"))).ToUtf8(), "TComponent");
  EXPECT_EQ(VarToInt32(control.Eval(WideString(u"System.MaxInt"))), 2147483647);
  EXPECT_EQ(VarToStr(control.Eval(WideString(u"SysUtils.EConvertError.ClassName"))).ToUtf8(),
            "EConvertError");
  // A component being destroyed is no longer reachable from the script.
  delete child;
  // Once the child is deleted, evaluating its name raises instead of reaching the freed component.
  EXPECT_THROW(control.Eval(WideString(u"Child.ClassName")), Exception);
  control.Close(true, true);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ScriptControlWrappers, ::testing::ValuesIn(kLanguages),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
}  // namespace qob::wrappertest
