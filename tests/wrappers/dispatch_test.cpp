// The dispatch side of wrappers: ids by position, lookups by name, the
// choice of action from invoke kinds and argument counts, errors as
// HRESULTs, and the type information over a table.
#include <gtest/gtest.h>

#include "wrappers/test_classes.h"

namespace qob::wrappertest {
namespace {

// Each test gets a fresh TCounter and an IDispatch over its wrapper. SetUp registers the test
// wrappers before wrapping anything.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestWrappers();
    Counter = std::make_unique<TCounter>();
    Object = DispatchOf(ClassWrapperToVar(Counter.get()));
  }
  // Counter is declared before Object, so it is destroyed after it: the dispatch reference is
  // released while the counter it wraps still exists.
  std::unique_ptr<TCounter> Counter;
  ComPtr<IDispatch> Object;
};

TEST_F(DispatchTest, MembersHaveTheirTablePositionsAsIdsAndUnknownNamesFail) {
  // TObject's nine members come first, then the counter's in registration order.
  EXPECT_EQ(IdOf(Object.get(), u"ClassType"), 1);
  // Ids are table positions. TObject's members take ids 1 to 9, so Add, the counter's first
  // member, gets 10. Lookup ignores letter case, so "value" finds Value at 11.
  EXPECT_EQ(IdOf(Object.get(), u"Add"), 10);
  EXPECT_EQ(IdOf(Object.get(), u"value"), 11);
  const char16_t* names[] = {u"NoSuchMember", u"Second"};
  // Both slots start at 5, so the test also shows that a failed lookup writes DISPID_UNKNOWN into
  // every slot, not only into the first.
  DISPID ids[2] = {5, 5};
  EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, names, 2, 0, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], DISPID_UNKNOWN);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

// Id 0 reaches Item, the counter's default property. Get and put both go through it, and the put's
// index and value arrive as the pair recorded in FLastItem.
TEST_F(DispatchTest, TheDefaultPropertyAnswersAsIdZeroAndUnderItsOwnId) {
  Variant byZero, byName;
  ASSERT_EQ(RawInvoke(Object.get(), 0, DISPATCH_PROPERTYGET, {Variant(3)}, &byZero), S_OK);
  ASSERT_EQ(RawInvoke(Object.get(), IdOf(Object.get(), u"Item"), DISPATCH_PROPERTYGET, {Variant(3)},
                      &byName),
            S_OK);
  EXPECT_EQ(byZero.String().ToUtf8(), "item 3");
  EXPECT_EQ(byName.String().ToUtf8(), "item 3");
  ASSERT_EQ(RawInvoke(Object.get(), 0, DISPATCH_PROPERTYPUT, {Variant(7), Variant(u"seven")}),
            S_OK);
  EXPECT_EQ(Counter->FLastItem.first, 7);
  EXPECT_EQ(Counter->FLastItem.second.ToUtf8(), "seven");
}

