// Runs one script of a native language (Pascal-like for .pas, VB-like for
// .vb) the way the script tests expect: the script is
// compiled and opened on a virtual machine (its main block runs), message
// boxes print their text and a newline to standard output, input boxes read
// lines from standard input, and an error that ends the script prints
//   error: <message> (line L, position P)
// to standard output, with the 0-based line and 1-based position the machine
// reported for it (left out when it reported none). Regional settings are
// the invariant ones, so dates and numbers print the same everywhere.
//
// Usage: script_driver FILE.pas|FILE.vb
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "pascal/pas_language.h"
#include "rtl/exceptions.h"
#include "rtl/format_settings.h"
#include "support/script_host.h"
#include "vb/vb_language.h"
#include "wrappers/system_types.h"
#include "wrappers/type_operations.h"

namespace {

using qob::Exception;
using qob::WideString;

std::string WithoutCarriageReturns(const std::string& AText) {
  std::string text;
  for (char c : AText)
    if (c != '\r') text += c;
  return text;
}

std::string ReadFile(const char* APath) {
  std::ifstream file(APath, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + APath);
  std::ostringstream text;
  text << file.rdbuf();
  std::string bytes = text.str();
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);  // byte-order mark
  return bytes;
}

void PrintError(const std::string& AMessage, const qob::testing::TErrorReport* APlace) {
  std::cout.flush();
  std::cout << "error: " << WithoutCarriageReturns(AMessage);
  if (APlace && APlace->Line >= 0)
    std::cout << " (line " << APlace->Line << ", position " << APlace->Position << ")";
  std::cout << '\n' << std::flush;
}

bool EndsWith(const std::string& AText, const std::string& AEnd) {
  return AText.size() >= AEnd.size() &&
         AText.compare(AText.size() - AEnd.size(), AEnd.size(), AEnd) == 0;
}

qob::IQOBLanguage* LanguageOf(const std::string& APath) {
  if (EndsWith(APath, ".vb")) return new qob::TQOBVbLanguage();
  return new qob::TQOBPasLanguage();
}

int Run(const char* APath) {
  qob::FormatSettings() = qob::TFormatSettings::Invariant();
  const WideString source = WideString::FromUtf8(ReadFile(APath));

  qob::testing::TScriptHost host(LanguageOf(APath));
  qob::TQOBVirtMachine& vm = *host.VM;
  // The hooks and exception classes a script control installs, without a
  // control: handlers made with `@Proc` name a procedure of no control.
  qob::QOBRegisterWrappers();
  qob::InstallWrapperHooks(vm, nullptr);
  try {
    host.Start(source, [&vm] {
      qob::ComPtr<qob::IDispatch> system(qob::System_sw::Class().Create(nullptr));
      vm.AddExternObject(system.get(), WideString(u"System"), false);
      qob::ComPtr<qob::IDispatch> sysUtils(qob::SysUtils_sw::Class().Create(nullptr));
      vm.AddExternObject(sysUtils.get(), WideString(u"SysUtils"), true);
    });
  } catch (const Exception& e) {
    PrintError(e.Message().ToUtf8(), host.Report.Error == &e ? &host.Report : nullptr);
  } catch (const std::exception& e) {
    PrintError(e.what(), nullptr);
  }
  vm.Close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: script_driver FILE.pas|FILE.vb\n";
    return 2;
  }
  try {
    return Run(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "script_driver: " << e.what() << '\n';
    return 2;
  }
}
