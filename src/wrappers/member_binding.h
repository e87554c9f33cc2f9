// Members from member pointers: templates that generate the invoke
// procedures of methods, properties (getter and setter), fields, class-level
// functions and constructors, deduce their parameter counts and convert
// arguments and results through TQOBValue of each C++ type.
//
//   void RegisterMembers(TQOBClassWrapperData& AData) const override {
//     TQOBMembers<TCounter> m(AData);
//     m.Method<&TCounter::Add>(u"Add");
//     m.Property<&TCounter::Value, &TCounter::SetValue>(u"Value");
//   }
//
// A parameter taken by non-const reference is a `var` parameter: its new
// value is written back into a by-reference argument after the call.
#pragma once

#include <cstddef>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "wrappers/event_wrapper.h"
#include "wrappers/value_conversions.h"

namespace qob {

namespace binding {

template <class T>
using Plain = std::remove_cvref_t<T>;

// One argument converted for the call, written back afterwards for `var` parameters.
template <class T>
class Arg {
 public:
  explicit Arg(const Variant& AArg) : FValue(TQOBValue<Plain<T>>::FromVar(AArg)) {}
  const Plain<T>& Get() const noexcept { return FValue; }
  void WriteBack(const Variant&) const {}

 private:
  Plain<T> FValue;
};

template <class T>
class Arg<T&> {
 public:
  explicit Arg(const Variant& AArg) : FValue(TQOBValue<Plain<T>>::FromVar(AArg)) {}
  T& Get() noexcept { return FValue; }
  void WriteBack(const Variant& AArg) const {
    if constexpr (!std::is_const_v<T>) QOBWriteBack(AArg, TQOBValue<Plain<T>>::ToVar(FValue));
  }

 private:
  Plain<T> FValue;
};

// Calls `AFunc` with arguments converted from `AArgs`, converts the result.
template <class R, class... A, class F, size_t... I>
Variant CallConverted(F&& AFunc, const Variant* AArgs, std::index_sequence<I...>) {
  std::tuple<Arg<A>...> args{Arg<A>(AArgs[I])...};
  Variant result;
  if constexpr (std::is_void_v<R>)
    AFunc(std::get<I>(args).Get()...);
  else
    result = TQOBValue<Plain<R>>::ToVar(AFunc(std::get<I>(args).Get()...));
  (std::get<I>(args).WriteBack(AArgs[I]), ...);
  return result;
}

// The object an instance member works on: a host object (class wrappers)
// or the record a record wrapper holds.
template <class C>
C& SelfOf(const TQOBInvokeObj& AObj) {
  if constexpr (std::is_base_of_v<TObject, C>) {
    return *static_cast<C*>(AObj.Object);
  } else {
    return static_cast<TQOBRecordValueWrapper<C>*>(AObj.Wrapper)->Value();
  }
}

// What a member pointer or function pointer is.
template <class F>
struct Signature;
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
  using Result = R;
  using Class = C;
  static constexpr size_t Arity = sizeof...(A);
  template <auto M>
  static Variant Call(C& ASelf, const Variant* AArgs) {
    return CallConverted<R, A...>([&](auto&&... a) -> R { return (ASelf.*M)(a...); }, AArgs,
                                  std::index_sequence_for<A...>{});
  }
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> : Signature<R (C::*)(A...)> {
  template <auto M>
  static Variant Call(const C& ASelf, const Variant* AArgs) {
    return CallConverted<R, A...>([&](auto&&... a) -> R { return (ASelf.*M)(a...); }, AArgs,
                                  std::index_sequence_for<A...>{});
  }
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

// Plain functions; a first parameter of type TClass receives the class the
// call is made on (the object's actual class, or the type's own).
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  static constexpr bool TakesClass = false;
  static constexpr size_t Arity = sizeof...(A);
  template <auto F>
  static Variant Call(const TQOBInvokeObj&, const Variant* AArgs) {
    return CallConverted<R, A...>([](auto&&... a) -> R { return F(a...); }, AArgs,
                                  std::index_sequence_for<A...>{});
  }
};
template <class R, class... A>
struct Signature<R (*)(TClass, A...)> {
  using Result = R;
  static constexpr bool TakesClass = true;
  static constexpr size_t Arity = sizeof...(A);
  template <auto F>
  static Variant Call(const TQOBInvokeObj& AObj, const Variant* AArgs) {
    return CallConverted<R, A...>([&](auto&&... a) -> R { return F(AObj.Class, a...); }, AArgs,
                                  std::index_sequence_for<A...>{});
  }
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class... A>
struct Signature<R (*)(TClass, A...) noexcept> : Signature<R (*)(TClass, A...)> {};

template <auto M>
Variant InvokeMethod(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool) {
  using S = Signature<decltype(M)>;
  return S::template Call<M>(SelfOf<typename S::Class>(AObj), AArgs);
}

template <auto F>
Variant InvokeFunction(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool) {
  return Signature<decltype(F)>::template Call<F>(AObj, AArgs);
}

// A property: the getter takes the index parameters, the setter the same
// parameters and then the value. A nullptr setter makes it read-only.
template <auto Getter, auto Setter>
Variant InvokeProperty(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  using G = Signature<decltype(Getter)>;
  auto& self = SelfOf<typename G::Class>(AObj);
  if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>) {
    if (!IsGet) return Signature<decltype(Setter)>::template Call<Setter>(self, AArgs);
  }
  return G::template Call<Getter>(self, AArgs);
}

template <class M>
struct FieldOf;
template <class T, class C>
struct FieldOf<T C::*> {
  using Type = T;
  using Class = C;
};

template <auto Field>
Variant InvokeField(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  using F = FieldOf<decltype(Field)>;
  auto& self = SelfOf<typename F::Class>(AObj);
  if (IsGet) return TQOBValue<typename F::Type>::ToVar(self.*Field);
  self.*Field = TQOBValue<typename F::Type>::FromVar(AArgs[0]);
  return {};
}

// A constructor from a factory returning std::unique_ptr<C> (or C*): the
// script owns what it creates.
template <auto Factory>
Variant InvokeFactory(TQOBInvokeObj&, const Variant* AArgs, int32_t, bool) {
  using S = Signature<decltype(Factory)>;
  using R = typename S::Result;
  Variant result;
  auto call = [&](auto&&... a) {
    result = ClassWrapperToVarOwned(std::unique_ptr<TObject>(Factory(a...)));
  };
  [&]<class... A>(R (*)(A...)) {
    CallConverted<void, A...>(call, AArgs, std::index_sequence_for<A...>{});
  }(Factory);
  return result;
}

// An event property backed by a TMethod field; scripts assign handler objects.
// A script's handler is remembered by its control, which resets the field
// when it frees its handlers.
template <auto FieldPtr, const TQOBEventWrapperClass& (*EventClass)()>
Variant InvokeEventField(TQOBInvokeObj& AObj, const Variant* AArgs, int32_t, bool IsGet) {
  using C = typename FieldOf<decltype(FieldPtr)>::Class;
  static_assert(std::is_base_of_v<TObject, C>, "event properties belong to host objects");
  C& self = SelfOf<C>(AObj);
  if (IsGet) return EventMethodToVar(self.*FieldPtr, EventClass());
  TQOBScriptControl* control = nullptr;
  const TMethod method = VarToEventMethod(AArgs[0], EventClass(), &control);
  self.*FieldPtr = method;
  if (control)
    QOBRememberHookedEvent(
        *control, &self,
        [](TObject* AInstance, const TMethod& AHandler) {
          C& instance = static_cast<C&>(*AInstance);
          if (instance.*FieldPtr == AHandler) instance.*FieldPtr = TMethod();
        },
        method);
  return {};
}

template <class T>
const TQOBTypeWrapperClass* WrapperOf() {
  if constexpr (std::is_void_v<T>)
    return nullptr;
  else
    return TQOBValue<Plain<T>>::Wrapper();
}

}  // namespace binding

// Registration of members of host class (or record) C into a wrapper
// class's data.
template <class C>
class TQOBMembers {
 public:
  explicit TQOBMembers(TQOBMembersData& AData) noexcept : FData(AData) {}