// A bare TObject has no default property, so id 0 fails the same way as a negative id or one far
// past the end of the table.
TEST_F(DispatchTest, IdZeroWithoutDefaultPropertyIsMemberNotFound) {
  auto object = std::make_unique<TObject>();
  ComPtr<IDispatch> root = DispatchOf(ClassWrapperToVar(object.get()));
  Variant result;
  EXPECT_EQ(RawInvoke(root.get(), 0, DISPATCH_PROPERTYGET, {}, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(RawInvoke(root.get(), -5, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(RawInvoke(root.get(), 1000, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchTest, CallsThatDoNotFitTheMemberGiveTheirHResults) {
  struct Case {
    const char* What;
    const char16_t* Member;
    uint16_t Flags;
    std::vector<Variant> Args;
    bool WantsResult;
    HRESULT Expected;
  };
  // Add takes one Integer. Two arguments or none give DISP_E_BADPARAMCOUNT, and a string gives
  // DISP_E_TYPEMISMATCH. A call of the wrong kind gives DISP_E_TYPEMISMATCH: a result from a
  // procedure, a put on a read-only property, a property called as a method. A missing index gives
  // DISP_E_BADPARAMCOUNT. The last case shows that the same lookup and call succeed when they fit.
  const Case cases[] = {
      {"method with too many arguments",
       u"Add",
       DISPATCH_METHOD,
       {Variant(1), Variant(2)},
       true,
       DISP_E_BADPARAMCOUNT},
      {"method with too few arguments", u"Add", DISPATCH_METHOD, {}, true, DISP_E_BADPARAMCOUNT},
      {"procedure asked for a result", u"Free", DISPATCH_METHOD, {}, true, DISP_E_TYPEMISMATCH},
      {"put on a read-only property",
       u"ReadOnlyValue",
       DISPATCH_PROPERTYPUT,
       {Variant(1)},
       false,
       DISP_E_TYPEMISMATCH},
      {"indexed property without its index",
       u"Item",
       DISPATCH_PROPERTYGET,
       {},
       true,
       DISP_E_BADPARAMCOUNT},
      {"argument of the wrong type",
       u"Add",
       DISPATCH_METHOD,
       {Variant(u"x")},
       true,
       DISP_E_TYPEMISMATCH},
      {"property read as a method", u"Value", DISPATCH_METHOD, {}, true, DISP_E_TYPEMISMATCH},
      {"method called right", u"Add", DISPATCH_METHOD, {Variant(2)}, true, S_OK},
  };
  for (const Case& c : cases) {
    Variant result;
    // A null result pointer means the caller wants no result. Free fails only because a result is
    // asked for, while a put passes null.
    EXPECT_EQ(RawInvoke(Object.get(), IdOf(Object.get(), c.Member), c.Flags, c.Args,
                        c.WantsResult ? &result : nullptr),
              c.Expected)
        << c.What;
  }
}

// An exception raised inside an invoked routine comes back as DISP_E_EXCEPTION, with EXCEPINFO
// filled: the wrappers' source text, the raised message as the description, and E_FAIL as scode.
TEST_F(DispatchTest, ExceptionsOfInvokeProceduresBecomeDispatchExceptionsWithTheirMessage) {
  Variant result;
  EXCEPINFO info;
  // Assert is a System routine that raises with the message it is given.
  ComPtr<IDispatch> system(System_sw::Class().Create(nullptr));
  EXPECT_EQ(RawInvoke(system.get(), IdOf(system.get(), u"Assert"), DISPATCH_METHOD,
                      {Variant(false), Variant(u"x went wrong")}, nullptr, &info),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.bstrSource.ToUtf8(), "QOB-Tresk wrappers.");
  EXPECT_EQ(info.bstrDescription.ToUtf8(), "x went wrong");
  EXPECT_EQ(info.scode, E_FAIL);
}

TEST_F(DispatchTest, OptionalParametersTakeAnyCountFromTheMinimumUpToSixtyFour) {
  ComPtr<IDispatch> system(System_sw::Class().Create(nullptr));
  const DISPID setMake = IdOf(system.get(), u"SetMake");
  // Sixty-four arguments are the most that are taken. One more gives DISP_E_BADPARAMCOUNT.
  std::vector<Variant> args(64, Variant(3));
  Variant result;
  EXPECT_EQ(RawInvoke(system.get(), setMake, DISPATCH_METHOD, args, &result), S_OK);
  // Sixty-four copies of element 3 make the set {3}, whose value is 1 << 3 = 8. Repeated elements
  // add nothing.
  EXPECT_EQ(result.VInteger, 8);
  args.push_back(Variant(4));
  EXPECT_EQ(RawInvoke(system.get(), setMake, DISPATCH_METHOD, args, &result), DISP_E_BADPARAMCOUNT);
  // DispatchInvoke reports the bad argument count as an EOleException rather than as an HRESULT.
  // Random takes at most one argument.
  EXPECT_THROW(DispatchInvoke(system.get(), u"Random", DISPATCH_METHOD,
                              std::vector<Variant>{Variant(1), Variant(2)}),
               EOleException);
}

TEST_F(DispatchTest, ArgumentsToAPropertyWithoutParametersGoToTheDefaultMemberOfItsValue) {
  // Counter.Me(3) reads, and Counter.Me(7) := x writes, Item of what Me
  // answers. Me itself is read-only: the put goes to Item, not to Me.
  const DISPID me = IdOf(Object.get(), u"Me");
  Variant result;
  ASSERT_EQ(RawInvoke(Object.get(), me, DISPATCH_PROPERTYGET, {Variant(3)}, &result), S_OK);
  EXPECT_EQ(result.String().ToUtf8(), "item 3");
  ASSERT_EQ(RawInvoke(Object.get(), me, DISPATCH_PROPERTYPUT, {Variant(7), Variant(u"x")}), S_OK);
  EXPECT_EQ(Counter->FLastItem.first, 7);
  // Without an index the put would replace Me itself, which is read-only.
  EXPECT_EQ(RawInvoke(Object.get(), me, DISPATCH_PROPERTYPUT, {Variant(u"x")}),
            DISP_E_TYPEMISMATCH);
  // A value that is no object has no default member.
  EXPECT_EQ(RawInvoke(Object.get(), IdOf(Object.get(), u"Value"), DISPATCH_PROPERTYGET,
                      {Variant(1)}, &result),
            DISP_E_TYPEMISMATCH);
}

// The type information is built from the class's table.
TEST_F(DispatchTest, TypeInformationListsTheMembersAfterTheReservedItem) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(Object->GetTypeInfo(0, 0, info.put()), S_OK);
  TypeAttrHolder attr = GetTypeAttr(info);
  ASSERT_TRUE(attr);
  const TQOBDispInfo& table = TCounter_sw::Class().DispInfo();
  // GetCount includes the reserved item at position 0 (three Adds give a count of 4 below), so the
  // type information lists one function fewer than the table.
  EXPECT_EQ(attr->cFuncs, table.GetCount() - 1);
  EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
  EXPECT_EQ(attr->wTypeFlags, 0x1080);
  FuncDescHolder first = GetFuncDesc(info, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->memid, 1);
  // An index equal to cFuncs is one past the last description, so no description comes back.
  EXPECT_FALSE(GetFuncDesc(info, attr->cFuncs));
  // Descriptions are indexed from zero while ids start at one, so a member's description sits at
  // its id minus one. The read-write Value shows both invoke kinds in one description.
  FuncDescHolder value = GetFuncDesc(info, IdOf(Object.get(), u"Value") - 1);
  EXPECT_EQ(value->invkind, INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT);
  EXPECT_EQ(value->elemdescFunc.tdesc.vt, varInteger);
  WideString name;
  uint32_t count = 0;
  // GetNames takes a member id, not a description index.
  EXPECT_EQ(info->GetNames(IdOf(Object.get(), u"Add"), &name, 1, &count), S_OK);
  EXPECT_EQ(name.ToUtf8(), "Add");
}

// "a" matches "A" ignoring case, so the third item takes over that name. Being hidden, it is found
// only when hidden items count. The first item keeps id 1 and its own name, but can no longer be
// found by it.
TEST(DispInfoTable, ALaterNameHidesTheEarlierOneWhichKeepsItsId) {
  TQOBDispInfo table;
  table.Add(u"A", 0, {}, 0, DISPATCH_METHOD, nullptr);
  table.Add(u"B", 0, {}, 0, DISPATCH_METHOD, nullptr);
  table.Add(u"a", iiaHidden, {}, 0, DISPATCH_METHOD, nullptr);
  EXPECT_EQ(table.FindName(u"B", false), 2);
  EXPECT_EQ(table.FindName(u"A", false), -1);  // now the hidden third item
  EXPECT_EQ(table.FindName(u"A", true), 3);
  EXPECT_EQ(table.GetItem(1).Name.ToUtf8(), "A");
  EXPECT_EQ(table.GetCount(), 4);
  TQOBMetatypeDispInfo meta(table);
  // The class-level view over the same table finds no B, even when hidden items count.
  EXPECT_EQ(meta.FindName(u"B", true), -1);
}

// A name scope is never 0 for a table, differs between two tables, and changes on Add and on
// Clear.
TEST(DispInfoTable, EveryChangeGivesTheTableANewNameScopeOfItsOwn) {
  TQOBDispInfo first;
  TQOBDispInfo second;
  const uint64_t empty = first.NameScope();
  EXPECT_NE(empty, 0u);
  EXPECT_NE(second.NameScope(), empty);
  first.Add(u"A", 0, {}, 0, DISPATCH_METHOD, nullptr);
  const uint64_t withA = first.NameScope();
  EXPECT_NE(withA, empty);
  EXPECT_EQ(first.NameScope(), withA);  // reading changes nothing
  first.Clear();
  EXPECT_NE(first.NameScope(), withA);
  // Emptied again, the table still has a scope unlike its first empty one, so equal contents do
  // not give an equal scope.
  EXPECT_NE(first.NameScope(), empty);
  // The class-level view filters the names: it makes no promise.
  EXPECT_EQ(TQOBMetatypeDispInfo(first).NameScope(), 0u);
}

// Ids 1 to 6 follow the insertion order. Names compare by their full Unicode upper case. "ß"
// becomes "SS", so "Straße" matches "STRASSE", and the titlecase "ǅ" matches both "ǆ" and "Ǆ".
// Accents are not dropped: "OLWERT" and "ΣΙΣΥΦΟΣ" without its tonos both fail.
TEST(DispInfoTable, NamesMatchIgnoringLetterCaseByFullUnicodeUpperCasing) {
  TQOBDispInfo table;
  // 84 units long, so the comparison cannot depend on a short fixed length.
  const std::u16string longName = u"Long" + std::u16string(80, u'x');
  for (std::u16string_view name :
       {std::u16string_view(u"Abs"), std::u16string_view(u"Straße"), std::u16string_view(u"Ölwert"),
        std::u16string_view(u"Σίσυφος"), std::u16string_view(u"ǅx"), std::u16string_view(longName)})
    table.Add(name, 0, {}, 0, DISPATCH_METHOD, nullptr);
  struct Case {
    std::u16string Name;  // owned: some names are built in the table below
    int32_t Id;
  };
  const std::u16string longUpper = u"LONG" + std::u16string(80, u'X');
  const std::u16string manySharpS(40, u'ß');  // upper-cases to 80 units
  // A prefix ("Ab"), a trailing space, one extra "X" and the empty name all fail: only whole names
  // match.
  const Case cases[] = {
      {u"Abs", 1},      {u"ABS", 1},      {u"aBs", 1},
      {u"Ab", -1},      {u"Abs ", -1},    {u"STRASSE", 2},
      {u"strasse", 2},  {u"STRAßE", 2},   {u"Strase", -1},
      {u"ölWERT", 3},   {u"OLWERT", -1},  {u"ΣΊΣΥΦΟΣ", 4},
      {u"σίσυφος", 4},  {u"ΣΙΣΥΦΟΣ", -1}, {u"ǆX", 5},
      {u"ǄX", 5},       {longUpper, 6},   {longUpper + u"X", -1},
      {manySharpS, -1}, {u"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideString(c.Name).ToUtf8());
    EXPECT_EQ(table.FindName(c.Name, false), c.Id);
  }
  // A name whose upper case outgrows the stack buffer is still found.
  table.Add(manySharpS, 0, {}, 0, DISPATCH_METHOD, nullptr);
  // Forty "ß" and eighty "S" both upper-case to the same 80 units, so either finds id 7.
  EXPECT_EQ(table.FindName(std::u16string(80, u'S'), false), 7);
  EXPECT_EQ(table.FindName(std::u16string(40, u'ß'), false), 7);
}

}  // namespace
}  // namespace qob::wrappertest
