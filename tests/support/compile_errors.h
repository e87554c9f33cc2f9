// Tables of sources that must not compile. Each case names the message of
// its error and the line and column where the error is placed; a failing
// case shows the source, both messages and both places. The test passes the
// function that compiles a source, so any language's scanner, parser or
// compiler can be checked the same way.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <source_location>
#include <span>
#include <string>

#include "compiler/compile_error.h"
#include "ole/widestring.h"
#include "support/source_text.h"

namespace qob::testing {

struct TCompileErrorCase {
  std::u16string source;
  std::u16string message;
  int line;    // 0-based
  int column;  // 1-based
};

// Compiles a source; a compile error is raised as an exception.
using TCompileFunction = std::function<void(const WideString& ASource)>;

// Success when ACompile raises E (a compile error class) for the case's
// source with the case's message at the case's place.
template <class E = EQOBCompileBase>
::testing::AssertionResult FailsToCompile(const TCompileErrorCase& ACase,
                                          const TCompileFunction& ACompile) {
  const std::string expected = "\"" + U8(ACase.message) + "\" at line " +
                               std::to_string(ACase.line) + ", column " +
                               std::to_string(ACase.column);
  try {
    ACompile(WideString(ACase.source));
  } catch (const E& e) {
    const auto [line, column] = LineAndColumn(ACase.source, e.SourcePos());
    const std::string message = U8(e.Message());
    if (message == U8(ACase.message) && line == ACase.line && column == ACase.column)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "compiling " << Quoted(ACase.source) << "\n  gave     \"" << message << "\" at line "
           << line << ", column " << column << " (position " << e.SourcePos() << ")\n  expected "
           << expected;
  } catch (const Exception& e) {
    return ::testing::AssertionFailure()
           << "compiling " << Quoted(ACase.source) << "\n  raised   " << U8(e.ClassName()) << ": \""
           << U8(e.Message()) << "\"\n  expected " << expected;
  }
  return ::testing::AssertionFailure()
         << "compiling " << Quoted(ACase.source) << "\n  raised no error\n  expected " << expected;
}

// Every case of a table; failures name the line that checks the table.
template <class E = EQOBCompileBase>
void ExpectCompileErrors(std::span<const TCompileErrorCase> ACases,
                         const TCompileFunction& ACompile,
                         std::source_location AWhere = std::source_location::current()) {
  const ::testing::ScopedTrace trace(AWhere.file_name(), static_cast<int>(AWhere.line()),
                                     "compile error table");
  for (const TCompileErrorCase& c : ACases) EXPECT_TRUE(FailsToCompile<E>(c, ACompile));
}

}  // namespace qob::testing
