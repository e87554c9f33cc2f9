/*
 * Runs a control's script on an engine created from its language's engine name. Prepare creates
 * the engine, gives it the site, parses the whole text under source context 0, adds the named
 * items, fetches the script dispatch and wraps it in the code object; Open then starts the engine.
 * Calls by name go through the script dispatch, and dynamic code goes through ParseScriptText
 * under kAXDynamicCodeContext. Each engine call runs inside a TScope of the shared error holder
 * and is checked afterwards, so an error the engine sent to the site becomes the exception thrown
 * here. Close drops the runner's engine interfaces and closes the engine; a failing Prepare closes
 * too.
 */
#include "host/activex_runner.h"

#include <vector>

#include "activescript/debug_document.h"
#include "activescript/process_debug_manager.h"
#include "activescript/script_engine_registry.h"
#include "activescript/script_limits.h"
#include "host/host_errors.h"
#include "host/runner_debug.h"
#include "host/script_control.h"
#include "rtl/format.h"

namespace qob {

namespace {

constexpr std::u16string_view STooManyParameters = u"Too many parameters.";

}  // namespace

// The error holder is built before the site because the site keeps its pointer, and the members
// are declared in that order; both take the control as the place and label of errors.
TActiveXRunner::TActiveXRunner(TQOBScriptControl* ASControl, bool AAddSrcInfo)
    : FSControl(ASControl),
      FAddSrcInfo(AAddSrcInfo),
      FErrorHolder(new TAXScriptErrorHolder(AAddSrcInfo, ASControl, ASControl->SourceLabel())),
      FSite(new TAXSite(ASControl, FErrorHolder.get())) {}

std::unique_ptr<TRunnerBase> TActiveXRunner::Create(TQOBScriptControl* ASControl,
                                                    bool AAddSrcInfo) {
  return std::make_unique<TActiveXRunner>(ASControl, AAddSrcInfo);
}

TActiveXRunner::~TActiveXRunner() {
  // The control closes its runner first; this only covers a runner dropped unprepared.
  try {
    // Exceptions are swallowed because a destructor must not throw.
    Close();
  } catch (...) {
  }
}

IActiveScript& TActiveXRunner::Engine() const {
  // Calls that go through here throw before Prepare has set the engine or after Close has dropped
  // it, instead of touching a null engine.
  if (!FScript) throw EQOBScriptControl(WideString(SInvalidScriptControlState));
  return *FScript;
}

void TActiveXRunner::RaiseEngineFailure(TAXScriptErrorHolder& AHolder, HRESULT AResult,
                                        const EXCEPINFO& AInfo) {
  // A held engine error is raised first, with its message and place; only without one does the
  // call's own result decide what is raised.
  AHolder.CheckScriptError();
  // DISP_E_EXCEPTION means the exception information was filled, so its description, code and
  // source are raised.
  if (AResult == DISP_E_EXCEPTION)
    throw EOleException(AInfo.bstrDescription, ExcepInfoCode(AInfo), AInfo.bstrSource);
  throw EOleException(WideString(), AResult);
}

void TActiveXRunner::CheckEngineCall(TAXScriptErrorHolder& AHolder, HRESULT AResult,
                                     const EXCEPINFO& AInfo) {
  // An error the engine reported wins even over a call that claims success.
  if (Failed(AResult) || AHolder.HasError()) RaiseEngineFailure(AHolder, AResult, AInfo);
}

void TActiveXRunner::CheckEngineCall(HRESULT AResult, const EXCEPINFO& AInfo) {
  // Uses the runner's own holder; DispatchCall uses the static form with a reference it holds
  // itself.
  CheckEngineCall(*FErrorHolder, AResult, AInfo);
}

void TActiveXRunner::Prepare(TRunnerDebugBase* ARunnerDebug) {
  try {
    // The text is read once, so the same text is parsed and, when debugging, shown as the
    // document.
    const WideString text = FSControl->Source().Text();
    FRunnerDebug = ARunnerDebug;
    const std::u16string_view engineName = EngineNameOf(FSControl->Language());
    const WideString cannotCreate = Format(SCannotCreateScriptEngine, {engineName});
    ComPtr<IUnknown> engine;
    if (HRESULT hr = CreateScriptEngine(engineName, engine); Failed(hr))
      throw EOleSysError(cannotCreate, hr);
    // Both IActiveScript and IActiveScriptParse are required; a missing one fails with the
    // cannot-create message and the HRESULT.
    HRESULT hr = engine->QueryInterface(IID_IActiveScript, reinterpret_cast<void**>(FScript.put()));
    if (Failed(hr)) throw EOleSysError(cannotCreate, hr);
    hr = engine->QueryInterface(IID_IActiveScriptParse,
                                reinterpret_cast<void**>(FScriptParse.put()));
    if (Failed(hr)) throw EOleSysError(cannotCreate, hr);
    // Engines of the library take the control's limits; others run unbounded.
    if (ComPtr<IQOBScriptLimits> limits = engine.As<IQOBScriptLimits>(IID_IQOBScriptLimits))
      limits->SetLimits(FSControl->Limits(), [control = FSControl] {
        // The callback keeps only the control pointer and raises the control's OnTimeLimit event
        // with the control as sender.
        CallNotifyEvent(control->OnTimeLimit(), control);
      });
    TDebugApplication* application = ARunnerDebug ? ARunnerDebug->DebugApplication() : nullptr;
    // Set before the site is handed to the engine, so GetApplication answers from the start.
    FSite->SetDebugApplication(application);
    // Errors the engine reports during the setup below are held in this scope and raised by
    // CheckEngineCall.
    TAXScriptErrorHolder::TScope scope(*FErrorHolder);
    CheckEngineCall(FScriptParse->InitNew());
    CheckEngineCall(FScript->SetScriptSite(static_cast<IActiveScriptSite*>(FSite.get())));
    // The main script is parsed under context 0; AdjustBreakpoint asks for code contexts under the
    // same value, and dynamic code uses kAXDynamicCodeContext instead.
    FSourceContext = 0;
    EXCEPINFO info;
    CheckEngineCall(FScriptParse->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr,
                                                  FSourceContext, 0, 0, nullptr, &info),
                    info);
    if (application) {
      // The engine debugs in the application with this control as its document.
      FScriptDebug = engine.As<IActiveScriptDebug>(IID_IActiveScriptDebug);
      if (FScriptDebug) FEngineDebug = FScriptDebug->EngineDebug();
      if (FEngineDebug) {
        FDocument =
            ComPtr<IDebugDocumentText>(new TDebugDocument(FSControl->DebugName(), text, FSControl));
        application->AddEngine(FEngineDebug, FDocument);
      }
      // Breakpoint conditions name the converter.
      CheckEngineCall(FScript->AddNamedItem(WideString(kAXConditionConverterName).c_str(),
                                            SCRIPTITEM_ISVISIBLE));
    }
    // Named items go in before the script dispatch is fetched; the named values holder is added
    // with global members, so its values are usable without its name.
    AddNamedObjectsToEngine(*FSControl);
    CheckEngineCall(FScript->AddNamedItem(WideString(kNamedValuesHolderName).c_str(),
                                          SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS));
    CheckEngineCall(FScript->GetScriptDispatch(nullptr, FScriptDispatch.put()));
    // A call that succeeds without a dispatch is treated as a failure, since every call by name
    // needs it.
    if (!FScriptDispatch) throw EOleSysError(cannotCreate, E_NOINTERFACE);
    // The code object shares the error holder, so its calls report engine errors the same way.
    FCodeObject = ComPtr<TAXCodeObject>(new TAXCodeObject(FErrorHolder.get(), FScriptDispatch));
    // Breakpoints are placed only when the engine debugs and the control has a debugger.
    if (FEngineDebug && FSControl->Debugger()) SetBreakpoints(*FSControl, *FSControl->Debugger());
  } catch (...) {
    // Close releases whatever was obtained so far, then the error goes on to the caller.
    Close();
    throw;
  }
}

