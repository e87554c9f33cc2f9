// Harness: a front end's scanner, parser and code generation on arbitrary text. Any
// outcome but a compiled module or the library's compile error is a finding.
#include "compiler/language.h"
#include "fuzz_support.h"
#include "pascal/pas_language.h"
#include "rtl/exceptions.h"
#include "vb/vb_language.h"
#include "vm/virt_machine.h"

namespace {

qob::ComPtr<qob::IQOBLanguage> NewLanguage() {
  if constexpr (qob::fuzz::kLanguage == qob::slPascal)
    return qob::ComPtr<qob::IQOBLanguage>(new qob::TQOBPasLanguage());
  else
    return qob::ComPtr<qob::IQOBLanguage>(new qob::TQOBVbLanguage());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  if (ASize > qob::fuzz::kMaxScriptBytes) return 0;
  qob::ComPtr<qob::IQOBLanguage> language = NewLanguage();
  qob::TQOBVirtMachine vm(language.get());
  try {
    vm.Initialize(qob::fuzz::ScriptText(AData, ASize));
  } catch (const qob::Exception&) {
    // A compile error: the answer to bad text.
  }
  return 0;
}
