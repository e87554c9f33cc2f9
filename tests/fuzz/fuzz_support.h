// What every harness shares: the language under test, a user interface that shows nothing
// and answers nothing, and fuzz input as script text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/script_language.h"
#include "ole/widestring.h"
#include "rtl/dialogs.h"

namespace qob::fuzz {

// Set per harness by the build: slPascal, slNativeVb or slJScript.
inline constexpr TQOBScriptLanguage kLanguage = QOB_FUZZ_LANGUAGE;

// Scripts longer than this teach the fuzzer nothing that shorter ones do not.
inline constexpr size_t kMaxScriptBytes = 16 * 1024;

class SilentUserInterface final : public IUserInterface {
 public:
  void ShowMessage(const WideString&) override {}
  int MsgBox(const WideString&, int, const WideString&) override { return 1; }
  bool InputQuery(const WideString&, const WideString&, WideString&) override { return false; }
  void Beep() override {}
};

// Installs the silent interface once, for the life of the process.
inline void QuietDialogs() {
  static SilentUserInterface ui;
  static const bool installed = (SetUserInterface(&ui), true);
  (void)installed;
}

inline WideString ScriptText(const uint8_t* AData, size_t ASize) {
  return WideString::FromUtf8(std::string_view(reinterpret_cast<const char*>(AData), ASize));
}

}  // namespace qob::fuzz
