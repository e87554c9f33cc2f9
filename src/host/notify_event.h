// Notify events: bound methods that receive the sender only. They are held
// as TMethod so that they can live in published event properties.
#pragma once

#include "rtl/event_signature.h"

namespace qob {

using TNotifyEvent = TMethod;
using TNotifyEventSignature = TEventSignature<TObject*>;
// The type record of notify event properties.
inline constexpr TTypeRecord kNotifyEventType{tkMethod, u"TNotifyEvent"};
// The code of a notify event: the bound object, then the sender.
using TNotifyEventCode = TNotifyEventSignature::TCode;

inline TNotifyEvent MakeNotifyEvent(TNotifyEventCode ACode, void* AData) noexcept {
  return TNotifyEventSignature::Make(ACode, AData);
}

// A notify event bound to `AObject`'s member function `Method`.
template <class C, void (C::*Method)(TObject*)>
TNotifyEvent MakeNotifyEvent(C* AObject) noexcept {
  return TNotifyEventSignature::Of<C, Method>(AObject);
}

inline void CallNotifyEvent(const TNotifyEvent& AEvent, TObject* ASender) {
  TNotifyEventSignature::Call(AEvent, ASender);
}

}  // namespace qob
