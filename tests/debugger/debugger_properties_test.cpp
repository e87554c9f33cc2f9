// The published properties of the script debugger and its modules, read and
// written by name as a host's loading code and event hooks do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debugger/debugger_fixture.h"
#include "host/host_errors.h"
#include "ole/variant_convert.h"

namespace qob {
namespace {

using namespace testing;

// Looks the property up by name and throws EPropertyError when GetPropInfo finds none, so a
// missing name fails the test with a message instead of a null dereference. The tests ask for
// "modules" and "NAME" in other cases than the published names and rely on that lookup still
// finding them.
const TPropInfo& Property(TClass AClass, std::u16string_view AName) {
  const TPropInfo* info = GetPropInfo(AClass, AName);
  if (!info) throw EPropertyError(u"no published property " + std::u16string(AName));
  return *info;
}

class DebuggerPropertiesTest : public DebuggerFixture {
 protected:
  // Shorthand for a published property of the debugger class, the class most of these tests read
  // and write.
  const TPropInfo& Published(std::u16string_view AName) {
    return Property(TQOBScriptDebugger::StaticClass(), AName);
  }
};

TEST_F(DebuggerPropertiesTest, TheDebuggerPublishesItsModulesModeProviderAndEvents) {
  std::vector<std::string> names;
  for (const TPropInfo* prop : GetPropList(TQOBScriptDebugger::StaticClass()))
    names.push_back(U8(prop->Name) + ":" + U8(prop->PropType->Name));
  // GetPropList's order is compared as well as its content, so eleven names in exactly this order,
  // each with its type name.
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "Name:string", "Tag:Integer", "Modules:TQOBDebugModules", "IsSynchBreaks:Boolean",
                "ServiceProvider:TQOBServiceProvider", "OnBreak:TQOBBreakEvent",
                "OnResume:TNotifyEvent", "OnInvalidBreakpoint:TQOBInvalidBreakpointEvent",
                "OnFormatDebugMsg:TQOBFormatDebugMsgEvent", "OnLogMessage:TQOBLogMessageEvent",
                "OnBreakpointsChanged:TNotifyEvent"}));
  std::vector<std::string> moduleNames;
  for (const TPropInfo* prop : GetPropList(TQOBDebugModule::StaticClass()))
    moduleNames.push_back(U8(prop->Name));
  // A module publishes its Name and nothing else.
  EXPECT_EQ(moduleNames, std::vector<std::string>{"Name"});
}

TEST_F(DebuggerPropertiesTest, WritingModulesAssignsTheGivenCollectionsNames) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  // The module the control already holds, which the assignment must keep rather than replace.
  TQOBDebugModule* kept = main.DebugModule();
  TQOBScriptDebugger source(nullptr);
  source.Modules().FindOrAdd(u"Main");
  source.Modules().FindOrAdd(u"Lib");

  // The property is looked up in lower case; reading it gives the debugger's own collection
  // object.
  const TPropInfo& modules = Published(u"modules");
  EXPECT_EQ(GetObjectProp(debugger, modules), &debugger.Modules());
  SetObjectProp(debugger, modules, &source.Modules());
  ASSERT_EQ(debugger.Modules().Count(), 2);
  // Assignment matches by name: Main keeps its existing object at index 0 and Lib is added after
  // it, giving two.
  EXPECT_EQ(debugger.Modules().Items(0), kept) << "modules are assigned in place, not replaced";
  EXPECT_EQ(U8(debugger.Modules().Items(1)->Name().view()), "Lib");
  EXPECT_EQ(main.DebugModule(), kept);

  // A null value raises EConvertError and an object that is not a collection raises
  // EPropertyError; the count checked next shows neither changed the modules.
  EXPECT_THROW(SetObjectProp(debugger, modules, nullptr), EConvertError);
  EXPECT_THROW(SetObjectProp(debugger, modules, &source), EPropertyError) << "not a collection";
  EXPECT_EQ(debugger.Modules().Count(), 2);
}

TEST_F(DebuggerPropertiesTest, AModulesPublishedNameRenamesItAndTellsTheDebugger) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  int changes = 0;
  auto counter = [&](TObject*) { ++changes; };
  // Counts OnBreakpointsChanged calls, so the rename must raise exactly one.
  debugger.SetOnBreakpointsChanged(TNotifyEventSignature::Bind(counter));
  TQOBDebugModule& module = *main.DebugModule();
  const TPropInfo& name = Property(module.ClassType(), u"NAME");
  EXPECT_EQ(U8(GetPropValue(module, name).StringView()), "Main");
  SetPropValue(module, name, Variant(u"Renamed"));
  // The control's DebugName follows because the control and the debugger share this module object.
  EXPECT_EQ(U8(main.DebugName().view()), "Renamed");
  EXPECT_EQ(changes, 1);
}

