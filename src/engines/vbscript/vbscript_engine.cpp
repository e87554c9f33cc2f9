#include "engines/vbscript/vbscript_engine.h"

#include "activescript/script_error.h"
#include "vb/vb_language.h"
#include "vm/virt_machine.h"

namespace qob::vbscript {

namespace {

// The thread's entry into the engine, for a debugged engine.
class TVBEntry {
 public:
  explicit TVBEntry(const std::shared_ptr<TVBScriptDebug>& ADebug)
      : FDebug(ADebug), FScope(ADebug ? ADebug->Application() : nullptr, ADebug.get()) {}

 private:
  std::shared_ptr<TVBScriptDebug> FDebug;
  TDebugEntryScope FScope;
};

constexpr std::u16string_view kEngineSource = u"VBScript";

// Where the machine last described an error on this thread: the machine
// names the place of an error as it leaves an activation, and the code
// object passes on the message alone.
struct TErrorPlace {
  const TQOBVirtMachine* VM = nullptr;
  WideString Message;
  int32_t Line = 0;     // 0-based
  int32_t LinePos = 0;  // 1-based
};
thread_local TErrorPlace tLastPlace;

// Whether the machine's global ADispId is a Sub. A script engine answers a
// method call of a Sub with an Empty result, where the machine's code object
// refuses to give a result that a procedure does not produce.
bool IsSubWithoutResult(const TQOBVirtMachine& AVM, DISPID ADispId) {
  for (const TQOBProcObject* proc : AVM.Procedures())
    if (proc->FDispId == ADispId) return proc->FResMask == 0;
  return false;
}

// The script dispatch: the machine's code object while the engine is open;
// after Close every call answers E_UNEXPECTED.
class TVBScriptDispatch final : public DispatchObject {
 public:
  explicit TVBScriptDispatch(std::shared_ptr<TVBEngineState> AState) : FState(std::move(AState)) {}

  HRESULT GetIDsOfNames(REFIID iid, const char16_t** names, uint32_t count, LCID lcid,
                        DISPID* ids) override {
    std::shared_ptr<TQOBVirtMachine> vm = FState->Machine();
    if (!vm) return E_UNEXPECTED;
    return EngineCall(
        [&] { return vm->CodeObject()->GetIDsOfNames(iid, names, count, lcid, ids); });
  }

  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* excepInfo, uint32_t* argErr) override {
    std::shared_ptr<TQOBVirtMachine> vm = FState->Machine();
    if (!vm) return E_UNEXPECTED;
    TVBEntry entry(FState->Debugging());
    return EngineCall([&] {
      EXCEPINFO own;
      EXCEPINFO* info = excepInfo ? excepInfo : &own;
      tLastPlace = TErrorPlace();
      Variant* wanted = result;
      if (result && (flags & DISPATCH_METHOD) && IsSubWithoutResult(*vm, id)) {
        result->Clear();
        wanted = nullptr;
      }
      const HRESULT hr =
          vm->CodeObject()->Invoke(id, iid, lcid, flags, params, wanted, info, argErr);
      if (hr == DISP_E_EXCEPTION) {
        info->scode = ExcepInfoCode(*info);
        TVBScriptEngine* engine = nullptr;
        {
          std::lock_guard lock(FState->Lock);
          engine = FState->Engine;
        }
        const bool placed = tLastPlace.VM == vm.get();
        if (engine) {
          EXCEPINFO reported =
              ScriptExcepInfo(info->bstrDescription, WideString(kEngineSource), info->scode);
          engine->ReportError(reported, 0, placed ? static_cast<uint32_t>(tLastPlace.Line) : 0,
                              placed ? tLastPlace.LinePos - 1 : 0);
        }
      }
      return hr;
    });
  }

 private:
  std::shared_ptr<TVBEngineState> FState;
};

}  // namespace

TVBScriptEngine::TVBScriptEngine() : FState(std::make_shared<TVBEngineState>()) {
  FState->Engine = this;
}

TVBScriptEngine::~TVBScriptEngine() {
  try {
    DoClose();
  } catch (...) {
  }
}

HRESULT TVBScriptEngine::ReportException(const std::exception_ptr& AError,
                                         uint64_t ASourceContext) {
  WideString message = u"Unknown exception";
  HRESULT code = E_FAIL;
  uint32_t line = 0;
  int32_t charPos = 0;
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& e) {
    message = e.Message();
    if (const auto* ole = dynamic_cast<const EOleSysError*>(&e)) code = ole->ErrorCode();
    if (const TExceptionSourceInfo* place = e.SourceInfo()) {
      line = static_cast<uint32_t>(std::max(place->Line, 0));
      charPos = std::max(place->LinePos - 1, 0);
    }
  } catch (const std::bad_alloc&) {
    message = u"Out of memory";
    code = E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    message = WideString::FromUtf8(e.what());
  }
  return ReportError(ScriptExcepInfo(message, WideString(kEngineSource), code), ASourceContext,
                     line, charPos);
}

