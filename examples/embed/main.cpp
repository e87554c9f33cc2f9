// Embedding a script control in a C++ program: publish an object and a
// value, run the script's global code, call procedures with arguments, read
// what the script wrote, and catch a script error. Then publish a C++ class
// (a method, a property, an indexed default property and an event) to both
// script languages.
#include <array>
#include <iostream>
#include <string>

#include "host/notify_event.h"
#include "host/script_control.h"
#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "rtl/unicode.h"
#include "wrappers/system_types.h"

using namespace qob;

// What scripts see as Host: one method, Host.Print(Text).
class HostObject final : public DispatchObject {
 public:
  HRESULT GetIDsOfNames(REFIID, const char16_t** names, uint32_t count, LCID,
                        DISPID* ids) override {
    if (count == 0) return S_OK;
    if (SameText(names[0], u"Print")) {
      ids[0] = kPrint;
      return S_OK;
    }
    for (uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT Invoke(DISPID id, REFIID, LCID, uint16_t flags, DISPPARAMS* params, Variant*, EXCEPINFO*,
                 uint32_t*) override {
    if (id != kPrint || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    try {
      std::cout << "[host] " << VarToStr(params->rgvarg[0]).ToUtf8() << '\n';
    } catch (const EVariantError&) {
      return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }

 private:
  static constexpr DISPID kPrint = 1;
};

// A C++ class for scripts: a target temperature that fires OnChange, and
// readings by hour as the default property.
class TThermostat : public TPersistent {
  QOB_CREATABLE_CLASS(TThermostat, TPersistent)
 public:
  double Target() const noexcept { return FTarget; }
  void SetTarget(double AValue) {
    FTarget = AValue;
    CallNotifyEvent(OnChange, this);
  }
  void Increase(double ADelta) { SetTarget(FTarget + ADelta); }
  double Reading(int32_t AHour) const { return FReadings.at(static_cast<size_t>(AHour)); }
  void SetReading(int32_t AHour, double AValue) {
    FReadings.at(static_cast<size_t>(AHour)) = AValue;
  }

  TNotifyEvent OnChange;

 private:
  double FTarget = 20;
  std::array<double, 24> FReadings{};
};

// Its wrapper class: what scripts see of it, member by member.
class TThermostat_sw : public TQOBClassWrapperOf<TThermostat_sw, TThermostat, TObject_sw> {
 public:
  void RegisterMembers(TQOBClassWrapperData& AData) const override {
    TQOBMembers<TThermostat> m(AData);
    m.Method<&TThermostat::Increase>(u"Increase");
    m.Property<&TThermostat::Target, &TThermostat::SetTarget>(u"Target");
    m.Property<&TThermostat::Reading, &TThermostat::SetReading>(u"Reading", true);
    m.Event<&TThermostat::OnChange, &TNotifyEventWrapperClass>(u"OnChange");
  }
};

constexpr char16_t kPascalThermostat[] =
    uR"(
procedure Changed(Sender);
begin
  Host.Print('Pascal saw the target change to ' + VarToStr(Sender.Target));
end;

begin
  Thermostat.OnChange := @Changed;
  Thermostat.Increase(1.5);
  Thermostat.Reading[6] := 18;
  Thermostat[7] := 19.5;
  Host.Print('readings at 6 and 7: ' + VarToStr(Thermostat[6]) + ' ' + VarToStr(Thermostat.Reading[7]));
end;
)";

constexpr char16_t kVbThermostat[] =
    uR"(
Sub Changed(Sender)
  Host.Print "VB saw the target change to " & Sender.Target
End Sub

Thermostat.OnChange = GetRef("Changed")
Thermostat.Target = 22
Thermostat.Reading(8) = 21
Thermostat(9) = 23.5
Host.Print "readings at 8 and 9: " & Thermostat(8) & " " & Thermostat.Reading(9)
)";

// Runs one script against the published thermostat.
void RunWithThermostat(TQOBScriptLanguage ALanguage, const char16_t* ASource,
                       TThermostat& AThermostat, const Variant& AHost) {
  TQOBScriptControl script(nullptr);
  script.SetLanguage(ALanguage);
  script.Source().SetText(ASource);
  script.AddObject(u"Host", AHost, false);
  script.AddObject(u"Thermostat", TThermostat_sw::ToVar(&AThermostat), false);
  script.Open(true);
  // The handler the script installed runs when C++ changes the target.
  AThermostat.SetTarget(AThermostat.Target() + 1);
  script.Close(true, true);  // frees the script's handlers and unhooks them
  std::cout << "handler still installed: " << AThermostat.OnChange.Assigned() << '\n';
}

constexpr char16_t kScript[] =
    uR"(
var Total = 0;

procedure Add(N);
begin
  Total := Total + N;
  Host.Print('added ' + IntToStr(N) + ', total ' + IntToStr(Total));
end;

function Average(A; B);
begin
  Result := (A + B) / 2;
end;

begin
  Host.Print('global code runs at Open; Limit is ' + IntToStr(Limit));
  Limit := Limit * 2;
end;
)";

int main() {
  TQOBScriptControl script(nullptr);
  script.SetLanguage(slPascal);
  script.Source().SetText(kScript);
  // Objects and values can be published before the script is prepared.
  script.AddObject(u"Host", Variant(ComPtr<IDispatch>(new HostObject()).get()), false);
  script.AddOrSetValue(u"Limit", Variant(10));

  try {
    script.Open(true);  // compiles and runs the global code; closes again on an error

    const Variant four[] = {Variant(4)};
    script.RunProc(u"Add", four);
    script.RunProc(u"Add", four);
    const Variant pair[] = {Variant(3), Variant(8)};
    std::cout << "Average(3, 8) = " << VarToStr(script.RunProc(u"Average", pair)).ToUtf8() << '\n';
    std::cout << "Total = " << VarToStr(script.ReadVar(u"Total")).ToUtf8() << '\n';

    // Values are shared: the script doubled Limit while its global code ran.
    Variant limit;
    if (script.TryReadValue(u"Limit", limit))
      std::cout << "Limit = " << VarToStr(limit).ToUtf8() << '\n';

    script.RunProc(u"Subtract", four);  // there is no such procedure
  } catch (const Exception& e) {
    // Messages carry the script's position unless ExceptionSourceInfo is off.
    std::cout << "script error: " << e.Message().ToUtf8() << '\n';
  }
  script.Close(true, true);

  // Wrapper classes are registered once, before scripts see their objects.
  QOBRegisterWrappers();
  RegisterClassWrapper(TThermostat_sw::Class());
  TThermostat thermostat;
  const Variant host(ComPtr<IDispatch>(new HostObject()).get());
  try {
    RunWithThermostat(slPascal, kPascalThermostat, thermostat, host);
    RunWithThermostat(slNativeVb, kVbThermostat, thermostat, host);
  } catch (const Exception& e) {
    std::cout << "script error: " << e.Message().ToUtf8() << '\n';
  }
  return 0;
}
