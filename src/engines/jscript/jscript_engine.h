// TJScriptEngine: the "JScript" engine, JavaScript on a Duktape heap behind
// the engine interfaces.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "activescript/script_engine_base.h"
#include "engines/jscript/js_engine_state.h"
#include "engines/jscript/js_errors.h"

namespace qob::jscript {

class TJScriptEngine final : public TScriptEngineBase {
 public:
  TJScriptEngine();
  ~TJScriptEngine() override;

  // Tells the site of an error that leaves the engine.
  void ReportJSError(const TJSErrorPlace& APlace);

  // Names the script itself does not define, as its global scope finds them
  // while it runs (heap lock held): a visible named item, else a member of a
  // global-members item. Pushes the value and answers true when found.
  bool PushGlobalName(duk_context* ACtx, const WideString& AName);
  bool PutGlobalName(duk_context* ACtx, const WideString& AName, int AValueIndex);
  bool ProvidesGlobalName(const WideString& AName);

 protected:
  HRESULT DoParse(const WideString& ACode, uint64_t ASourceContext, uint32_t AStartingLine,
                  uint32_t AFlags, Variant* AResult) override;
  HRESULT DoStart() override;
  void DoAddNamedItem(const TNamedItemEntry&) override {}
  ComPtr<IDispatch> DoScriptDispatch() override;
  void DoInterrupt() override;
  void DoClose() override;
  void DoSetLimits(const TQOBVMLimits& ALimits, const std::function<void()>& AOnTimeLimit) override;
  IQOBEngineDebug* DoEngineDebug() override;

 private:
  // The object of a named item, asked from the site once.
  IDispatch* ItemDispatch(const WideString& AName);
  // A visible item the name stands for: exact, else the unique one
  // differing in letter case only.
  const TNamedItemEntry* FindVisibleItem(const std::vector<TNamedItemEntry>& AItems,
                                         const WideString& AName);
  bool FindGlobalMember(const WideString& AName, IDispatch*& AObject, DISPID& AId);

  std::shared_ptr<TJSEngineState> FState;
  std::vector<uint64_t> FPendingChunks;  // compiled global code, kept in the stash until the start
  std::unordered_map<std::u16string, ComPtr<IDispatch>> FItemObjects;  // under the heap lock
  ComPtr<IDispatch> FScriptDispatch;
  bool FDebugAsked = false;  // whether the site's debug application was asked for
};

}  // namespace qob::jscript
