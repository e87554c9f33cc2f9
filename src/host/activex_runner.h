// TActiveXRunner: runs a script on an engine found by its language's engine
// name in the engine registry, through the engine interfaces.
#pragma once

#include <memory>

#include "activescript/active_script.h"
#include "host/ax_code_object.h"
#include "host/ax_error_holder.h"
#include "host/ax_site.h"
#include "host/runner.h"

namespace qob {

// An expression or statement of this runner: its text, handed to the engine
// each time it runs.
class TAXDynCode final : public TObject {
 public:
  explicit TAXDynCode(WideString AText) : FText(std::move(AText)) {}
  const WideString& Text() const noexcept { return FText; }

 private:
  WideString FText;
};

class TActiveXRunner final : public TRunnerBase {
 public:
  TActiveXRunner(TQOBScriptControl* ASControl, bool AAddSrcInfo);
  ~TActiveXRunner() override;

  static std::unique_ptr<TRunnerBase> Create(TQOBScriptControl* ASControl, bool AAddSrcInfo);

  TQOBScriptLangKind GetLangKind() override { return slkActiveX; }
  void Prepare(TRunnerDebugBase* ARunnerDebug) override;
  void Open() override;
  void Close() override;
  void AddNamedObjectToEngine(const TNamedItem& AItem) override;
  Variant RunProc(const WideString& AName) override;
  Variant RunProc(const WideString& AName, std::span<const Variant> AArgs) override;
  Variant ReadVar(const WideString& AName) override;
  void WriteVar(const WideString& AName, const Variant& AValue) override;
  std::unique_ptr<TObject> PrepareExpr(const WideString& AExpr) override;
  std::unique_ptr<TObject> PrepareStmt(const WideString& AStmt) override;
  Variant Eval(TObject* APreparedExpr) override;
  Variant Eval(const WideString& AExpr) override;
  void ExecStmt(TObject* APreparedStmt) override;
  void ExecStmt(const WideString& AStmt) override;
  ComPtr<IDispatch> GetCodeObject() override;
  void Abort() override;
  // A line is valid when the engine's first statement in the line's range starts on it.
  void AdjustBreakpoint(int32_t ALine, bool AEnabled, bool ADelete, bool& AIsValid) override;

  // The most arguments RunProc passes on.
  static constexpr size_t kMaxRunProcArgs = 64;

 private:
  IActiveScript& Engine() const;
  // Raises the failure of an engine call: the error the engine reported
  // during it, else the exception information or the HRESULT.
  [[noreturn]] static void RaiseEngineFailure(TAXScriptErrorHolder& AHolder, HRESULT AResult,
                                              const EXCEPINFO& AInfo);
  static void CheckEngineCall(TAXScriptErrorHolder& AHolder, HRESULT AResult,
                              const EXCEPINFO& AInfo);
  void CheckEngineCall(HRESULT AResult, const EXCEPINFO& AInfo = {});
  Variant DispatchCall(const WideString& AName, uint16_t AFlags, std::span<const Variant> AArgs);
  Variant ParseText(const WideString& AText, uint32_t AFlags);

  TQOBScriptControl* FSControl;
  bool FAddSrcInfo;
  TRunnerDebugBase* FRunnerDebug = nullptr;
  ComPtr<IActiveScript> FScript;
  ComPtr<IActiveScriptParse> FScriptParse;
  uint64_t FSourceContext = 0;
  IQOBEngineDebug* FEngineDebug = nullptr;  // the engine's, while it debugs
  ComPtr<IActiveScriptDebug> FScriptDebug;  // while it debugs
  ComPtr<IDebugDocumentText> FDocument;     // the script's text, while it debugs
  ComPtr<TAXScriptErrorHolder> FErrorHolder;
  ComPtr<TAXSite> FSite;
  ComPtr<IDispatch> FScriptDispatch;
  ComPtr<TAXCodeObject> FCodeObject;
};

}  // namespace qob
