// Debug documents: lines split at CR LF, lone CR and lone LF both ways
// (line to position and back), ranges past the end fail, and a code
// context's place is found through its document context.
#include "activescript/debug_document.h"

#include <gtest/gtest.h>

namespace qob {
namespace {

ComPtr<TDebugDocument> Document(std::u16string_view AText) {
  return ComPtr<TDebugDocument>(new TDebugDocument(u"Doc", WideString(AText), nullptr));
}

TEST(DebugDocument, LinesAndPositionsAgreeForEveryKindOfLineBreak) {
  // Lines: "a" 0, "bc" 3, "" 6, "d" 7; the final break opens no line.
  ComPtr<TDebugDocument> doc = Document(u"a\r\nbc\r\rd\n");
  uint32_t lines = 0, chars = 0;
  doc->GetSize(&lines, &chars);
  EXPECT_EQ(lines, 4u);
  EXPECT_EQ(chars, 9u);
  struct TCase {
    uint32_t Line, Start;
  } cases[] = {{0, 0}, {1, 3}, {2, 6}, {3, 7}};
  for (const TCase& c : cases) {
    uint32_t position = 99, line = 99, offset = 99;
    ASSERT_EQ(doc->GetPositionOfLine(c.Line, &position), S_OK) << "line " << c.Line;
    EXPECT_EQ(position, c.Start) << "line " << c.Line;
    ASSERT_EQ(doc->GetLineOfPosition(c.Start, &line, &offset), S_OK) << "line " << c.Line;
    EXPECT_EQ(line, c.Line);
    EXPECT_EQ(offset, 0u);
  }
  uint32_t line = 0, offset = 0;
  doc->GetLineOfPosition(4, &line, &offset);
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(offset, 1u);
}

TEST(DebugDocument, LinesAndPositionsPastTheEndFail) {
  ComPtr<TDebugDocument> doc = Document(u"x = 1\n");
  uint32_t value = 0, offset = 0;
  EXPECT_EQ(doc->GetPositionOfLine(1, &value), E_INVALIDARG);
  EXPECT_EQ(doc->GetLineOfPosition(7, &value, &offset), E_INVALIDARG);
  ComPtr<TDebugDocument> empty = Document(u"");
  EXPECT_EQ(empty->GetPositionOfLine(0, &value), E_INVALIDARG);
  EXPECT_FALSE(TDebugCodeContext::LineContext(ComPtr<IDebugDocumentText>(doc), 1));
}

TEST(DebugDocument, ACodeContextNamesItsDocumentAndLine) {
  ComPtr<TDebugDocument> doc = Document(u"one\ntwo\nthree");
  ComPtr<IDebugDocumentContext> place =
      TDebugCodeContext::LineContext(ComPtr<IDebugDocumentText>(doc), 2);
  ASSERT_TRUE(place);
  ComPtr<IDebugCodeContext> context(new TDebugCodeContext(nullptr, nullptr, place, 2));
  TDebugPlace where;
  ASSERT_TRUE(PlaceOfCodeContext(context.get(), where));
  EXPECT_EQ(where.Line, 2);
  EXPECT_EQ(TDebugDocument::Of(where.Document.get()), doc.get());
  uint32_t position = 0, length = 0;
  doc->GetPositionOfContext(place.get(), &position, &length);
  EXPECT_EQ(position, 8u);
  EXPECT_EQ(length, 5u);
  // Without an engine there is nothing to set a breakpoint in.
  EXPECT_EQ(context->SetBreakPoint(BREAKPOINT_ENABLED), E_NOTIMPL);
}

}  // namespace
}  // namespace qob