void TActiveXRunner::Open() {
  TAXScriptErrorHolder::TScope scope(*FErrorHolder);
  CheckEngineCall(Engine().SetScriptState(SCRIPTSTATE_STARTED));
}

void TActiveXRunner::Close() {
  // FScript is emptied first, so Engine() throws for calls made while closing; the engine itself
  // is closed last, after the runner's other interfaces on it are dropped.
  ComPtr<IActiveScript> engine = std::move(FScript);
  FScriptParse.reset();
  FScriptDispatch.reset();
  FCodeObject.reset();
  FRunnerDebug = nullptr;
  FEngineDebug = nullptr;
  FScriptDebug.reset();
  FDocument.reset();
  if (engine) engine->Close();
}

void TActiveXRunner::AddNamedObjectToEngine(const TNamedItem& AItem) {
  // PubMembers makes the item's members usable without its name.
  uint32_t flags = SCRIPTITEM_ISVISIBLE;
  if (AItem.PubMembers) flags |= SCRIPTITEM_GLOBALMEMBERS;
  TAXScriptErrorHolder::TScope scope(*FErrorHolder);
  CheckEngineCall(Engine().AddNamedItem(AItem.Name.c_str(), flags));
}

Variant TActiveXRunner::DispatchCall(const WideString& AName, uint16_t AFlags,
                                     std::span<const Variant> AArgs) {
  // Only checks that the engine is prepared; the returned reference is not used.
  Engine();
  // Closing the control from another thread may free this runner while the
  // call runs: after it only these references are used.
  const ComPtr<TAXScriptErrorHolder> holder = FErrorHolder;
  const ComPtr<IDispatch> dispatch = FScriptDispatch;
  const char16_t* names[] = {AName.c_str()};
  DISPID id = DISPID_UNKNOWN;
  // The name is resolved on each call; an unknown name fails with the engine's HRESULT and no
  // message.
  if (HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id); Failed(hr))
    throw EOleException(WideString(), hr);
  // The dispatch convention passes arguments last-first.
  std::vector<Variant> reversed(AArgs.rbegin(), AArgs.rend());
  // A property put passes its value with DISPID_PROPERTYPUT as the single named argument, as the
  // dispatch convention requires.
  DISPID putId = DISPID_PROPERTYPUT;
  // For arguments (a, b, c), rgvarg holds (c, b, a).
  DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
  if (AFlags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  }
  Variant result;
  EXCEPINFO info;
  // The scope uses the held reference for the same reason as the dispatch.
  TAXScriptErrorHolder::TScope scope(*holder);
  // A put gets no result slot, so the Variant returned for WriteVar stays empty.
  CheckEngineCall(
      *holder,
      dispatch->Invoke(id, IID_NULL, 0, AFlags, &params,
                       AFlags & DISPATCH_PROPERTYPUT ? nullptr : &result, &info, nullptr),
      info);
  return result;
}

