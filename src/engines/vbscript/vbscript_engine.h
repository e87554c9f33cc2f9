// TVBScriptEngine: the "VBScript" engine, the library's VB-like language
// compiled with its own front end and run on the virtual machine, behind the
// engine interfaces. Named items become the machine's host objects and the
// script dispatch is the machine's code object.
#pragma once

#include <memory>
#include <mutex>

#include "activescript/script_engine_base.h"
#include "engines/vbscript/vbscript_debug.h"

namespace qob {
class TQOBVirtMachine;
}

namespace qob::vbscript {

// What the engine and its script dispatch share: the machine, until Close.
struct TVBEngineState {
  std::mutex Lock;  // the pointer, not the machine's work
  std::shared_ptr<TQOBVirtMachine> VM;
  // The script dispatch reports errors through the engine while it lives.
  class TVBScriptEngine* Engine = nullptr;
  // The debugging side while a debug application debugs the engine.
  std::shared_ptr<TVBScriptDebug> Debug;

  std::shared_ptr<TQOBVirtMachine> Machine() {
    std::lock_guard lock(Lock);
    return VM;
  }
  std::shared_ptr<TVBScriptDebug> Debugging() {
    std::lock_guard lock(Lock);
    return Debug;
  }
};

class TVBScriptEngine final : public TScriptEngineBase {
 public:
  TVBScriptEngine();
  ~TVBScriptEngine() override;

  // Tells the site of an error that left the machine, with its place.
  HRESULT ReportException(const std::exception_ptr& AError, uint64_t ASourceContext);

 protected:
  HRESULT DoParse(const WideString& ACode, uint64_t ASourceContext, uint32_t AStartingLine,
                  uint32_t AFlags, Variant* AResult) override;
  HRESULT DoStart() override;
  void DoAddNamedItem(const TNamedItemEntry& AItem) override;
  ComPtr<IDispatch> DoScriptDispatch() override;
  void DoInterrupt() override;
  void DoClose() override;
  IQOBEngineDebug* DoEngineDebug() override;

 private:
  void AddToMachine(TQOBVirtMachine& AVM, const TNamedItemEntry& AItem);

  std::shared_ptr<TVBEngineState> FState;
  uint64_t FModuleContext = 0;
  uint32_t FModuleStartLine = 0;
  ComPtr<IDispatch> FScriptDispatch;
};

}  // namespace qob::vbscript
