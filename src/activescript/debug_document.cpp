/*
 * Holds a script's text as a debug document, split into lines once at construction, so that lines
 * and character positions convert both ways through the sorted line-start table. Document contexts
 * are ranges that hold their document and carry a position and length. A code context ties an
 * engine's statement line to such a range and passes breakpoint requests to the application.
 * LineContext and PlaceOfCodeContext translate between lines and contexts using only the document
 * interfaces.
 */
#include "activescript/debug_document.h"

#include <algorithm>

#include "activescript/process_debug_manager.h"

namespace qob {

// ---------------------------------------------------------------- document

TDebugDocument::TDebugDocument(WideString AName, WideString AText, const void* AHost, bool ADynamic)
    : FName(std::move(AName)), FText(std::move(AText)), FHost(AHost), FDynamic(ADynamic) {
  // Lines end at CR LF, a lone CR or a lone LF, as source positions count them;
  // a final line break opens no further line.
  const std::u16string_view text = FText.view();
  // An empty text has no lines, so GetPositionOfLine and GetLineOfPosition then fail with
  // E_INVALIDARG.
  if (!text.empty()) FLineStarts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    // A CR followed by LF counts as one break; skipping the LF keeps it from opening an empty
    // line.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    // Example: "a\r\nb\n" gives starts {0, 3}, because the LF at index 4 is the last character.
    if (i + 1 < text.size()) FLineStarts.push_back(static_cast<uint32_t>(i + 1));
  }
}

void* TDebugDocument::FindInterface(REFIID iid) {
  if (iid == IID_IDebugDocument) return static_cast<IDebugDocument*>(this);
  return ComObject::FindInterface(iid);
}

HRESULT TDebugDocument::GetName(WideString* name) {
  if (!name) return E_POINTER;
  *name = FName;
  return S_OK;
}

HRESULT TDebugDocument::GetSize(uint32_t* lines, uint32_t* chars) {
  if (lines) *lines = LineCount();
  if (chars) *chars = static_cast<uint32_t>(FText.view().size());
  return S_OK;
}

HRESULT TDebugDocument::GetPositionOfLine(uint32_t line, uint32_t* position) {
  if (!position) return E_POINTER;
  if (line >= FLineStarts.size()) return E_INVALIDARG;
  *position = FLineStarts[line];
  return S_OK;
}

HRESULT TDebugDocument::GetLineOfPosition(uint32_t position, uint32_t* line, uint32_t* offset) {
  if (!line) return E_POINTER;
  if (FLineStarts.empty() || position > FText.view().size()) return E_INVALIDARG;
  const auto it = std::upper_bound(FLineStarts.begin(), FLineStarts.end(), position) - 1;
  *line = static_cast<uint32_t>(it - FLineStarts.begin());
  if (offset) *offset = position - *it;
  return S_OK;
}

HRESULT TDebugDocument::GetText(uint32_t position, uint32_t maxChars, WideString* text) {
  if (!text) return E_POINTER;
  const std::u16string_view all = FText.view();
  if (position > all.size()) return E_INVALIDARG;
  *text = WideString(all.substr(position, maxChars));
  return S_OK;
}

HRESULT TDebugDocument::GetPositionOfContext(IDebugDocumentContext* context, uint32_t* position,
                                             uint32_t* length) {
  // Only contexts of this concrete type carry a position; another implementation's context is
  // rejected rather than queried.
  auto* own = dynamic_cast<TDebugDocumentContext*>(context);
  if (!own || !position) return E_INVALIDARG;
  ComPtr<IDebugDocument> document;
  own->GetDocument(document.put());
  // A context of a different document is rejected, so positions from different texts never mix.
  if (Of(document.get()) != this) return E_INVALIDARG;
  *position = own->Position();
  if (length) *length = own->Length();
  return S_OK;
}

