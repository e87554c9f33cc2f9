// Scripts set up the way a host sets them up: a virtual machine of a
// language with a script compiled and opened in it, recording where the
// machine placed the errors it reported; and script controls holding a
// source.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "compiler/language.h"
#include "host/script_control.h"
#include "ole/variant_convert.h"
#include "rtl/exceptions.h"
#include "vm/virt_machine.h"

namespace qob::testing {

// Where a machine placed an error it reported to the host. Every activation
// an error leaves reports it again; the first (innermost) report is kept.
struct TErrorReport {
  std::exception_ptr Held;  // keeps the error's address from going to a later error
  const Exception* Error = nullptr;
  TObject* Sender = nullptr;  // may be gone by the time a test reads it
  std::string SenderClass;
  int32_t Line = -1;      // 0-based
  int32_t Position = -1;  // 1-based
  std::string Message;
};

// Keeps AReport up to date with the errors AVM reports. Threads aborted
// together report at once: the last one wins.
inline void RecordErrorReports(TQOBVirtMachine& AVM, TErrorReport& AReport) {
  AVM.OnFormatException = [&AReport](TObject* ASender, int32_t ALine, int32_t ALinePos,
                                     Exception& E) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (AReport.Error == &E) return;
    AReport = {
        QOBExceptionBeingPlaced(), &E, ASender, Utf16ToUtf8(ASender->ClassName()), ALine, ALinePos,
        E.Message().ToUtf8()};
  };
}

// The message of the exception AError, or "?" for one that is not a
// script-level exception.
inline WideString MessageOf(const std::exception_ptr& AError) {
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& e) {
    return e.Message();
  } catch (...) {
    return WideString(u"?");
  }
}

// Raised values become exceptions carrying their text, and a handler's type
// (`on E: 'text' do`) matches an exception by that text.
inline void RaiseValuesAsTexts(TQOBVirtMachine& AVM) {
  AVM.OnVarToException = [](TQOBVirtMachine*, const Variant& V, std::exception_ptr& AResult) {
    AResult = std::make_exception_ptr(Exception(VarToStr(V)));
  };
  AVM.OnExceptionToVar = [](TQOBVirtMachine*, const std::exception_ptr& E, Variant& AResult) {
    AResult = Variant(MessageOf(E));
  };
  AVM.OnExceptionIsTest = [](TQOBVirtMachine*, const std::exception_ptr& E, const Variant& AType,
                             bool& AResult) { AResult = MessageOf(E) == VarToStr(AType); };
}

// A machine of one language and the place of its last error. The machine
// closes when it goes; a test may also destroy it early (VM.reset()).
class TScriptHost {
 public:
  explicit TScriptHost(IQOBLanguage* ALanguage) : VM(std::make_unique<TQOBVirtMachine>(ALanguage)) {
    RecordErrorReports(*VM, Report);
  }
  TScriptHost(const TScriptHost&) = delete;
  TScriptHost& operator=(const TScriptHost&) = delete;

  // Compiles ASource and runs its global statements; ABeforeOpen publishes
  // what the script needs between the two.
  void Start(const WideString& ASource, const std::function<void()>& ABeforeOpen = {}) {
    VM->Initialize(ASource);
    if (ABeforeOpen) ABeforeOpen();
    VM->Open();
  }

  TErrorReport Report;  // first: the machine reports into it until it is gone
  std::unique_ptr<TQOBVirtMachine> VM;
};

// A script control for ALanguage holding ASource, not yet prepared.
inline std::unique_ptr<TQOBScriptControl> ScriptControl(TQOBScriptLanguage ALanguage,
                                                        std::u16string_view ASource) {
  auto control = std::make_unique<TQOBScriptControl>(nullptr);
  control->SetLanguage(ALanguage);
  control->Source().SetText(ASource);
  return control;
}

}  // namespace qob::testing