  // An instance method; a function when it returns a value.
  template <auto M>
  void Method(std::u16string_view AName) {
    using S = binding::Signature<decltype(M)>;
    AddRoutine<typename S::Result>(AName, &binding::InvokeMethod<M>, S::Arity, false);
  }
  // A class-level function (a plain function, optionally taking the class first).
  template <auto F>
  void ClassMethod(std::u16string_view AName) {
    using S = binding::Signature<decltype(F)>;
    AddRoutine<typename S::Result>(AName, &binding::InvokeFunction<F>, S::Arity, true);
  }
  // A property from a getter and a setter (nullptr: read-only); index
  // parameters of the getter make it an indexed property.
  template <auto Getter, auto Setter = nullptr>
  void Property(std::u16string_view AName, bool AIsDefault = false) {
    using G = binding::Signature<decltype(Getter)>;
    FData.AddProperty(AName, &binding::InvokeProperty<Getter, Setter>,
                      binding::WrapperOf<typename G::Result>(), true,
                      !std::is_same_v<decltype(Setter), std::nullptr_t>,
                      static_cast<int32_t>(G::Arity), false, AIsDefault);
  }
  template <auto FieldPtr>
  void Field(std::u16string_view AName) {
    using F = binding::FieldOf<decltype(FieldPtr)>;
    FData.AddField(AName, &binding::InvokeField<FieldPtr>, binding::WrapperOf<typename F::Type>());
  }
  // An event property backed by a TMethod field, of the event type of `EventClass`.
  template <auto FieldPtr, const TQOBEventWrapperClass& (*EventClass)()>
  void Event(std::u16string_view AName) {
    FData.AddProperty(AName, &binding::InvokeEventField<FieldPtr, EventClass>, &EventClass(), true,
                      true, 0, false, false);
  }
  // A constructor from a factory function; scripts own the objects it makes.
  template <auto Factory>
  void Constructor(std::u16string_view AName) {
    FData.AddConstructor(AName, &binding::InvokeFactory<Factory>,
                         static_cast<int32_t>(binding::Signature<decltype(Factory)>::Arity), false);
  }

  TQOBMembersData& Data() noexcept { return FData; }

 private:
  template <class R>
  void AddRoutine(std::u16string_view AName, TQOBInvokeProc AProc, size_t AArity, bool AIsMeta) {
    const auto count = static_cast<int32_t>(AArity);
    if constexpr (std::is_void_v<R>) {
      if (AIsMeta)
        FData.AddClassProcedure(AName, AProc, count, false);
      else
        FData.AddProcedure(AName, AProc, count, false);
    } else {
      if (AIsMeta)
        FData.AddClassFunction(AName, AProc, binding::WrapperOf<R>(), count, false);
      else
        FData.AddFunction(AName, AProc, binding::WrapperOf<R>(), count, false);
    }
  }

  TQOBMembersData& FData;
};

}  // namespace qob
