// The debugging interfaces engines, hosts and debuggers hand each other:
// debug documents and their contexts, code contexts (where breakpoints are
// set), stack frames with their expression contexts, expressions completed
// through a callback, and debug properties for values and their members.
#pragma once

#include <cstdint>

#include "ole/com.h"

namespace qob {

enum BREAKPOINT_STATE : int32_t {
  BREAKPOINT_DELETED = 0,
  BREAKPOINT_DISABLED = 1,
  BREAKPOINT_ENABLED = 2,
};

// Which fields of a DebugPropertyInfo are asked for.
inline constexpr uint32_t DBGPROP_INFO_NAME = 0x1;
inline constexpr uint32_t DBGPROP_INFO_TYPE = 0x2;
inline constexpr uint32_t DBGPROP_INFO_VALUE = 0x4;
inline constexpr uint32_t DBGPROP_INFO_FULLNAME = 0x20;
inline constexpr uint32_t DBGPROP_INFO_ATTRIBUTES = 0x8;
inline constexpr uint32_t DBGPROP_INFO_DEBUGPROP = 0x10;

// Property attributes.
inline constexpr uint32_t DBGPROP_ATTRIB_VALUE_IS_EXPANDABLE = 0x10;
inline constexpr uint32_t DBGPROP_ATTRIB_VALUE_READONLY = 0x800;
inline constexpr uint32_t DBGPROP_ATTRIB_ACCESS_PUBLIC = 0x1000;
inline constexpr uint32_t DBGPROP_ATTRIB_STORAGE_GLOBAL = 0x10000;
inline constexpr uint32_t DBGPROP_ATTRIB_STORAGE_FIELD = 0x40000;
// The attributes of the variable flags in their order, readonly first (each the next bit up).
inline constexpr uint32_t kDbgPropFlagAttribFirst = DBGPROP_ATTRIB_VALUE_READONLY;
inline constexpr int kDbgPropFlagAttribCount = 12;

// ParseLanguageText flags.
inline constexpr uint32_t DEBUG_TEXT_ISEXPRESSION = 0x1;
inline constexpr uint32_t DEBUG_TEXT_RETURNVALUE = 0x2;

// {6A1F0C30-3B7E-4D52-A8C4-1E9B2D7F4A01} and neighbours: this system's own identifiers.
#define QOB_DEBUG_IID(n)                             \
  IID {                                              \
    0x6A1F0C30 + (n), 0x3B7E, 0x4D52, {              \
      0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01 \
    }                                                \
  }
inline constexpr IID IID_IDebugDocument = QOB_DEBUG_IID(0);
inline constexpr IID IID_IDebugDocumentText = QOB_DEBUG_IID(1);
inline constexpr IID IID_IDebugDocumentContext = QOB_DEBUG_IID(2);
inline constexpr IID IID_IDebugCodeContext = QOB_DEBUG_IID(3);
inline constexpr IID IID_IEnumDebugCodeContexts = QOB_DEBUG_IID(4);
inline constexpr IID IID_IDebugStackFrame = QOB_DEBUG_IID(5);
inline constexpr IID IID_IEnumDebugStackFrames = QOB_DEBUG_IID(6);
inline constexpr IID IID_IDebugExpressionContext = QOB_DEBUG_IID(7);
inline constexpr IID IID_IDebugExpression = QOB_DEBUG_IID(8);
inline constexpr IID IID_IDebugExpressionCallBack = QOB_DEBUG_IID(9);
inline constexpr IID IID_IDebugProperty = QOB_DEBUG_IID(10);
inline constexpr IID IID_IEnumDebugPropertyInfo = QOB_DEBUG_IID(11);
#undef QOB_DEBUG_IID

class IDebugDocument;
class IDebugDocumentContext;
class IDebugCodeContext;
class IDebugProperty;
class IDebugExpression;
class IDebugExpressionCallBack;
class IEnumDebugCodeContexts;
class IEnumDebugPropertyInfo;

class IDebugDocument : public IUnknown {
 public:
  virtual HRESULT GetName(WideString* name) = 0;

 protected:
  ~IDebugDocument() = default;
};

// Positions are 0-based character offsets; lines are 0-based.
class IDebugDocumentText : public IDebugDocument {
 public:
  virtual HRESULT GetSize(uint32_t* lines, uint32_t* chars) = 0;
  virtual HRESULT GetPositionOfLine(uint32_t line, uint32_t* position) = 0;
  virtual HRESULT GetLineOfPosition(uint32_t position, uint32_t* line, uint32_t* offset) = 0;
  virtual HRESULT GetText(uint32_t position, uint32_t maxChars, WideString* text) = 0;
  virtual HRESULT GetPositionOfContext(IDebugDocumentContext* context, uint32_t* position,
                                       uint32_t* length) = 0;
  virtual HRESULT GetContextOfPosition(uint32_t position, uint32_t length,
                                       IDebugDocumentContext** context) = 0;