void TVBScriptEngine::AddToMachine(TQOBVirtMachine& AVM, const TNamedItemEntry& AItem) {
  ComPtr<IDispatch> object = ItemObject(AItem.Name);
  if (object) AVM.AddExternObject(object.get(), AItem.Name, AItem.Flags & SCRIPTITEM_GLOBALMEMBERS);
}

HRESULT TVBScriptEngine::DoParse(const WideString& ACode, uint64_t ASourceContext,
                                 uint32_t AStartingLine, uint32_t AFlags, Variant* AResult) {
  std::shared_ptr<TQOBVirtMachine> vm = FState->Machine();
  TVBEntry entry(FState->Debugging());
  try {
    if (AFlags & SCRIPTTEXT_ISEXPRESSION) {
      if (!vm) return E_UNEXPECTED;
      Variant value = vm->Eval(ACode);
      if (AResult) *AResult = std::move(value);
      return S_OK;
    }
    if (vm) {
      // The machine compiles one module; later statements run in it at once.
      const SCRIPTSTATE state = State();
      if (state != SCRIPTSTATE_STARTED && state != SCRIPTSTATE_CONNECTED) return E_NOTIMPL;
      vm->ExecStmt(ACode);
      return S_OK;
    }
    ComPtr<IQOBLanguage> language(new TQOBVbLanguage());
    vm = std::make_shared<TQOBVirtMachine>(language.get());
    vm->SetLimits(Limits());
    vm->OnTimeLimit = OnTimeLimit();
    const TQOBVirtMachine* machine = vm.get();
    // Records the place where an error arises without touching its message.
    vm->OnFormatException = [machine](TObject*, int32_t ALine, int32_t ALinePos, Exception& E) {
      if (E.SourceInfo()) return;
      E.SetSourceInfo(TExceptionSourceInfo{machine, false, ALine, ALinePos, E.Message(), {}});
      tLastPlace = TErrorPlace{machine, E.Message(), ALine, ALinePos};
    };
    FModuleContext = ASourceContext;
    FModuleStartLine = AStartingLine;
    vm->Initialize(ACode);
    for (const TNamedItemEntry& item : NamedItems()) AddToMachine(*vm, item);
    std::shared_ptr<TVBScriptDebug> debug;
    if (ComPtr<TDebugApplication> app = DebugApplication()) {
      debug = std::make_shared<TVBScriptDebug>(std::move(app));
      debug->SetMachine(vm);
    }
    std::lock_guard lock(FState->Lock);
    FState->VM = vm;
    FState->Debug = std::move(debug);
    return S_OK;
  } catch (...) {
    return ReportException(std::current_exception(), ASourceContext);
  }
}

HRESULT TVBScriptEngine::DoStart() {
  std::shared_ptr<TQOBVirtMachine> vm = FState->Machine();
  if (!vm) return E_UNEXPECTED;
  std::shared_ptr<TVBScriptDebug> debug = FState->Debugging();
  TVBEntry entry(debug);
  try {
    vm->Open(debug ? &debug->VMDebugger() : nullptr);
    return S_OK;
  } catch (...) {
    return ReportException(std::current_exception(), FModuleContext);
  }
}

void TVBScriptEngine::DoAddNamedItem(const TNamedItemEntry& AItem) {
  if (std::shared_ptr<TQOBVirtMachine> vm = FState->Machine()) AddToMachine(*vm, AItem);
}

ComPtr<IDispatch> TVBScriptEngine::DoScriptDispatch() {
  if (!FState->Machine()) return nullptr;
  if (!FScriptDispatch) FScriptDispatch = ComPtr<IDispatch>(new TVBScriptDispatch(FState));
  return FScriptDispatch;
}

void TVBScriptEngine::DoInterrupt() {
  // Closing the machine stops every thread in it; the module is gone afterwards.
  if (std::shared_ptr<TVBScriptDebug> debug = FState->Debugging()) debug->Detach();
  if (std::shared_ptr<TQOBVirtMachine> vm = FState->Machine()) vm->Close();
}

IQOBEngineDebug* TVBScriptEngine::DoEngineDebug() {
  return FState->Debugging().get();
}

void TVBScriptEngine::DoClose() {
  std::shared_ptr<TQOBVirtMachine> vm;
  std::shared_ptr<TVBScriptDebug> debug;
  {
    std::lock_guard lock(FState->Lock);
    vm = std::move(FState->VM);
    debug = std::move(FState->Debug);
    FState->Engine = nullptr;
  }
  FScriptDispatch.reset();
  // A thread stopped in a break lets go (with abort) before the machine waits for it.
  if (debug) debug->Detach();
  if (vm) vm->Close();
}

}  // namespace qob::vbscript
