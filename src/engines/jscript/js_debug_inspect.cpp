// The inspection side of TJSDebug: locals, evaluation and members of
// objects in a frame of a break. The heap answers through the transport
// while it is paused in its own break; while the thread is stopped in
// another engine it waits in a call out, and the same requests are served
// in place on that thread.
#include "activescript/debug_property.h"
#include "duktape.h"
#include "engines/jscript/js_debug.h"
#include "engines/jscript/js_engine_state.h"
#include "engines/jscript/js_text.h"

// Appended to Duktape's source by the build (duk_debug_in_call.inc).
int qob_duk_debug_command_in_call(duk_context* ctx, const char* in, duk_size_t in_len,
                                  void (*out)(void* udata, const char* data, duk_size_t len),
                                  void* out_udata);

namespace qob::jscript {

namespace {

// The global stash's array of objects a break's replies named.
constexpr const char* kPinsKey =
    "\xFF"
    "qobDebugPins";

}  // namespace

// The members of a JavaScript object, read through the protocol during the
// break the object was listed in.
std::vector<ComPtr<IDebugProperty>> TJSDebug::ObjectMembers(
    const std::string& APointer, const std::shared_ptr<TDebugBreak>& ABreak, bool AInCall) {
  constexpr int64_t kMostMembers = 1000;
  TDukMessage reply;
  TDukRequest request(dcGetObjPropDescRange);
  request.HeapPtr(APointer).Int(0).Int(kMostMembers);
  if (!Ask(ABreak, AInCall, request, reply)) throw EDebugBreakEnded();
  std::vector<ComPtr<IDebugProperty>> members;
  constexpr int64_t kAccessor = 0x08, kHidden = 0x200, kSymbol = 0x100;
  size_t i = 0;
  while (i + 1 < reply.Values.size()) {
    const int64_t flags = reply.Values[i].Int;
    const TDukValue& key = reply.Values[i + 1];
    if (flags & kAccessor) {
      i += 4;
      if (!(flags & (kHidden | kSymbol)))
        members.push_back(ComPtr<IDebugProperty>(
            new TDebugProperty(FromCesu8(key.Text()), u"accessor", u"[accessor]", 0)));
      continue;
    }
    if (i + 2 >= reply.Values.size()) break;
    const TDukValue& value = reply.Values[i + 2];
    i += 3;
    if (value.Kind == TDukValue::kUnused || key.Kind == TDukValue::kNull ||
        (flags & (kHidden | kSymbol)))
      continue;
    members.push_back(PropertyOf(key.Text(), value, ABreak, AInCall));
  }
  return members;
}

bool TJSDebug::Exchange(const std::shared_ptr<TDebugBreak>& ABreak, const TDukRequest& ARequest,
                        TDukMessage& AReply) {
  auto state = std::make_shared<std::pair<bool, TDukMessage>>();
  ABreak->Post([this, ARequest, state] {
    std::lock_guard guard(FLock);
    Send(ARequest, [state](const TDukMessage& AMessage) {
      state->second = AMessage;
      state->first = true;
    });
  });
  std::unique_lock lock(FLock);
  // Every wake-up checks the reply, the heap and the break: never for ever.
  FEvent.wait(lock, [&] { return state->first || !FAttached || ABreak->Ended(); });
  if (!state->first) return false;
  AReply = std::move(state->second);
  return AReply.Marker == dmReply;
}

bool TJSDebug::ExchangeInCall(const TDukRequest& ARequest, TDukMessage& AReply) {
  if (!FCtx || FState.Closed()) return false;
  TDukReader reader(true);
  const std::string bytes = ARequest.Bytes();
  if (!qob_duk_debug_command_in_call(
          FCtx, bytes.data(), bytes.size(),
          [](void* AUdata, const char* AData, duk_size_t ALength) {
            static_cast<TDukReader*>(AUdata)->Append(AData, ALength);
          },
          &reader))
    return false;
  std::optional<TDukMessage> reply = reader.Next();
  if (!reply) return false;
  AReply = std::move(*reply);
  if (AReply.Marker != dmReply) return false;
  Pin(AReply);
  return true;
}

void TJSDebug::Pin(const TDukMessage& AReply) {
  duk_context* ctx = FCtx;
  duk_idx_t pins = -1;
  for (const TDukValue& value : AReply.Values) {
    if (!value.IsObject() || value.Bytes.size() != sizeof(void*)) continue;
    if (pins < 0) {
      duk_push_global_stash(ctx);
      if (!duk_get_prop_string(ctx, -1, kPinsKey)) {
        duk_pop(ctx);
        duk_push_array(ctx);
        duk_dup_top(ctx);
        duk_put_prop_string(ctx, -3, kPinsKey);
      }
      pins = duk_get_top_index(ctx);
    }
    // The protocol writes pointers most significant byte first.
    uintptr_t address = 0;
    for (const char byte : value.Bytes) address = (address << 8) | static_cast<uint8_t>(byte);
    duk_push_heapptr(ctx, reinterpret_cast<void*>(address));
    duk_put_prop_index(ctx, pins, static_cast<duk_uarridx_t>(duk_get_length(ctx, pins)));
  }
  if (pins >= 0) duk_pop_2(ctx);
}

void TJSDebug::Unpin() {
  if (!FCtx || FState.Closed()) return;
  duk_push_global_stash(FCtx);
  duk_del_prop_string(FCtx, -1, kPinsKey);
  duk_pop(FCtx);
}

bool TJSDebug::Ask(const std::shared_ptr<TDebugBreak>& ABreak, bool AInCall,
                   const TDukRequest& ARequest, TDukMessage& AReply) {
  if (!AInCall) return Exchange(ABreak, ARequest, AReply);
  bool answered = false;
  // The stopped thread is the heap's; Run raises when the break ends first.
  ABreak->Run([&] { answered = ExchangeInCall(ARequest, AReply); });
  return answered;
}

bool TJSDebug::CheckBreak(const std::shared_ptr<TDebugBreak>& ABreak, const TDebugFrame& AFrame) {
  if (!AFrame.Inspectable || AFrame.Handle >= 0) throw EDebugBreakEnded();
  if (const auto* inCall = static_cast<const TInCallFrame*>(AFrame.Native.get())) {
    if (inCall->BreakId != ABreak->BreakId() || ABreak->Ended()) throw EDebugBreakEnded();
    return true;
  }
  std::lock_guard guard(FLock);
  // Only frames the heap listed in the break it is paused in now.
  if (!FBreak || FBreak != ABreak) throw EDebugBreakEnded();
  return false;
}

ComPtr<IDebugProperty> TJSDebug::PropertyOf(const std::string& AName, const TDukValue& AValue,
                                            const std::shared_ptr<TDebugBreak>& ABreak,
                                            bool AInCall) {
  TDebugProperty::TMembers members;
  if (AValue.IsObject())
    members = [this, pointer = AValue.Bytes, ABreak, AInCall] {
      return ObjectMembers(pointer, ABreak, AInCall);
    };
  return ComPtr<IDebugProperty>(
      new TDebugProperty(FromCesu8(AName), FromCesu8(AValue.TypeName()), FromCesu8(AValue.Text()),
                         DBGPROP_ATTRIB_ACCESS_PUBLIC, std::move(members)));
}

ComPtr<IDebugProperty> TJSDebug::GetLocals(const std::shared_ptr<TDebugBreak>& ABreak,
                                           const TDebugFrame& AFrame) {
  const bool inCall = CheckBreak(ABreak, AFrame);
  TDukMessage reply;
  if (!Ask(ABreak, inCall, TDukRequest(dcGetLocals).Int(AFrame.Handle), reply))
    throw EDebugBreakEnded();
  // The root answers the locals listed now; members of objects are read when expanded.
  std::vector<ComPtr<IDebugProperty>> items;
  for (size_t i = 0; i + 1 < reply.Values.size(); i += 2)
    items.push_back(PropertyOf(reply.Values[i].Bytes, reply.Values[i + 1], ABreak, inCall));
  return ComPtr<IDebugProperty>(
      new TDebugProperty(u"Locals", u"", u"", 0, [items = std::move(items), ABreak] {
        if (ABreak->Ended()) throw EDebugBreakEnded();
        return items;
      }));
}

void TJSDebug::Evaluate(const std::shared_ptr<TDebugBreak>& ABreak, const TDebugFrame& AFrame,
                        const WideString& AExpr, TEvalDone ADone) {
  const bool inCall = CheckBreak(ABreak, AFrame);
  const std::string expr = ToCesu8(AExpr.view());
  TDukRequest request = TDukRequest(dcEval).Int(AFrame.Handle).String(expr);
  // Run on the stopped thread. A request the break or the heap drops
  // completes with an abort.
  if (inCall) {
    ABreak->Post([this, ABreak, request, expr, ADone] {
      TDukMessage reply;
      if (ExchangeInCall(request, reply)) EvalReplied(ABreak, true, expr, ADone, reply);
    });
    return;
  }
  // Sent to the paused heap; the reply comes as it reads the request.
  ABreak->Post([this, ABreak, request, expr, ADone] {
    std::lock_guard guard(FLock);
    if (!FAttached) return;
    Send(request, [this, ABreak, expr, ADone](const TDukMessage& AReply) {
      EvalReplied(ABreak, false, expr, ADone, AReply);
    });
  });
}

void TJSDebug::EvalReplied(const std::shared_ptr<TDebugBreak>& ABreak, bool AInCall,
                           const std::string& AExpr, const TEvalDone& ADone,
                           const TDukMessage& AReply) {
  if (AReply.Marker != dmReply || AReply.Values.size() < 2) return;
  const bool failed = AReply.Values[0].Int != 0;
  if (!failed) {
    ADone(S_OK, PropertyOf(AExpr, AReply.Values[1], ABreak, AInCall));
    return;
  }
  ADone(DISP_E_EXCEPTION, ComPtr<IDebugProperty>(new TDebugProperty(
                              FromCesu8(AExpr), u"Error", FromCesu8(AReply.Values[1].Text()), 0)));
}

}  // namespace qob::jscript
