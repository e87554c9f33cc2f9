// Events with parameters as bound methods: an event property holds a TMethod
// whose code takes the bound object first, then the event's parameters.
// TEventSignature<Args...> binds handlers of one such signature and calls
// them, so that the untyped TMethod is only ever made and called through the
// same parameter list.
#pragma once

#include "rtl/persistent.h"

namespace qob {

template <class... TArgs>
struct TEventSignature {
  using TCode = void (*)(void* AData, TArgs... AArgs);

  static TMethod Make(TCode ACode, void* AData) noexcept {
    return {reinterpret_cast<TMethod::TCode>(ACode), AData};
  }

  // AObject's member function Method.
  template <class C, void (C::*Method)(TArgs...)>
  static TMethod Of(C* AObject) noexcept {
    return Make([](void* AData, TArgs... AArgs) { (static_cast<C*>(AData)->*Method)(AArgs...); },
                AObject);
  }

  // A callable object (a lambda, say) that the caller keeps alive for as long
  // as an event holds the method.
  template <class F>
  static TMethod Bind(F& ACallable) noexcept {
    return Make([](void* AData, TArgs... AArgs) { (*static_cast<F*>(AData))(AArgs...); },
                &ACallable);
  }

  // Calls AEvent when it is assigned.
  static void Call(const TMethod& AEvent, TArgs... AArgs) {
    if (AEvent.Assigned()) reinterpret_cast<TCode>(AEvent.Code)(AEvent.Data, AArgs...);
  }
};

}  // namespace qob
