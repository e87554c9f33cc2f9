/*
 * Presents one frame of a break to a debugger and evaluates expressions in it. TEvalDone wraps a
 * completion so that it runs once: the first call wins, and if every copy is dropped uncalled, the
 * shared state reports E_ABORT. A frame gives a code context, its descriptions and its engine's
 * locals, and ParseLanguageText creates a TDebugExpression that shares the break. Start hands a
 * TEvalDone to the engine's Evaluate, and Complete stores the status and result under the lock and
 * then calls the callback, after which the result getters succeed.
 */
#include "activescript/debug_stack_frame.h"

#include <atomic>

#include "activescript/debug_document.h"
#include "activescript/process_debug_manager.h"

namespace qob {

// ------------------------------------------------------------- completion

struct TEvalDone::TState {
  explicit TState(TProc AProc) : Proc(std::move(AProc)) {}
  ~TState() {
    // This runs when the last copy of the completion is destroyed, so an engine that drops it
    // without calling still ends the expression, with E_ABORT.
    if (!Done.exchange(true)) Proc(E_ABORT, nullptr);
  }
  TProc Proc;
  std::atomic<bool> Done{false};
};

TEvalDone::TEvalDone(TProc AProc) : FState(std::make_shared<TState>(std::move(AProc))) {}

void TEvalDone::operator()(HRESULT AStatus, ComPtr<IDebugProperty> AResult) const {
  // The exchange lets only the first of repeated or concurrent calls reach Proc; later calls do
  // nothing.
  if (!FState->Done.exchange(true)) FState->Proc(AStatus, std::move(AResult));
}

// ------------------------------------------------------------------ frame

TDebugStackFrame::TDebugStackFrame(std::shared_ptr<TDebugBreak> ABreak, TDebugFrame AFrame)
    : FBreak(std::move(ABreak)), FFrame(std::move(AFrame)) {}

TDebugStackFrame::~TDebugStackFrame() = default;

void* TDebugStackFrame::FindInterface(REFIID iid) {
  // The frame is its own expression context; any other iid goes to the base lookup.
  if (iid == IID_IDebugExpressionContext) return static_cast<IDebugExpressionContext*>(this);
  return ComObject::FindInterface(iid);
}

HRESULT TDebugStackFrame::GetCodeContext(IDebugCodeContext** context) {
  if (!context) return E_POINTER;
  ComPtr<IDebugDocumentContext> place =
      TDebugCodeContext::LineContext(FFrame.Document, FFrame.Line);
  // With no document range for the frame's line there is no place to give, so no code context is
  // made.
  if (!place) return E_FAIL;
  // Breakpoints are set in the engine's own document only, not in evaluated text.
  const bool settable = FFrame.Engine && !FFrame.InDynamicCode;
  *context = ComPtr<IDebugCodeContext>(new TDebugCodeContext(&FBreak->GetApplication(),
                                                             settable ? FFrame.Engine : nullptr,
                                                             place, FFrame.Line))
                 .Detach();
  return S_OK;
}

HRESULT TDebugStackFrame::GetDescriptionString(bool longString, WideString* text) {
  if (!text) return E_POINTER;
  *text = longString ? FFrame.LongDescription : FFrame.ShortDescription;
  return S_OK;
}

HRESULT TDebugStackFrame::GetLanguageString(bool, WideString* text) {
  if (!text) return E_POINTER;
  // A frame with no engine, such as one of another application after merging, has no language to
  // name.
  if (!FFrame.Engine) return E_FAIL;
  *text = FFrame.Engine->LanguageName();
  return S_OK;
}

HRESULT TDebugStackFrame::GetDebugProperty(IDebugProperty** property) {
  if (!property) return E_POINTER;
  // Locals need an engine and a frame that the engine marked inspectable.
  if (!CanInspect()) return E_FAIL;
  try {
    *property = FFrame.Engine->GetLocals(FBreak, FFrame).Detach();
    return *property ? S_OK : E_FAIL;
  } catch (const EDebugBreakEnded&) {
    return E_ABORT;
  } catch (...) {
    return E_FAIL;
  }
}

// Radix, delimiter and flags are ignored; the text is kept as given and only evaluated when Start
// is called.
HRESULT TDebugStackFrame::ParseLanguageText(const char16_t* text, uint32_t, const char16_t*,
                                            uint32_t, IDebugExpression** expression) {
  if (!text || !expression) return E_POINTER;
  if (!CanInspect()) return E_FAIL;
  *expression =
      ComPtr<IDebugExpression>(new TDebugExpression(FBreak, FFrame, WideString(text))).Detach();
  return S_OK;
}

// ------------------------------------------------------------- expression

TDebugExpression::TDebugExpression(std::shared_ptr<TDebugBreak> ABreak, TDebugFrame AFrame,
                                   WideString AText)
    : FBreak(std::move(ABreak)), FFrame(std::move(AFrame)), FText(std::move(AText)) {}

TDebugExpression::~TDebugExpression() = default;

HRESULT TDebugExpression::Start(IDebugExpressionCallBack* callback) {
  {
    std::lock_guard guard(FLock);
    // A second Start fails, so each expression is evaluated at most once.
    if (FStarted) return E_UNEXPECTED;
    FStarted = true;
  }
  // The completion holds the expression until the engine answers.
  ComPtr<TDebugExpression> self(this);
  // Whichever copy of done is called first completes the expression; if the engine drops every
  // copy, it completes with E_ABORT.
  TEvalDone done([self, callback](HRESULT AStatus, ComPtr<IDebugProperty> AResult) {
    self->Complete(AStatus, std::move(AResult), callback);
  });
  try {
    FFrame.Engine->Evaluate(FBreak, FFrame, FText, done);
  } catch (...) {
    // A throwing Evaluate completes the expression here with E_ABORT, and if the engine had
    // already called done, this call is ignored.
    done(E_ABORT, nullptr);
  }
  // Start reports success even when evaluation failed; the failure shows as the status of the
  // result.
  return S_OK;
}

void TDebugExpression::Complete(HRESULT AStatus, ComPtr<IDebugProperty> AResult,
                                IDebugExpressionCallBack* ACallback) {
  {
    std::lock_guard guard(FLock);
    FComplete = true;
    FStatus = AStatus;
    FResult = std::move(AResult);
  }
  // The callback runs outside the lock, so it may call QueryIsComplete or the result getters
  // without blocking.
  if (ACallback) ACallback->onComplete();
}

HRESULT TDebugExpression::QueryIsComplete() {
  std::lock_guard guard(FLock);
  return FComplete ? S_OK : S_FALSE;
}

HRESULT TDebugExpression::GetResultAsString(HRESULT* result, WideString* text) {
  if (!result || !text) return E_POINTER;
  ComPtr<IDebugProperty> property;
  {
    std::lock_guard guard(FLock);
    if (!FComplete) return E_UNEXPECTED;
    *result = FStatus;
    property = FResult;
  }
  DebugPropertyInfo info;
  // Radix 10 asks for the value text in decimal.
  if (property) property->GetPropertyInfo(DBGPROP_INFO_VALUE, 10, &info);
  *text = property ? info.Value : WideString(u"The break has ended.");
  return S_OK;
}

HRESULT TDebugExpression::GetResultAsDebugProperty(HRESULT* result, IDebugProperty** property) {
  if (!result || !property) return E_POINTER;
  std::lock_guard guard(FLock);
  if (!FComplete) return E_UNEXPECTED;
  *result = FStatus;
  *property = ComPtr<IDebugProperty>(FResult).Detach();
  // The caller gets its own reference; with no result the pointer stays null and the call returns
  // E_FAIL.
  return FResult ? S_OK : E_FAIL;
}

}  // namespace qob
