// Calling C++ through a wrapper from a script: a loop that calls a method of
// a wrapped host object, beside the same loop calling a script function.
// "items" are loop turns, so ns per call = 1e9 / items_per_second (the loop
// itself is in both figures).
#include <benchmark/benchmark.h>

#include "host/script_control.h"
#include "wrappers/system_types.h"

namespace qob {
namespace {

constexpr int32_t kTurns = 100000;

class TAdder : public TObject {
  QOB_CREATABLE_CLASS(TAdder, TObject)
 public:
  int32_t Add(int32_t A, int32_t B) const noexcept { return A + B; }
};

class TAdder_sw : public TQOBClassWrapperOf<TAdder_sw, TAdder, TObject_sw> {
 public:
  void RegisterMembers(TQOBClassWrapperData& AData) const override {
    TQOBMembers<TAdder>(AData).Method<&TAdder::Add>(u"Add");
  }
};

constexpr char16_t kScript[] =
    uR"(
function ScriptAdd(A; B);
begin
  Result := A + B;
end;

function HostLoop(N);
var I, Acc;
begin
  Acc := 0;
  for I := 1 to N do Acc := Adder.Add(Acc, 1);
  Result := Acc;
end;

function ScriptLoop(N);
var I, Acc;
begin
  Acc := 0;
  for I := 1 to N do Acc := ScriptAdd(Acc, 1);
  Result := Acc;
end;
begin
end;
)";

void RunLoop(benchmark::State& AState, const char16_t* AProc) {
  QOBRegisterWrappers();
  RegisterClassWrapper(TAdder_sw::Class());
  TAdder adder;
  TQOBScriptControl control(nullptr);
  control.SetLanguage(slPascal);
  control.Source().SetText(kScript);
  control.AddObject(WideString(u"Adder"), TAdder_sw::ToVar(&adder), false);
  control.Open(false);
  const Variant turns[] = {Variant(kTurns)};
  const WideString name(AProc);
  for (auto _ : AState) benchmark::DoNotOptimize(control.RunProc(name, turns));
  AState.SetItemsProcessed(AState.iterations() * kTurns);
  control.Close(true, true);
}

void BM_WrappedMethodCall(benchmark::State& state) {
  RunLoop(state, u"HostLoop");
}
BENCHMARK(BM_WrappedMethodCall);

void BM_ScriptFunctionCall(benchmark::State& state) {
  RunLoop(state, u"ScriptLoop");
}
BENCHMARK(BM_ScriptFunctionCall);

}  // namespace
}  // namespace qob
