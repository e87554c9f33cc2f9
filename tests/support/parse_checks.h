// Checks of a front end's parser that read the same in every language: the
// tree it makes of an expression or a statement in a test's text form, the
// message of the compile error a script raises, and damaged scripts ending
// in a compile error placed inside the text, never in a crash, a hang or
// another kind of exception. TParser is built from parser callbacks and has
// Parse, ParseExpr and ParseStmt; TError is the front end's compile error
// class; TDump has a static Of(node) that gives a tree's text form.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ole/widestring.h"
#include "support/recording_callbacks.h"
#include "support/source_text.h"

namespace qob::testing {

template <class TParser, class TDump>
std::string DumpParsedExpr(std::u16string_view ASource) {
  TRecordingCallbacks cbs;
  TParser parser(&cbs);
  return TDump::Of(*parser.ParseExpr(WideString(ASource)));
}

template <class TParser, class TDump>
std::string DumpParsedStmt(std::u16string_view ASource) {
  TRecordingCallbacks cbs;
  TParser parser(&cbs);
  return TDump::Of(*parser.ParseStmt(WideString(ASource)));
}

// The message of the compile error that parsing ASource raises; empty when
// it parses.
template <class TParser, class TError>
std::string ParseErrorMessage(std::u16string_view ASource) {
  TRecordingCallbacks cbs;
  TParser parser(&cbs);
  try {
    parser.Parse(WideString(ASource));
  } catch (const TError& e) {
    return U8(e.Message());
  }
  return {};
}

// Parses ASource; a compile error must be placed inside the text or just
// past its end.
template <class TParser, class TError>
void ExpectParsesOrFailsInside(const std::u16string& ASource) {
  TRecordingCallbacks cbs;
  TParser parser(&cbs);
  try {
    parser.Parse(WideString(ASource));
  } catch (const TError& e) {
    EXPECT_GE(e.SourcePos(), 1) << Quoted(ASource);
    EXPECT_LE(e.SourcePos(), static_cast<int32_t>(ASource.size()) + 1) << Quoted(ASource);
  }
}

// AScript parses; every prefix of it, and AScript with each of AStrays put
// in at every AStep-th place, parses or fails inside the text.
template <class TParser, class TError>
void ExpectDamagedScriptsFailCleanly(const std::u16string& AScript, std::u16string_view AStrays,
                                     size_t AStep) {
  {
    TRecordingCallbacks cbs;
    TParser parser(&cbs);
    ASSERT_NO_THROW(parser.Parse(WideString(AScript)));
  }
  for (size_t length = 0; length < AScript.size(); ++length)
    ExpectParsesOrFailsInside<TParser, TError>(AScript.substr(0, length));
  for (size_t at = 0; at < AScript.size(); at += AStep)
    for (const char16_t stray : AStrays)
      ExpectParsesOrFailsInside<TParser, TError>(AScript.substr(0, at) + stray +
                                                 AScript.substr(at));
}

}  // namespace qob::testing
