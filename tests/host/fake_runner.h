// A runner that records what the control asks of it, for testing the
// control without a language behind it, and the fixture that puts it in
// place of the native runner.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/runner.h"
#include "host/script_control.h"
#include "support/empty_dispatch.h"

namespace qob::testing {

// What the fake runners of a test do and record. One script at a time.
struct FakeScript {
  std::vector<std::string> Log;
  std::function<void()> OnPrepare;  // may raise, like a compile error
  std::function<void()> OnOpen;     // may raise, like a runtime error
  std::function<void()> OnRunProc;  // runs inside RunProc without arguments
  std::vector<std::string> EngineObjects;
  int LiveRunners = 0;
};

class FakeRunner final : public TRunnerBase {
 public:
  static inline FakeScript* Script = nullptr;

  static std::unique_ptr<TRunnerBase> Create(TQOBScriptControl*, bool) {
    return std::make_unique<FakeRunner>();
  }

  FakeRunner() { ++Script->LiveRunners; }
  ~FakeRunner() override { --Script->LiveRunners; }

  TQOBScriptLangKind GetLangKind() override { return slkNative; }
  void Prepare(TRunnerDebugBase*) override {
    Script->Log.push_back("runner.Prepare");
    if (Script->OnPrepare) Script->OnPrepare();
    FCodeObject = ComPtr<IDispatch>(new TEmptyDispatch());
  }
  void Open() override {
    Script->Log.push_back("runner.Open");
    if (Script->OnOpen) Script->OnOpen();
  }
  void Close() override { Script->Log.push_back("runner.Close"); }
  void AddNamedObjectToEngine(const TNamedItem& AItem) override {
    Script->EngineObjects.push_back(AItem.Name.ToUtf8());
  }
  Variant RunProc(const WideString&) override {
    if (Script->OnRunProc) Script->OnRunProc();
    return Variant(1);
  }
  Variant RunProc(const WideString&, std::span<const Variant>) override { return Variant(2); }
  Variant ReadVar(const WideString&) override { return Variant(3); }
  void WriteVar(const WideString&, const Variant&) override {}
  std::unique_ptr<TObject> PrepareExpr(const WideString&) override {
    return std::make_unique<TObject>();
  }
  std::unique_ptr<TObject> PrepareStmt(const WideString&) override {
    return std::make_unique<TObject>();
  }
  Variant Eval(TObject*) override { return Variant(4); }
  Variant Eval(const WideString&) override { return Variant(5); }
  void ExecStmt(TObject*) override {}
  void ExecStmt(const WideString&) override {}
  ComPtr<IDispatch> GetCodeObject() override { return FCodeObject; }
  void Abort() override { Script->Log.push_back("runner.Abort"); }
  void AdjustBreakpoint(int32_t ALine, bool AEnabled, bool ADelete, bool& AIsValid) override {
    Script->Log.push_back("runner.AdjustBreakpoint " + std::to_string(ALine) +
                          (ADelete    ? " delete"
                           : AEnabled ? " set"
                                      : " clear"));
    AIsValid = !ADelete;
  }

 private:
  ComPtr<IDispatch> FCodeObject;
};

// A control of the Pascal-like language whose native runners are fake ones
// recording into `script`; the real runner factory is back afterwards.
class FakeRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeRunner::Script = &script;
    previousFactory = SetRunnerFactory(slkNative, &FakeRunner::Create);
    control = std::make_unique<TQOBScriptControl>(nullptr);
    control->SetLanguage(slPascal);
  }
  void TearDown() override {
    control.reset();
    SetRunnerFactory(slkNative, previousFactory);
    FakeRunner::Script = nullptr;
  }

  FakeScript script;
  TRunnerFactory previousFactory = nullptr;
  std::unique_ptr<TQOBScriptControl> control;
};

}  // namespace qob::testing
