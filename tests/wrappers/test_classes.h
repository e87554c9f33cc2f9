// Host classes that the wrapper tests publish, with their wrapper classes,
// and a raw IDispatch call that answers the HRESULT.
#pragma once

#include <atomic>
#include <vector>

#include "host/notify_event.h"
#include "ole/dispatch_object.h"
#include "wrappers/system_types.h"

namespace qob::wrappertest {

// A counter with a method, a property, an indexed default property, a
// `var` parameter, a class-level function and an event.
class TCounter : public TPersistent {
  QOB_CREATABLE_CLASS(TCounter, TPersistent)
 public:
  TCounter() { ++Alive; }
  ~TCounter() override { --Alive; }

  int32_t Add(int32_t ADelta) { return FValue += ADelta; }
  int32_t Value() const noexcept { return FValue; }
  void SetValue(int32_t AValue) {
    FValue = AValue;
    CallNotifyEvent(OnChange, this);
  }
  WideString Item(int32_t AIndex) const { return WideString(u"item ") + VarToStr(Variant(AIndex)); }
  void SetItem(int32_t AIndex, const WideString& AText) { FLastItem = {AIndex, AText}; }
  void Twice(int32_t& AValue) const { AValue *= 2; }
  TCounter* Me() noexcept { return this; }
  static WideString Describe(TClass AClass) {
    return WideString(u"class ") + WideString(AClass->Name);
  }

  std::pair<int32_t, WideString> FLastItem;
  TNotifyEvent OnChange;
  int32_t FTag = 0;
  static inline std::atomic<int> Alive{0};

 private:
  int32_t FValue = 0;
};

// Adds a member and replaces Add by name; inherits the rest.
class TSubCounter : public TCounter {
  QOB_CREATABLE_CLASS(TSubCounter, TCounter)
 public:
  int32_t AddTwice(int32_t ADelta) { return Add(2 * ADelta); }
  static std::unique_ptr<TSubCounter> CreateWith(int32_t AStart) {
    auto counter = std::make_unique<TSubCounter>();
    counter->Add(AStart);
    return counter;
  }
};

// Has no wrapper of its own: published with TCounter's.
class TPlainCounter : public TSubCounter {
  QOB_CREATABLE_CLASS(TPlainCounter, TSubCounter)
};

class TCounter_sw : public TQOBClassWrapperOf<TCounter_sw, TCounter, TObject_sw> {
 public:
  void RegisterMembers(TQOBClassWrapperData& AData) const override {
    TQOBMembers<TCounter> m(AData);
    m.Method<&TCounter::Add>(u"Add");
    m.Property<&TCounter::Value, &TCounter::SetValue>(u"Value");
    m.Property<&TCounter::Value>(u"ReadOnlyValue");
    m.Property<&TCounter::Item, &TCounter::SetItem>(u"Item", true);
    m.Method<&TCounter::Twice>(u"Twice");
    m.Property<&TCounter::Me>(u"Me");
    m.ClassMethod<&TCounter::Describe>(u"Describe");
    m.Field<&TCounter::FTag>(u"Tag");
    m.Event<&TCounter::OnChange, &TNotifyEventWrapperClass>(u"OnChange");
  }
};

class TSubCounter_sw : public TQOBClassWrapperOf<TSubCounter_sw, TSubCounter, TCounter_sw> {
 public:
  void RegisterMembers(TQOBClassWrapperData& AData) const override {
    TQOBMembers<TSubCounter> m(AData);
    m.Method<&TSubCounter::AddTwice>(u"AddTwice");
    m.Method<&TSubCounter::AddTwice>(u"Add");
    m.Constructor<&TSubCounter::CreateWith>(u"Create");
  }
};

// Publishes the library's wrappers and the test classes (once).
inline void RegisterTestWrappers() {
  QOBRegisterWrappers();
  RegisterClassWrapper(TCounter_sw::Class());
  RegisterClassWrapper(TSubCounter_sw::Class());
  RegisterPublishedProperties(
      TCounter::StaticClass(),
      {EventProperty<TCounter, &TCounter::OnChange>(u"OnChange", &kNotifyEventType)});
}

inline ComPtr<IDispatch> DispatchOf(const Variant& AValue) {
  return ComPtr<IDispatch>(AValue.Deref().VDispatch);
}

// IDispatch::Invoke with `AArgs` in source order; the HRESULT as it comes.
inline HRESULT RawInvoke(IDispatch* AObject, DISPID AId, uint16_t AFlags,
                         std::vector<Variant> AArgs, Variant* AResult = nullptr,
                         EXCEPINFO* AInfo = nullptr) {
  std::vector<Variant> reversed(AArgs.rbegin(), AArgs.rend());
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), nullptr, static_cast<uint32_t>(reversed.size()), 0};
  if (AFlags & DISPATCH_PROPERTYPUT) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  return AObject->Invoke(AId, IID_NULL, 0, AFlags, &params, AResult, AInfo, nullptr);
}

inline DISPID IdOf(IDispatch* AObject, const char16_t* AName) {
  DISPID id = DISPID_UNKNOWN;
  AObject->GetIDsOfNames(IID_NULL, &AName, 1, 0, &id);
  return id;
}

// Calls a procedure by name without asking for a result, as a script
// statement does; failures raise EOleException with the callee's message.
inline void CallProc(IDispatch* AObject, const char16_t* AName, std::vector<Variant> AArgs = {}) {
  EXCEPINFO info;
  const HRESULT hr =
      RawInvoke(AObject, IdOf(AObject, AName), DISPATCH_METHOD, AArgs, nullptr, &info);
  if (hr == DISP_E_EXCEPTION) throw EOleException(info.bstrDescription, info.scode);
  if (Failed(hr)) throw EOleException(WideString(), hr);
}

}  // namespace qob::wrappertest
