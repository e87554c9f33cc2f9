// TJSObjectDispatch: a JavaScript object as the host sees it, an IDispatch
// whose names are the object's properties. The script dispatch of the
// engine is one over the global object. Names match exactly first, then by
// a unique case-insensitive match, for callers that spell names as written
// in a case-insensitive language.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "engines/jscript/js_engine_state.h"
#include "ole/dispatch_object.h"

namespace qob::jscript {

// {4E3B1D70-2A6C-4F19-9B5E-7C0D8A21F3B4}: recognises the adapters of a heap.
inline constexpr IID IID_IQOBJSObject = {
    0x4E3B1D70, 0x2A6C, 0x4F19, {0x9B, 0x5E, 0x7C, 0x0D, 0x8A, 0x21, 0xF3, 0xB4}};

class TJSObjectDispatch final : public DispatchObject {
 public:
  // AGlobal: the engine's script dispatch, whose errors go to the site with
  // their place; other adapters report errors in the exception information alone.
  TJSObjectDispatch(std::shared_ptr<TJSEngineState> AState, uint64_t ARefId, bool AGlobal);
  ~TJSObjectDispatch() override;

  HRESULT GetIDsOfNames(REFIID iid, const char16_t** names, uint32_t count, LCID lcid,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                 Variant* result, EXCEPINFO* excepInfo, uint32_t* argErr) override;

  const TJSEngineState* State() const noexcept { return FState.get(); }
  uint64_t RefId() const noexcept { return FRefId; }
  bool IsGlobal() const noexcept { return FGlobal; }

 protected:
  void* FindInterface(REFIID iid) override;

 private:
  std::shared_ptr<TJSEngineState> FState;
  uint64_t FRefId;
  bool FGlobal;
  std::mutex FNamesLock;
  std::vector<WideString> FNames;  // dispatch id - 1
};

// Keeps the object at AIndex for the host and answers its adapter.
ComPtr<IDispatch> AdaptObject(duk_context* ACtx, int AIndex);
// Pushes the object behind AObject when it is an adapter of this heap.
bool PushOwnObject(duk_context* ACtx, IDispatch* AObject);
// Keeps the object at AIndex in the stash under a new number.
uint64_t KeepObject(duk_context* ACtx, int AIndex);

}  // namespace qob::jscript
