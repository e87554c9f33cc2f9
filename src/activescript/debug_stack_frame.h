// The stack frames of a break as debuggers see them: a frame names its code
// context and descriptions, gives its locals as a debug property and is the
// expression context its expressions are parsed in. Expressions evaluate on
// the stopped thread and report completion through their callback.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "activescript/active_debug.h"
#include "activescript/debug_enum.h"
#include "ole/dispatch_object.h"

namespace qob {

class TDebugStackFrame final : public ComObject<IDebugStackFrame, IID_IDebugStackFrame>,
                               public IDebugExpressionContext {
 public:
  TDebugStackFrame(std::shared_ptr<TDebugBreak> ABreak, TDebugFrame AFrame);

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return ComObject::QueryInterface(iid, object);
  }
  uint32_t AddRef() override { return ComObject::AddRef(); }
  uint32_t Release() override { return ComObject::Release(); }

  HRESULT GetCodeContext(IDebugCodeContext** context) override;
  HRESULT GetDescriptionString(bool longString, WideString* text) override;
  HRESULT GetLanguageString(bool longString, WideString* text) override;
  HRESULT GetDebugProperty(IDebugProperty** property) override;
  HRESULT ParseLanguageText(const char16_t* text, uint32_t radix, const char16_t* delimiter,
                            uint32_t flags, IDebugExpression** expression) override;

  // The frame as the engine described it.
  const TDebugFrame& Frame() const noexcept { return FFrame; }

 protected:
  void* FindInterface(REFIID iid) override;

 private:
  ~TDebugStackFrame() override;
  bool CanInspect() const noexcept { return FFrame.Engine && FFrame.Inspectable; }

  std::shared_ptr<TDebugBreak> FBreak;
  TDebugFrame FFrame;
};

// An expression of a frame; its result is the property the engine gives.
class TDebugExpression final : public ComObject<IDebugExpression, IID_IDebugExpression> {
 public:
  TDebugExpression(std::shared_ptr<TDebugBreak> ABreak, TDebugFrame AFrame, WideString AText);

  HRESULT Start(IDebugExpressionCallBack* callback) override;
  HRESULT Abort() override { return E_NOTIMPL; }
  HRESULT QueryIsComplete() override;
  HRESULT GetResultAsString(HRESULT* result, WideString* text) override;
  HRESULT GetResultAsDebugProperty(HRESULT* result, IDebugProperty** property) override;

 private:
  ~TDebugExpression() override;
  void Complete(HRESULT AStatus, ComPtr<IDebugProperty> AResult,
                IDebugExpressionCallBack* ACallback);

  std::shared_ptr<TDebugBreak> FBreak;
  TDebugFrame FFrame;
  WideString FText;
  std::mutex FLock;  // the fields below
  bool FStarted = false;
  bool FComplete = false;
  HRESULT FStatus = S_OK;
  ComPtr<IDebugProperty> FResult;
};

}  // namespace qob
