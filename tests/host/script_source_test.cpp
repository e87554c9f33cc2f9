/*
 * Checks that TScriptSourceStrings splits text into lines at CR LF, at a lone CR and at a lone LF,
 * joins them back with CR LF after every line, and range-checks each indexed line operation with
 * EListError. It also checks that AddSourceInfo appends a "Source: … [line: …, pos: …]" suffix
 * only when HasSourceInfo finds none in the message.
 */
#include "host/script_source.h"

#include <gtest/gtest.h>

#include "host/source_info.h"
#include "rtl/exceptions.h"

namespace qob {
namespace {

// A final line break adds no empty line ("a\r\n" gives one line), but each further break does.
// "\n\r" counts as two breaks, so "a\n\rb" gets an empty middle line, while "\r\n" is one break.
// Empty text gives zero lines and empty joined text.
TEST(ScriptSourceTest, SplitsAtEveryLineBreakAndJoinsWithCrLf) {
  const struct {
    std::u16string_view text;
    std::vector<std::u16string_view> lines;
    std::u16string_view joined;
  } cases[] = {
      {u"", {}, u""},
      {u"a", {u"a"}, u"a\r\n"},
      {u"a\r\nb\rc\nd", {u"a", u"b", u"c", u"d"}, u"a\r\nb\r\nc\r\nd\r\n"},
      {u"a\r\n", {u"a"}, u"a\r\n"},
      {u"a\n\n", {u"a", u""}, u"a\r\n\r\n"},
      {u"\r\n\r\n", {u"", u""}, u"\r\n\r\n"},
      {u"a\n\rb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
  };
  // One instance serves every case, so SetText must drop the earlier lines; a leftover line would
  // fail the Count check of the next case.
  TScriptSourceStrings source(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(WideString(c.text).ToUtf8());
    source.SetText(c.text);
    // ASSERT rather than EXPECT, so that the index loop below never reads past a list that came
    // out too short.
    ASSERT_EQ(source.Count(), static_cast<int>(c.lines.size()));
    for (int i = 0; i < source.Count(); ++i) EXPECT_EQ(source[i].view(), c.lines[i]);
    EXPECT_EQ(source.Text().view(), c.joined);
  }
}

// Insert takes an index equal to Count and appends there: Insert(2) on two lines works. Strings,
// Put and Delete accept only 0 to Count-1. With three lines, index 3 fails for Strings and Delete,
// and index 4 fails for Insert.
TEST(ScriptSourceTest, LineOperationsCheckTheirIndex) {
  TScriptSourceStrings source(nullptr);
  source.Add(u"b");
  source.Insert(0, u"a");
  source.Insert(2, u"d");
  source.Put(2, u"c");
  EXPECT_EQ(source.Text().view(), u"a\r\nb\r\nc\r\n");
  EXPECT_THROW(source.Strings(3), EListError);
  EXPECT_THROW(source.Put(-1, u"x"), EListError);
  EXPECT_THROW(source.Insert(4, u"x"), EListError);
  EXPECT_THROW(source.Delete(3), EListError);
  source.Delete(0);
  EXPECT_EQ(source.Text().view(), u"b\r\nc\r\n");
}

TEST(SourceInfoTest, SuffixIsAppendedOnce) {
  int marker = 0;
  const void* source = &marker;
  // Without a file name the label starts with "$", as the starts_with check requires; the rest of
  // the label is not asserted.
  const WideString once = AddSourceInfo(u"Undeclared identifier: 'x'", SourceLabel(source), 3, 7);
  const std::u16string_view text = once.view();
  EXPECT_TRUE(text.starts_with(u"Undeclared identifier: 'x'\r\nSource: $"));
  EXPECT_TRUE(text.ends_with(u" [line: 3, pos: 7]"));
  // A message that already carries a suffix comes back unchanged, even with other line and pos
  // values, so callers can apply AddSourceInfo at several levels without stacking suffixes.
  EXPECT_EQ(AddSourceInfo(once, SourceLabel(source), 9, 9), once);
  EXPECT_EQ(AddSourceInfo(u"m", SourceLabel(source, u"hello.pas"), 1, 2).view(),
            u"m\r\nSource: hello.pas [line: 1, pos: 2]");

  // The check is not a plain search for "[line:": the row "x [line: 2] then [pos 3]" contains it
  // and still reports false. A bare trailing "[line:" reports true.
  const struct {
    std::u16string_view message;
    bool hasInfo;
  } cases[] = {
      {u"plain", false},
      {u"index [1] out of range", false},
      {u"x [line: 2, pos: 1]", true},
      {u"x [line: 2] then [pos 3]", false},
      {u"x [line:", true},
      {u"x [lin", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HasSourceInfo(c.message), c.hasInfo) << WideString(c.message).ToUtf8();
}

}  // namespace
}  // namespace qob
