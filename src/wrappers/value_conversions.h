// How each C++ type crosses between host code and scripts: TQOBValue<T>
// converts to and from Variants and names the wrapper class of the type
// (whose debug type the members of that type report).
#pragma once

#include <cstdint>
#include <type_traits>

#include "ole/variant_convert.h"
#include "wrappers/class_wrapper.h"
#include "wrappers/pred_types.h"
#include "wrappers/record_wrapper.h"

namespace qob {

// Wrapper classes of the System unit that conversions name.
const TQOBClassWrapperClass& TObjectWrapperClass();
const TQOBTypeWrapperClass& TClassWrapperClass();

template <class T, class Enable = void>
struct TQOBValue;

// A predefined type: `Convert` reads the host value from a Variant.
template <class T, TQOBPredType Pred, auto Convert>
struct TQOBPredValue {
  static const TQOBTypeWrapperClass* Wrapper() { return &PredTypeWrapper(Pred); }
  static T FromVar(const Variant& V) { return static_cast<T>(Convert(V.Deref())); }
};

template <>
struct TQOBValue<bool> : TQOBPredValue<bool, TQOBPredType::Boolean, &VarToBool> {
  static Variant ToVar(bool AValue) { return Variant(AValue); }
};
template <>
struct TQOBValue<int32_t> : TQOBPredValue<int32_t, TQOBPredType::Integer, &VarToInt32> {
  static Variant ToVar(int32_t AValue) { return Variant(AValue); }
};
template <>
struct TQOBValue<int16_t> : TQOBPredValue<int16_t, TQOBPredType::SmallInt, &VarToInt32> {
  static Variant ToVar(int16_t AValue) { return Variant(int32_t{AValue}); }
};
template <>
struct TQOBValue<int8_t> : TQOBPredValue<int8_t, TQOBPredType::ShortInt, &VarToInt32> {
  static Variant ToVar(int8_t AValue) { return Variant(int32_t{AValue}); }
};
template <>
struct TQOBValue<uint8_t> : TQOBPredValue<uint8_t, TQOBPredType::Byte, &VarToInt32> {
  static Variant ToVar(uint8_t AValue) { return Variant(int32_t{AValue}); }
};
template <>
struct TQOBValue<uint16_t> : TQOBPredValue<uint16_t, TQOBPredType::Word, &VarToInt32> {
  static Variant ToVar(uint16_t AValue) { return Variant(int32_t{AValue}); }
};
// Unsigned 32-bit values reach scripts as the Integer of the same bits.
template <>
struct TQOBValue<uint32_t> : TQOBPredValue<uint32_t, TQOBPredType::Cardinal, &VarToInt64> {
  static Variant ToVar(uint32_t AValue) { return Variant(static_cast<int32_t>(AValue)); }
};
template <>
struct TQOBValue<int64_t> : TQOBPredValue<int64_t, TQOBPredType::Int64, &VarToInt64> {
  static Variant ToVar(int64_t AValue) { return Variant(AValue); }
};
// Unsigned 64-bit values likewise reach scripts as the Int64 of the same
// bits; a floating value beyond Int64 but within the unsigned range keeps
// its value.
uint64_t QOBVarToUInt64(const Variant& V);
template <>
struct TQOBValue<uint64_t> : TQOBPredValue<uint64_t, TQOBPredType::UInt64, &QOBVarToUInt64> {
  static Variant ToVar(uint64_t AValue) { return Variant(static_cast<int64_t>(AValue)); }
};
template <>
struct TQOBValue<double> : TQOBPredValue<double, TQOBPredType::Double, &VarToDouble> {
  static Variant ToVar(double AValue) { return Variant(AValue); }
};
template <>
struct TQOBValue<float> : TQOBPredValue<float, TQOBPredType::Single, &VarToDouble> {
  static Variant ToVar(float AValue) { return Variant(double{AValue}); }
};
template <>
struct TQOBValue<WideString> : TQOBPredValue<WideString, TQOBPredType::String, &VarToStr> {
  static Variant ToVar(const WideString& AValue) { return Variant(AValue); }
};
template <>
struct TQOBValue<Variant> {
  static const TQOBTypeWrapperClass* Wrapper() { return &PredTypeWrapper(TQOBPredType::Variant); }
  static Variant ToVar(const Variant& AValue) { return AValue.Deref(); }
  static Variant FromVar(const Variant& V) { return V.Deref(); }
};
template <>
struct TQOBValue<TClass> {
  static const TQOBTypeWrapperClass* Wrapper() { return &TClassWrapperClass(); }
  static Variant ToVar(TClass AValue) { return ClassToVar(AValue); }
  static TClass FromVar(const Variant& V) { return ClassFromVar(V, nullptr); }
};
// Host objects: the one wrapper of each object, checked against the class.
template <class T>
struct TQOBValue<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
  static const TQOBTypeWrapperClass* Wrapper() { return &TObjectWrapperClass(); }
  static Variant ToVar(T* AValue) { return ClassWrapperToVar(AValue); }
  static T* FromVar(const Variant& V) {
    return static_cast<T*>(ClassWrapperFromVar(V, T::StaticClass()));
  }
};

// Records published through a record wrapper class W: `QOB_RECORD_VALUE(R, W)`.
template <class R, class W>
struct TQOBRecordValue {
  static const TQOBTypeWrapperClass* Wrapper() { return &W::Class(); }
  static Variant ToVar(const R& AValue) { return W::ToVar(AValue); }
  static R FromVar(const Variant& V) { return W::FromVar(V); }
};
#define QOB_RECORD_VALUE(R, W) \
  template <>                  \
  struct TQOBValue<R> : TQOBRecordValue<R, W> {};

// Stores `AValue` into a by-reference argument: a whole Variant into a
// by-reference Variant, a converted value into another by-reference target
// (a type mismatch when it cannot take one). A value argument receives nothing.
void QOBWriteBack(const Variant& AArg, const Variant& AValue);

}  // namespace qob