Variant TActiveXRunner::RunProc(const WideString& AName) {
  return DispatchCall(AName, DISPATCH_METHOD, {});
}

Variant TActiveXRunner::RunProc(const WideString& AName, std::span<const Variant> AArgs) {
  // More than kMaxRunProcArgs (64) arguments fail before the engine is called.
  if (AArgs.size() > kMaxRunProcArgs)
    throw EOleException(WideString(STooManyParameters), E_INVALIDARG);
  return DispatchCall(AName, DISPATCH_METHOD, AArgs);
}

Variant TActiveXRunner::ReadVar(const WideString& AName) {
  return DispatchCall(AName, DISPATCH_PROPERTYGET, {});
}

void TActiveXRunner::WriteVar(const WideString& AName, const Variant& AValue) {
  // The value is passed as a span of one argument.
  DispatchCall(AName, DISPATCH_PROPERTYPUT, {&AValue, 1});
}

std::unique_ptr<TObject> TActiveXRunner::PrepareExpr(const WideString& AExpr) {
  // Nothing is checked or compiled here; the text is parsed anew each time it runs.
  return std::make_unique<TAXDynCode>(AExpr);
}

std::unique_ptr<TObject> TActiveXRunner::PrepareStmt(const WideString& AStmt) {
  return std::make_unique<TAXDynCode>(AStmt);
}