TEST_F(DebuggerPropertiesTest, IsSynchBreaksChangesOnlyOutsideABreak) {
  const TPropInfo& synch = Published(u"IsSynchBreaks");
  EXPECT_FALSE(VarToBool(GetPropValue(debugger, synch))) << "asynchronous by default";
  SetPropValue(debugger, synch, Variant(true));
  EXPECT_TRUE(debugger.IsSynchBreaks());

  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  BreakAt(main, 5);
  std::string refused;
  inspect = [&] {
    try {
      SetPropValue(debugger, synch, Variant(false));
    } catch (const EQOBScriptControl& e) {
      refused = U8(e.Message().view());
    }
    inspect = nullptr;
  };
  // The script body runs here, and the break with inspect happens during this call.
  main.Open(false);
  EXPECT_EQ(refused, "Script debugger is in Break.");
  EXPECT_TRUE(debugger.IsSynchBreaks());
}

TEST_F(DebuggerPropertiesTest, ServiceProviderIsAClassPropertyThatJoinsTheProvider) {
  const TPropInfo& provider = Published(u"ServiceProvider");
  TQOBServiceProvider shared(nullptr);
  // Assigning the provider adds the debugger to its Members, and assigning nullptr removes it
  // again.
  SetObjectProp(debugger, provider, &shared);
  EXPECT_EQ(GetObjectProp(debugger, provider), &shared);
  EXPECT_EQ(shared.Members(), std::vector<TComponent*>{&debugger});
  // A debugger is not accepted as its own provider.
  EXPECT_THROW(SetObjectProp(debugger, provider, &debugger), EPropertyError);
  SetObjectProp(debugger, provider, nullptr);
  EXPECT_EQ(debugger.ServiceProvider(), nullptr);
  EXPECT_TRUE(shared.Members().empty());
}

// A handler installed by name runs as the debugger's own: OnBreak with the
// control and line of the stop, OnFormatDebugMsg rewriting what is logged.
TEST_F(DebuggerPropertiesTest, EventPropertiesHoldHandlersThatTheDebuggerCalls) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  debugger.SetIsSynchBreaks(true);
  BreakAt(main, 5)->SetPassCount(2);

  std::vector<std::string> stops;
  auto onBreak = [&](TObject* ASender, TQOBScriptControl* AControl, int32_t ALine) {
    EXPECT_EQ(ASender, &debugger);
    stops.push_back(U8(AControl->DebugName().view()) + ":" + std::to_string(ALine));
    debugger.ResumeFromBreak(rkContinue);
  };
  auto onFormat = [&](TObject*, TQOBDebugMsgKind AKind, TQOBBreakpoint*, const WideString&,
                      TQOBStackFrame*, WideString& AMsg) {
    if (AKind == dmBreakpointReached) AMsg = WideString(u"reached: ") + AMsg;
  };
  // Kept in a variable so that reading the property back can be compared with the same TMethod.
  const TMethod breakHandler = TQOBBreakEvent::Bind(onBreak);
  SetMethodProp(debugger, Published(u"OnBreak"), breakHandler);
  SetMethodProp(debugger, Published(u"OnFormatDebugMsg"), TQOBFormatDebugMsgEvent::Bind(onFormat));
  EXPECT_EQ(GetMethodProp(debugger, Published(u"OnBreak")), breakHandler);
  // A method property cannot be read as a plain value.
  EXPECT_THROW(GetPropValue(debugger, Published(u"OnBreak")), EPropertyError);

  main.Open(false);
  EXPECT_EQ(stops, std::vector<std::string>{"Main:5"}) << "the second of three passes";
  EXPECT_EQ(log, (std::vector<std::string>{"reached: Breakpoint at Main, line: 5. Pass 1 of 2",
                                           "reached: Breakpoint at Main, line: 5. Pass 2 of 2",
                                           "reached: Breakpoint at Main, line: 5. Pass 1 of 2"}));
  // The handler installed by name replaced the fixture's Stopped, so nothing reached breaks.
  EXPECT_TRUE(breaks.empty()) << "the fixture's own handler was replaced";

  // An empty TMethod unassigns the event.
  SetMethodProp(debugger, Published(u"OnBreak"), TMethod());
  EXPECT_FALSE(debugger.OnBreak().Assigned());
}

TEST_F(DebuggerPropertiesTest, AControlsPublishedDebuggerComesBeforeItsDebugName) {
  TQOBScriptControl& main = AddControl(u"Main", kLoopSource);
  // Detached first, so the property write below is what attaches the control.
  main.SetDebugger(nullptr);
  const TClass controlClass = TQOBScriptControl::StaticClass();
  const TPropInfo& property = Property(controlClass, u"Debugger");
  std::vector<std::u16string_view> order;
  for (const TPropInfo* prop : GetPropList(controlClass)) order.push_back(prop->Name);
  // Debugger must be listed before DebugName, so that code loading properties in list order
  // attaches the control before naming it.
  EXPECT_LT(std::find(order.begin(), order.end(), u"Debugger"),
            std::find(order.begin(), order.end(), u"DebugName"));

  SetObjectProp(main, property, &debugger);
  SetPropValue(main, Property(controlClass, u"DebugName"), Variant(u"Main"));
  EXPECT_EQ(GetObjectProp(main, property), &debugger);
  // Naming the control after it is attached finds or creates the module of that name in the
  // debugger.
  EXPECT_EQ(main.DebugModule(), debugger.Modules().FindByName(u"Main"));
  SetObjectProp(main, property, nullptr);
  EXPECT_EQ(main.Debugger(), nullptr);
}

}  // namespace
}  // namespace qob
