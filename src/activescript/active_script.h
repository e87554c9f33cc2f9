// The engine interfaces: what a script engine offers its host (IActiveScript,
// IActiveScriptParse, IActiveScriptDebug) and what it may ask of the host
// (IActiveScriptSite and its window and debug companions), with the errors it
// reports (IActiveScriptError). Engines live in-process and are created by
// engine name through the engine registry (script_engine_registry.h).
#pragma once

#include <cstdint>

#include "activescript/debug_interfaces.h"
#include "ole/com.h"
#include "ole/typeinfo.h"
#include "ole/variant.h"

namespace qob {

enum SCRIPTSTATE : int32_t {
  SCRIPTSTATE_UNINITIALIZED = 0,
  SCRIPTSTATE_STARTED = 1,
  SCRIPTSTATE_CONNECTED = 2,
  SCRIPTSTATE_DISCONNECTED = 3,
  SCRIPTSTATE_CLOSED = 4,
  SCRIPTSTATE_INITIALIZED = 5,
};

using SCRIPTTHREADID = uint32_t;
inline constexpr SCRIPTTHREADID SCRIPTTHREADID_CURRENT = 0xFFFFFFFF;
inline constexpr SCRIPTTHREADID SCRIPTTHREADID_BASE = 0xFFFFFFFE;
inline constexpr SCRIPTTHREADID SCRIPTTHREADID_ALL = 0xFFFFFFFD;

// AddNamedItem flags.
inline constexpr uint32_t SCRIPTITEM_ISVISIBLE = 0x0002;
inline constexpr uint32_t SCRIPTITEM_ISSOURCE = 0x0004;
inline constexpr uint32_t SCRIPTITEM_GLOBALMEMBERS = 0x0008;
inline constexpr uint32_t SCRIPTITEM_ISPERSISTENT = 0x0040;
// GetItemInfo masks.
inline constexpr uint32_t SCRIPTINFO_IUNKNOWN = 0x0001;
inline constexpr uint32_t SCRIPTINFO_ITYPEINFO = 0x0002;
// ParseScriptText flags.
inline constexpr uint32_t SCRIPTTEXT_ISVISIBLE = 0x0002;
inline constexpr uint32_t SCRIPTTEXT_ISEXPRESSION = 0x0020;
inline constexpr uint32_t SCRIPTTEXT_ISPERSISTENT = 0x0040;
// InterruptScriptThread flags.
inline constexpr uint32_t SCRIPTINTERRUPT_DEBUG = 0x0001;
inline constexpr uint32_t SCRIPTINTERRUPT_RAISEEXCEPTION = 0x0002;

// A call failed and the engine has told the site through OnScriptError.
inline constexpr HRESULT SCRIPT_E_REPORTED = MakeHResult(0x80020101);

// A window handle, opaque here: message boxes go through the user-interface hook.
using HWND = void*;

// {6A1F0C21-3B7E-4D52-A8C4-1E9B2D7F4A01} and neighbours: this system's own identifiers.
inline constexpr IID IID_IActiveScript = {
    0x6A1F0C21, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptParse = {
    0x6A1F0C22, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptSite = {
    0x6A1F0C23, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptSiteWindow = {
    0x6A1F0C24, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptSiteDebug = {
    0x6A1F0C25, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptError = {
    0x6A1F0C26, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptDebug = {
    0x6A1F0C27, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};
inline constexpr IID IID_IActiveScriptErrorDebug = {
    0x6A1F0C28, 0x3B7E, 0x4D52, {0xA8, 0xC4, 0x1E, 0x9B, 0x2D, 0x7F, 0x4A, 0x01}};

// The debugging side's objects, which engines and sites hand each other.
// The application is passed on here; its members are the debug manager's.
class IDebugApplication : public IUnknown {
 protected:
  ~IDebugApplication() = default;
};
class IDebugApplicationNode : public IUnknown {
 protected:
  ~IDebugApplicationNode() = default;
};

// One error of a script: its exception information and where it happened.
class IActiveScriptError : public IUnknown {
 public:
  virtual HRESULT GetExceptionInfo(EXCEPINFO* excepInfo) = 0;
  // Line is 0-based; the character position is 0-based within the line.
  virtual HRESULT GetSourcePosition(uint64_t* sourceContext, uint32_t* line, int32_t* charPos) = 0;
  virtual HRESULT GetSourceLineText(WideString* sourceLine) = 0;

 protected:
  ~IActiveScriptError() = default;
};

// An error that a debugger may also inspect.
class IActiveScriptErrorDebug : public IActiveScriptError {
 protected:
  ~IActiveScriptErrorDebug() = default;
};

class IActiveScriptSite : public IUnknown {
 public:
  virtual HRESULT GetLCID(LCID* lcid) = 0;
  // The object (mask SCRIPTINFO_IUNKNOWN) a named item stands for.
  virtual HRESULT GetItemInfo(const char16_t* name, uint32_t returnMask, IUnknown** item,
                              ITypeInfo** typeInfo) = 0;
  virtual HRESULT GetDocVersionString(WideString* version) = 0;
  virtual HRESULT OnScriptTerminate(const Variant* result, const EXCEPINFO* excepInfo) = 0;
  virtual HRESULT OnStateChange(SCRIPTSTATE state) = 0;
  virtual HRESULT OnScriptError(IActiveScriptError* error) = 0;
  virtual HRESULT OnEnterScript() = 0;
  virtual HRESULT OnLeaveScript() = 0;

 protected:
  ~IActiveScriptSite() = default;
};

class IActiveScriptSiteWindow : public IUnknown {
 public:
  virtual HRESULT GetWindow(HWND* window) = 0;
  virtual HRESULT EnableModeless(bool enable) = 0;

 protected:
  ~IActiveScriptSiteWindow() = default;
};

class IActiveScriptSiteDebug : public IUnknown {
 public:
  virtual HRESULT GetDocumentContextFromPosition(uint64_t sourceContext, uint32_t charOffset,
                                                 uint32_t numChars,
                                                 IDebugDocumentContext** context) = 0;
  virtual HRESULT GetApplication(IDebugApplication** application) = 0;
  virtual HRESULT GetRootApplicationNode(IDebugApplicationNode** node) = 0;
  virtual HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug* error, bool* enterDebugger,
                                     bool* callOnScriptErrorWhenContinuing) = 0;

 protected:
  ~IActiveScriptSiteDebug() = default;
};

class IActiveScript : public IUnknown {
 public:
  virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
  virtual HRESULT GetScriptSite(REFIID iid, void** object) = 0;
  // STARTED runs the global code parsed so far; CLOSED is Close.
  virtual HRESULT SetScriptState(SCRIPTSTATE state) = 0;
  virtual HRESULT GetScriptState(SCRIPTSTATE* state) = 0;
  // Releases the site, the named items and everything the scripts built;
  // objects handed out before answer E_UNEXPECTED afterwards.
  virtual HRESULT Close() = 0;
  virtual HRESULT AddNamedItem(const char16_t* name, uint32_t flags) = 0;
  // The script's globals as a dispatch object; only the global item (null name) is served.
  virtual HRESULT GetScriptDispatch(const char16_t* itemName, IDispatch** dispatch) = 0;
  virtual HRESULT GetCurrentScriptThreadID(SCRIPTTHREADID* thread) = 0;
  // Stops running script code with "Script execution has been aborted.";
  // callable from any thread.
  virtual HRESULT InterruptScriptThread(SCRIPTTHREADID thread, const EXCEPINFO* excepInfo,
                                        uint32_t flags) = 0;

 protected:
  ~IActiveScript() = default;
};

class IActiveScriptParse : public IUnknown {
 public:
  virtual HRESULT InitNew() = 0;
  // Adds code (flags 0: run at start, or at once when started) or evaluates
  // an expression (SCRIPTTEXT_ISEXPRESSION, into result). startingLine is
  // the 0-based line of the text's first line in its document.
  virtual HRESULT ParseScriptText(const char16_t* code, const char16_t* itemName, IUnknown* context,
                                  const char16_t* delimiter, uint64_t sourceContext,
                                  uint32_t startingLine, uint32_t flags, Variant* result,
                                  EXCEPINFO* excepInfo) = 0;

 protected:
  ~IActiveScriptParse() = default;
};

class IQOBEngineDebug;

class IActiveScriptDebug : public IUnknown {
 public:
  // The engine's debugging side while its site's debug application debugs
  // it (asked at the first parse); null otherwise.
  virtual IQOBEngineDebug* EngineDebug() = 0;
  // The code contexts of the statements the engine finds in a range of the
  // document it debugs (the first one is where the range's code starts).
  virtual HRESULT EnumCodeContextsOfPosition(uint64_t sourceContext, uint32_t charOffset,
                                             uint32_t numChars,
                                             IEnumDebugCodeContexts** contexts) = 0;

 protected:
  ~IActiveScriptDebug() = default;
};

}  // namespace qob