Variant TActiveXRunner::ParseText(const WideString& AText, uint32_t AFlags) {
  // Only checks that the engine is prepared; FScriptParse is set alongside it.
  Engine();
  Variant result;
  EXCEPINFO info;
  TAXScriptErrorHolder::TScope scope(*FErrorHolder);
  // Dynamic code is parsed under kAXDynamicCodeContext, so its errors are marked as dynamic; only
  // an expression gets a result slot, so a statement yields an empty Variant.
  CheckEngineCall(FScriptParse->ParseScriptText(
                      AText.c_str(), nullptr, nullptr, nullptr, kAXDynamicCodeContext, 0, AFlags,
                      AFlags & SCRIPTTEXT_ISEXPRESSION ? &result : nullptr, &info),
                  info);
  return result;
}

Variant TActiveXRunner::Eval(const WideString& AExpr) {
  return ParseText(AExpr, SCRIPTTEXT_ISEXPRESSION);
}

void TActiveXRunner::ExecStmt(const WideString& AStmt) {
  ParseText(AStmt, 0);
}

Variant TActiveXRunner::Eval(TObject* APreparedExpr) {
  // Only objects made by PrepareExpr or PrepareStmt pass; anything else raises EInvalidCast.
  auto* code = dynamic_cast<TAXDynCode*>(APreparedExpr);
  if (!code) throw EInvalidCast();
  return Eval(code->Text());
}

void TActiveXRunner::ExecStmt(TObject* APreparedStmt) {
  auto* code = dynamic_cast<TAXDynCode*>(APreparedStmt);
  if (!code) throw EInvalidCast();
  ExecStmt(code->Text());
}

ComPtr<IDispatch> TActiveXRunner::GetCodeObject() {
  // Null before Prepare and after Close.
  return ComPtr<IDispatch>(FCodeObject.get());
}

void TActiveXRunner::Abort() {
  // Interrupts every script thread of the engine; without a prepared engine it does nothing.
  if (FScript) FScript->InterruptScriptThread(SCRIPTTHREADID_ALL, nullptr, 0);
}

void TActiveXRunner::AdjustBreakpoint(int32_t ALine, bool AEnabled, bool ADelete, bool& AIsValid) {
  // AIsValid stays false unless the engine is debugging and holds a breakpoint on the line.
  AIsValid = false;
  if (!FEngineDebug || !FScriptDebug || !FDocument) return;
  // The line's range; a line beyond the document has none.
  uint32_t start = 0, end = 0, lines = 0, chars = 0;
  if (ALine < 0 || Failed(FDocument->GetPositionOfLine(static_cast<uint32_t>(ALine), &start)))
    return;
  FDocument->GetSize(&lines, &chars);
  if (static_cast<uint32_t>(ALine) + 1 >= lines ||
      Failed(FDocument->GetPositionOfLine(static_cast<uint32_t>(ALine) + 1, &end)))
    end = chars + 1;
  ComPtr<IEnumDebugCodeContexts> contexts;
  // Code contexts are asked for in the main script's context 0, so dynamic code is never matched.
  if (Failed(FScriptDebug->EnumCodeContextsOfPosition(FSourceContext, start, end - start,
                                                      contexts.put())) ||
      !contexts)
    return;
  ComPtr<IDebugCodeContext> context;
  uint32_t fetched = 0;
  // Only the first code context in the range is fetched.
  contexts->Next(1, context.put(), &fetched);
  // Valid when the range's first statement starts on the line itself.
  TDebugPlace place;
  if (fetched != 1 || !PlaceOfCodeContext(context.get(), place) || place.Line != ALine) return;
  // Deleting and disabling both send BREAKPOINT_DELETED to the engine.
  const HRESULT set =
      context->SetBreakPoint(AEnabled && !ADelete ? BREAKPOINT_ENABLED : BREAKPOINT_DELETED);
  // A breakpoint the engine cannot hold (past its limit) is not valid either.
  if (!ADelete) AIsValid = Succeeded(set);
}

}  // namespace qob
