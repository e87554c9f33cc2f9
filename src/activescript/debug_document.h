// Debug documents: the text an engine debugs in, with its lines and
// positions, the contexts (ranges) of it, and the code contexts through
// which a statement's breakpoint is set.
#pragma once

#include <vector>

#include "activescript/debug_enum.h"
#include "activescript/debug_interfaces.h"
#include "ole/dispatch_object.h"

namespace qob {

class TDebugApplication;
class IQOBEngineDebug;

class TDebugDocument final : public ComObject<IDebugDocumentText, IID_IDebugDocumentText> {
 public:
  // AHost is the host's key of the document (a script control), compared
  // and never dereferenced here. ADynamic: text evaluated at run time in the
  // host's scripts.
  TDebugDocument(WideString AName, WideString AText, const void* AHost, bool ADynamic = false);

  // The document object behind a document of this process; null for others.
  static TDebugDocument* Of(IDebugDocument* ADocument) noexcept {
    return dynamic_cast<TDebugDocument*>(ADocument);
  }
  const void* Host() const noexcept { return FHost; }
  bool Dynamic() const noexcept { return FDynamic; }
  uint32_t LineCount() const noexcept { return static_cast<uint32_t>(FLineStarts.size()); }

  HRESULT GetName(WideString* name) override;
  HRESULT GetSize(uint32_t* lines, uint32_t* chars) override;
  HRESULT GetPositionOfLine(uint32_t line, uint32_t* position) override;
  HRESULT GetLineOfPosition(uint32_t position, uint32_t* line, uint32_t* offset) override;
  HRESULT GetText(uint32_t position, uint32_t maxChars, WideString* text) override;
  HRESULT GetPositionOfContext(IDebugDocumentContext* context, uint32_t* position,
                               uint32_t* length) override;
  HRESULT GetContextOfPosition(uint32_t position, uint32_t length,
                               IDebugDocumentContext** context) override;

 protected:
  void* FindInterface(REFIID iid) override;

 private:
  WideString FName;
  WideString FText;
  const void* FHost;
  bool FDynamic;
  std::vector<uint32_t> FLineStarts;
};

class TDebugDocumentContext final
    : public ComObject<IDebugDocumentContext, IID_IDebugDocumentContext> {
 public:
  TDebugDocumentContext(ComPtr<IDebugDocumentText> ADocument, uint32_t APosition, uint32_t ALength);
  HRESULT GetDocument(IDebugDocument** document) override;
  uint32_t Position() const noexcept { return FPosition; }
  uint32_t Length() const noexcept { return FLength; }

 private:
  ComPtr<IDebugDocumentText> FDocument;
  uint32_t FPosition;
  uint32_t FLength;
};

// The statement of an engine that starts on a line of its document.
// SetBreakPoint reaches the engine only while the application still lists it.
class TDebugCodeContext final : public ComObject<IDebugCodeContext, IID_IDebugCodeContext> {
 public:
  TDebugCodeContext(TDebugApplication* AApp, IQOBEngineDebug* AEngine,
                    ComPtr<IDebugDocumentContext> AContext, int32_t ALine);
  HRESULT GetDocumentContext(IDebugDocumentContext** context) override;
  HRESULT SetBreakPoint(BREAKPOINT_STATE state) override;

  // The context of ALine in ADocument (position and length of the line);
  // null for a line the document does not have.
  static ComPtr<IDebugDocumentContext> LineContext(const ComPtr<IDebugDocumentText>& ADocument,
                                                   int32_t ALine);

 private:
  ~TDebugCodeContext() override;

  ComPtr<TDebugApplication> FApp;
  IQOBEngineDebug* FEngine;
  ComPtr<IDebugDocumentContext> FContext;
  int32_t FLine;
};

// Where a code context is: its document and 0-based line.
struct TDebugPlace {
  ComPtr<IDebugDocument> Document;
  int32_t Line = -1;
};
// Through the context's document context and the document's text; false
// when some step fails.
bool PlaceOfCodeContext(IDebugCodeContext* AContext, TDebugPlace& APlace);

}  // namespace qob