 protected:
  ~IDebugDocumentText() = default;
};

// A range of a document.
class IDebugDocumentContext : public IUnknown {
 public:
  virtual HRESULT GetDocument(IDebugDocument** document) = 0;

 protected:
  ~IDebugDocumentContext() = default;
};

// A place in an engine's code: its range in the document, and the place a
// breakpoint is set at.
class IDebugCodeContext : public IUnknown {
 public:
  virtual HRESULT GetDocumentContext(IDebugDocumentContext** context) = 0;
  virtual HRESULT SetBreakPoint(BREAKPOINT_STATE state) = 0;

 protected:
  ~IDebugCodeContext() = default;
};

class IEnumDebugCodeContexts : public IUnknown {
 public:
  // Hands out up to count contexts (each with a reference for the caller).
  virtual HRESULT Next(uint32_t count, IDebugCodeContext** contexts, uint32_t* fetched) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDebugCodeContexts() = default;
};

struct DebugPropertyInfo {
  uint32_t ValidFields = 0;
  WideString Name;
  WideString Type;
  WideString Value;
  WideString FullName;
  uint32_t Attributes = 0;
  ComPtr<IDebugProperty> DebugProp;
};

class IDebugProperty : public IUnknown {
 public:
  virtual HRESULT GetPropertyInfo(uint32_t fields, uint32_t radix, DebugPropertyInfo* info) = 0;
  // The members; fails once the break the property belongs to has ended.
  virtual HRESULT EnumMembers(uint32_t fields, uint32_t radix, REFIID iid,
                              IEnumDebugPropertyInfo** members) = 0;

 protected:
  ~IDebugProperty() = default;
};

class IEnumDebugPropertyInfo : public IUnknown {
 public:
  virtual HRESULT Next(uint32_t count, DebugPropertyInfo* infos, uint32_t* fetched) = 0;
  virtual HRESULT GetCount(uint32_t* count) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDebugPropertyInfo() = default;
};

class IDebugExpressionCallBack : public IUnknown {
 public:
  virtual HRESULT onComplete() = 0;

 protected:
  ~IDebugExpressionCallBack() = default;
};

// An expression parsed in a frame; Start evaluates it on the stopped thread
// and tells the callback when the result is there (possibly before Start
// returns). It always completes: with an error when the break ends first.
class IDebugExpression : public IUnknown {
 public:
  virtual HRESULT Start(IDebugExpressionCallBack* callback) = 0;
  virtual HRESULT Abort() = 0;
  // S_OK once complete, S_FALSE before.
  virtual HRESULT QueryIsComplete() = 0;
  virtual HRESULT GetResultAsString(HRESULT* result, WideString* text) = 0;
  virtual HRESULT GetResultAsDebugProperty(HRESULT* result, IDebugProperty** property) = 0;

 protected:
  ~IDebugExpression() = default;
};

class IDebugExpressionContext : public IUnknown {
 public:
  virtual HRESULT ParseLanguageText(const char16_t* text, uint32_t radix, const char16_t* delimiter,
                                    uint32_t flags, IDebugExpression** expression) = 0;

 protected:
  ~IDebugExpressionContext() = default;
};

class IDebugStackFrame : public IUnknown {
 public:
  virtual HRESULT GetCodeContext(IDebugCodeContext** context) = 0;
  // The short text names the code (a function, "Global code"); the long one
  // says also which engine runs it and where.
  virtual HRESULT GetDescriptionString(bool longString, WideString* text) = 0;
  virtual HRESULT GetLanguageString(bool longString, WideString* text) = 0;
  // The frame's locals, as one expandable property.
  virtual HRESULT GetDebugProperty(IDebugProperty** property) = 0;

 protected:
  ~IDebugStackFrame() = default;
};

struct DebugStackFrameDescriptor {
  ComPtr<IDebugStackFrame> Frame;
  uint32_t Min = 0;
  uint32_t Lim = 0;
  bool Final = false;
  ComPtr<IUnknown> FinalObject;
};

class IEnumDebugStackFrames : public IUnknown {
 public:
  virtual HRESULT Next(uint32_t count, DebugStackFrameDescriptor* frames, uint32_t* fetched) = 0;
  virtual HRESULT Reset() = 0;

 protected:
  ~IEnumDebugStackFrames() = default;
};

}  // namespace qob