HRESULT TDebugDocument::GetContextOfPosition(uint32_t position, uint32_t length,
                                             IDebugDocumentContext** context) {
  if (!context) return E_POINTER;
  // Only the start is checked; it may equal the text's size, and the length is kept as given.
  if (position > FText.view().size()) return E_INVALIDARG;
  *context = ComPtr<IDebugDocumentContext>(
                 new TDebugDocumentContext(ComPtr<IDebugDocumentText>(this), position, length))
                 .Detach();
  return S_OK;
}

// --------------------------------------------------------- document context

TDebugDocumentContext::TDebugDocumentContext(ComPtr<IDebugDocumentText> ADocument,
                                             uint32_t APosition, uint32_t ALength)
    : FDocument(std::move(ADocument)), FPosition(APosition), FLength(ALength) {}

HRESULT TDebugDocumentContext::GetDocument(IDebugDocument** document) {
  if (!document) return E_POINTER;
  *document = ComPtr<IDebugDocument>(FDocument).Detach();
  return S_OK;
}

// ------------------------------------------------------------- code context

TDebugCodeContext::TDebugCodeContext(TDebugApplication* AApp, IQOBEngineDebug* AEngine,
                                     ComPtr<IDebugDocumentContext> AContext, int32_t ALine)
    : FApp(AApp), FEngine(AEngine), FContext(std::move(AContext)), FLine(ALine) {}

TDebugCodeContext::~TDebugCodeContext() = default;

HRESULT TDebugCodeContext::GetDocumentContext(IDebugDocumentContext** context) {
  if (!context) return E_POINTER;
  *context = ComPtr<IDebugDocumentContext>(FContext).Detach();
  return S_OK;
}

HRESULT TDebugCodeContext::SetBreakPoint(BREAKPOINT_STATE state) {
  // A code context made without an application or engine cannot set breakpoints; every state other
  // than BREAKPOINT_ENABLED is passed on as false.
  if (!FApp || !FEngine) return E_NOTIMPL;
  return FApp->SetEngineBreakpoint(FEngine, FLine, state == BREAKPOINT_ENABLED);
}

ComPtr<IDebugDocumentContext> TDebugCodeContext::LineContext(
    const ComPtr<IDebugDocumentText>& ADocument, int32_t ALine) {
  uint32_t lines = 0, chars = 0, start = 0, end = 0;
  if (!ADocument || ALine < 0 || Failed(ADocument->GetSize(&lines, &chars)) ||
      Failed(ADocument->GetPositionOfLine(static_cast<uint32_t>(ALine), &start)))
    return nullptr;
  // The next line's start ends this one; for the last line, or when that lookup fails, the end of
  // the text does.
  if (static_cast<uint32_t>(ALine) + 1 >= lines ||
      Failed(ADocument->GetPositionOfLine(static_cast<uint32_t>(ALine) + 1, &end)))
    end = chars;
  ComPtr<IDebugDocumentContext> context;
  // A failing GetContextOfPosition leaves context null, which the caller sees as no such line.
  ADocument->GetContextOfPosition(start, end - start, context.put());
  return context;
}

bool PlaceOfCodeContext(IDebugCodeContext* AContext, TDebugPlace& APlace) {
  ComPtr<IDebugDocumentContext> context;
  // Each step needs the one before; APlace is written only after every lookup succeeds, so a false
  // result leaves it unchanged.
  if (!AContext || Failed(AContext->GetDocumentContext(context.put())) || !context) return false;
  ComPtr<IDebugDocument> document;
  if (Failed(context->GetDocument(document.put())) || !document) return false;
  ComPtr<IDebugDocumentText> text = document.As<IDebugDocumentText>(IID_IDebugDocumentText);
  uint32_t position = 0, line = 0;
  if (!text || Failed(text->GetPositionOfContext(context.get(), &position, nullptr)) ||
      Failed(text->GetLineOfPosition(position, &line, nullptr)))
    return false;
  APlace.Document = std::move(document);
  APlace.Line = static_cast<int32_t>(line);
  return true;
}

}  // namespace qob
