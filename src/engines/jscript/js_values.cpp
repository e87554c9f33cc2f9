/*
 * Converts values between COM variants and Duktape, and wraps host IDispatch objects as JavaScript
 * proxies. PushVariant and ToVariant are the two directions: host objects become proxies over a
 * callable target, JavaScript arrays become safe arrays, and other JavaScript objects become
 * adapters. The proxy's target carries a counted IDispatch reference that its finalizer releases,
 * and the state remembers each target by the object's IUnknown, so one host object pushed twice
 * gives one proxy. Proxy traps turn reads, writes, "in" tests and calls into GetIDsOfNames and
 * Invoke, and host failures become Error objects marked as host errors. InstallValueSupport must
 * run first: the traps' handler and the host references table live in the stash it fills.
 */
#include "engines/jscript/js_values.h"

#include <cmath>
#include <limits>
#include <vector>

#include "activescript/script_error.h"
#include "duktape.h"
#include "engines/jscript/js_errors.h"
#include "engines/jscript/js_object_dispatch.h"
#include "engines/jscript/js_text.h"
#include "ole/safearray.h"
#include "ole/variant_convert.h"
#include "rtl/datetime.h"

// duk_heap_refs.inc: whether a remembered heap object is being finalized.
duk_bool_t qob_duk_is_finalizing(void* ptr);

namespace qob::jscript {

namespace {

// Hidden keys (never seen by scripts or by proxy traps).
constexpr const char* kDispKey =
    "\xFF"
    "qobDisp";  // IDispatch*, counted
constexpr const char* kIdKey =
    "\xFF"
    "qobDispId";  // a host method's dispatch id
constexpr const char* kHostProxyKey =
    "\xFF"
    "qobHostProxy";  // on a host object's target
constexpr const char* kIdentityKey =
    "\xFF"
    "qobIdentity";  // on a host object's target: the object's IUnknown, uncounted
constexpr const char* kWrapperKey =
    "\xFF"
    "qobWrapper";  // on a host object's target: its proxy, uncounted
constexpr const char* kHostErrorKey =
    "\xFF"
    "qobHostError";
// An ordinary stash property; the heap stash is not reachable from script code.
constexpr const char* kHandlerKey = "qobHostHandler";
// Calls from scripts pass both flags, as the dispatch convention allows, so the object may treat a
// call as a method or a parameterised property get.
constexpr uint16_t kCallFlags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// Milliseconds between 1 January 1970 and the day count origin of dates.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;

// Null when the object carries no pointer or the finalizer has already cleared it; callers check.
IDispatch* DispOfThis(duk_context* ACtx, int AIndex) {
  duk_get_prop_string(ACtx, AIndex, kDispKey);
  auto* object = static_cast<IDispatch*>(duk_get_pointer(ACtx, -1));
  duk_pop(ACtx);
  return object;
}

duk_ret_t ReleaseFinalizer(duk_context* ACtx) {
  // The dying object is argument 0. Its wrapper entry is dropped first so PushHostObject stops
  // finding this target; method functions carry no identity key and only release their reference.
  if (duk_get_prop_string(ACtx, 0, kIdentityKey))
    StateOf(ACtx).ForgetHostWrapper(static_cast<IUnknown*>(duk_get_pointer(ACtx, -1)),
                                    duk_get_heapptr(ACtx, 0));
  duk_pop(ACtx);
  duk_get_prop_string(ACtx, 0, kDispKey);
  auto* object = static_cast<IDispatch*>(duk_get_pointer(ACtx, -1));
  duk_pop(ACtx);
  if (object) {
    // The pointer is cleared before Release, so anything reaching the object afterwards sees null
    // and the reference is released only once.
    duk_push_pointer(ACtx, nullptr);
    duk_put_prop_string(ACtx, 0, kDispKey);
    object->Release();
  }
  return 0;
}

// Stores a counted reference to AObject in the object on the stack's top.
void AttachDispatch(duk_context* ACtx, IDispatch* AObject) {
  // The JavaScript object holds this reference until ReleaseFinalizer gives it back when the heap
  // collects the object.
  AObject->AddRef();
  duk_push_pointer(ACtx, AObject);
  duk_put_prop_string(ACtx, -2, kDispKey);
  duk_push_c_function(ACtx, ReleaseFinalizer, 1);
  duk_set_finalizer(ACtx, -2);
}

// The JavaScript arguments [AFirst, AFirst + ACount) as dispatch parameters
// (last first).
std::vector<Variant> ReversedArgs(duk_context* ACtx, int AFirst, int ACount) {
  std::vector<Variant> args;
  args.reserve(static_cast<size_t>(ACount));
  // With AFirst 0 and ACount 3, indices 2, 1, 0 are converted, so args[0] is the last JavaScript
  // argument, as DISPPARAMS expects.
  for (int i = AFirst + ACount - 1; i >= AFirst; --i) args.push_back(ToVariant(ACtx, i));
  return args;
}

// Invokes and pushes the result, or raises the failure as a script error.
void InvokeAndPush(duk_context* ACtx, IDispatch* AObject, DISPID AId, uint16_t AFlags,
                   std::vector<Variant>& AArgs) {
  ComPtr<IDispatch> keep(AObject);  // the call may drop the script's reference
  DISPPARAMS params{AArgs.data(), nullptr, static_cast<uint32_t>(AArgs.size()), 0};
  Variant result;
  EXCEPINFO info;
  HRESULT hr = E_FAIL;
  WideString failure;
  try {
    hr = AObject->Invoke(AId, IID_NULL, 0, AFlags, &params, &result, &info, nullptr);
    if (Failed(hr)) failure = DispatchFailureText(hr, info);
  } catch (const std::exception& e) {
    failure = WideString::FromUtf8(e.what());
  }
  // A failed result and a C++ exception both become one script error; ThrowHostError does not
  // return, so the result is pushed only on success.
  if (!failure.empty()) ThrowHostError(ACtx, failure);
  PushVariant(ACtx, result);
}

// The function carries the object and the member's id and ignores this, so a method taken off its
// object and called later still reaches the same member.
duk_ret_t HostMethodCall(duk_context* ACtx) {
  const int count = duk_get_top(ACtx);
  duk_push_current_function(ACtx);
  IDispatch* object = DispOfThis(ACtx, -1);
  duk_get_prop_string(ACtx, -1, kIdKey);
  const auto id = static_cast<DISPID>(duk_get_int(ACtx, -1));
  duk_pop_2(ACtx);
  // The pointer is null once the function's finalizer has run.
  if (!object) ThrowHostError(ACtx, HResultText(E_UNEXPECTED));
  std::vector<Variant> args = ReversedArgs(ACtx, 0, count);
  InvokeAndPush(ACtx, object, id, kCallFlags, args);
  return 1;
}

// toString and valueOf of host objects that have no such member: the
// default member's value, else the generic object text.
duk_ret_t HostDefaultText(duk_context* ACtx) {
  // this is the proxy; hidden keys bypass the traps, so DispOfThis reads the reference off the
  // target.
  duk_push_this(ACtx);
  IDispatch* object = DispOfThis(ACtx, -1);
  Variant value;
  EXCEPINFO info;
  DISPPARAMS none;
  if (object &&
      Succeeded(object->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                               &info, nullptr)) &&
      value.VType != varDispatch) {
    PushVariant(ACtx, value);
    // Coerced in place, so a default value of 42 gives "42".
    duk_to_string(ACtx, -1);
    return 1;
  }
  duk_push_string(ACtx, "[object]");
  return 1;
}

bool LookUpMember(IDispatch* AObject, const WideString& AName, DISPID& AId) {
  const char16_t* names[] = {AName.c_str()};
  AId = DISPID_UNKNOWN;
  try {
    // Exceptions from the host's GetIDsOfNames count as not found and do not escape into Duktape.
    return Succeeded(AObject->GetIDsOfNames(IID_NULL, names, 1, 0, &AId));
  } catch (const std::exception&) {
    return false;
  }
}

// Proxy traps of host objects. The target carries the dispatch reference.
duk_ret_t HostGetTrap(duk_context* ACtx) {
  // Symbols never name host members; returning no value reads as undefined.
  if (duk_is_symbol(ACtx, 1)) return 0;
  IDispatch* object = DispOfThis(ACtx, 0);
  const WideString name = ToText(ACtx, 1);
  DISPID id;
  if (!object || !LookUpMember(object, name, id)) {
    // Unknown names read as undefined, except toString and valueOf, which get the fallback so that
    // string conversion of a host object still works.
    if (name.view() == u"toString" || name.view() == u"valueOf") {
      duk_push_c_function(ACtx, HostDefaultText, 0);
      return 1;
    }
    return 0;
  }
  // Each read invokes the host afresh; nothing is cached on the target.
  PushHostMember(ACtx, object, id, name.view());
  return 1;
}

duk_ret_t HostSetTrap(duk_context* ACtx) {
  IDispatch* object = DispOfThis(ACtx, 0);
  const WideString name = ToText(ACtx, 1);
  DISPID id;
  // Writing a name the host does not know raises an error instead of adding a property.
  if (!object || !LookUpMember(object, name, id))
    ThrowHostError(ACtx, HResultText(DISP_E_UNKNOWNNAME));
  PutHostMember(ACtx, object, id, 2);
  // true tells the proxy the assignment succeeded.
  duk_push_true(ACtx);
  return 1;
}

duk_ret_t HostHasTrap(duk_context* ACtx) {
  IDispatch* object = DispOfThis(ACtx, 0);
  DISPID id;
  duk_push_boolean(ACtx,
                   object && !duk_is_symbol(ACtx, 1) && LookUpMember(object, ToText(ACtx, 1), id));
  return 1;
}

duk_ret_t HostApplyTrap(duk_context* ACtx) {
  IDispatch* object = DispOfThis(ACtx, 0);
  if (!object) ThrowHostError(ACtx, HResultText(E_UNEXPECTED));
  // Arguments are target, this and the argument array; this is ignored and the elements are copied
  // above the current top, then converted last first, so obj(1, 2) invokes the default member with
  // rgvarg [2, 1].
  const int count = static_cast<int>(duk_get_length(ACtx, 2));
  const int first = duk_get_top(ACtx);
  for (int i = 0; i < count; ++i) duk_get_prop_index(ACtx, 2, static_cast<duk_uarridx_t>(i));
  std::vector<Variant> args = ReversedArgs(ACtx, first, count);
  InvokeAndPush(ACtx, object, DISPID_VALUE, kCallFlags, args);
  return 1;
}

duk_ret_t HostTargetCall(duk_context*) {
  return 0;  // never called: the apply trap answers calls
}

void PushArray(duk_context* ACtx, const TSafeArray& AArray) {
  // One dimension becomes a JavaScript array; more become arrays of arrays.
  std::vector<int32_t> indices(static_cast<size_t>(SafeArrayDimCount(AArray)));
  // indices holds the position in every dimension while recursing: a 2 by 3 array with lower
  // bounds 1 becomes [[a11, a12, a13], [a21, a22, a23]], each JavaScript index being the element
  // index less that dimension's lower bound.
  std::function<void(size_t)> pushDim = [&](size_t dim) {
    const auto low = SafeArrayLowBound(AArray, static_cast<int32_t>(dim) + 1);
    const auto high = SafeArrayHighBound(AArray, static_cast<int32_t>(dim) + 1);
    const duk_idx_t array = duk_push_array(ACtx);
    for (int32_t i = low; i <= high; ++i) {
      indices[dim] = i;
      if (dim + 1 < indices.size())
        pushDim(dim + 1);
      else
        PushVariant(ACtx, SafeArrayGetElement(AArray, indices));
      duk_put_prop_index(ACtx, array, static_cast<duk_uarridx_t>(i - low));
    }
  };
  // An array with no dimensions becomes an empty JavaScript array.
  if (indices.empty()) {
    duk_push_array(ACtx);
    return;
  }
  pushDim(0);
}

}  // namespace

TJSEngineState& StateOf(duk_context* ACtx) {
  duk_memory_functions functions;
  // The state is the user data of the heap's memory functions, so every context of the heap
  // reaches the same state.
  duk_get_memory_functions(ACtx, &functions);
  return *static_cast<TJSEngineState*>(functions.udata);
}

std::shared_ptr<TJSEngineState> SharedStateOf(duk_context* ACtx) {
  // shared_from_this needs the state to be owned by a shared_ptr already.
  return StateOf(ACtx).shared_from_this();
}

// The trap handler and the host references table are made once per heap and found later by their
// stash keys.
void InstallValueSupport(duk_context* ACtx) {
  duk_push_heap_stash(ACtx);
  duk_push_object(ACtx);
  const duk_function_list_entry traps[] = {{"get", HostGetTrap, 3},
                                           {"set", HostSetTrap, 4},
                                           {"has", HostHasTrap, 2},
                                           {"apply", HostApplyTrap, 3},
                                           {nullptr, nullptr, 0}};
  duk_put_function_list(ACtx, -1, traps);
  duk_put_prop_string(ACtx, -2, kHandlerKey);
  duk_push_object(ACtx);
  duk_put_prop_string(ACtx, -2, kHostRefsKey);
  duk_pop(ACtx);
}

void PushHostObject(duk_context* ACtx, IDispatch* AObject) {
  TJSEngineState& state = StateOf(ACtx);
  ComPtr<IUnknown> identity;
  // Identity is the IUnknown, so different interface pointers of one COM object share one wrapper;
  // without it the dispatch pointer itself is the key.
  AObject->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.put()));
  IUnknown* key = identity ? identity.get() : AObject;
  // The wrapper made before, unless it is gone or going: a target not being
  // finalized is still held by its proxy, so the proxy is alive too.
  if (void* known = state.FindHostWrapper(key); known && !qob_duk_is_finalizing(known)) {
    duk_push_heapptr(ACtx, known);
    duk_get_prop_string(ACtx, -1, kWrapperKey);
    void* proxy = duk_get_pointer(ACtx, -1);
    duk_pop_2(ACtx);
    duk_push_heapptr(ACtx, proxy);
    return;
  }
  // A function as the target, so that the object can be called (its default member).
  duk_push_c_function(ACtx, HostTargetCall, DUK_VARARGS);
  AttachDispatch(ACtx, AObject);
  // Marks the target so ToVariant gives the host back its dispatch pointer instead of making an
  // adapter.
  duk_push_true(ACtx);
  duk_put_prop_string(ACtx, -2, kHostProxyKey);
  // The finalizer reads this key to drop the state's wrapper entry.
  duk_push_pointer(ACtx, key);
  duk_put_prop_string(ACtx, -2, kIdentityKey);
  void* target = duk_get_heapptr(ACtx, -1);
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kHandlerKey);
  duk_remove(ACtx, -2);
  // duk_push_proxy takes target and handler off the stack, leaving the proxy in the target's
  // place.
  duk_push_proxy(ACtx, 0);
  duk_push_heapptr(ACtx, target);
  // The proxy's pointer goes on the target so a later push can find the proxy from the remembered
  // target.
  duk_push_pointer(ACtx, duk_get_heapptr(ACtx, -2));
  duk_put_prop_string(ACtx, -2, kWrapperKey);
  duk_pop(ACtx);
  // The state maps identity to the target, not the proxy; ReleaseFinalizer removes the entry when
  // the target goes.
  state.RememberHostWrapper(key, target);
}

void PushHostMember(duk_context* ACtx, IDispatch* AObject, DISPID AId, std::u16string_view AName) {
  ComPtr<IDispatch> keep(AObject);
  DISPPARAMS none;
  Variant result;
  EXCEPINFO info;
  HRESULT hr = E_FAIL;
  try {
    hr = AObject->Invoke(AId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, &info, nullptr);
  } catch (const std::exception& e) {
    ThrowHostError(ACtx, WideString::FromUtf8(e.what()));
  }
  // Only an exception raised by the member itself is an error; any other failed read is taken as a
  // method.
  if (hr == DISP_E_EXCEPTION) ThrowHostError(ACtx, DispatchFailureText(hr, info));
  if (Succeeded(hr)) {
    PushVariant(ACtx, result);
    return;
  }
  // Not readable without arguments: a method, which the script calls (or
  // passes on to be called later).
  duk_push_c_function(ACtx, HostMethodCall, DUK_VARARGS);
  AttachDispatch(ACtx, AObject);
  duk_push_int(ACtx, AId);
  duk_put_prop_string(ACtx, -2, kIdKey);
  // Named as the member, for stack traces and messages.
  PushText(ACtx, u"name");
  PushText(ACtx, AName);
  // FORCE is needed because a function's name property is not writable.
  duk_def_prop(ACtx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
}

void PutHostMember(duk_context* ACtx, IDispatch* AObject, DISPID AId, int AValueIndex) {
  AValueIndex = duk_normalize_index(ACtx, AValueIndex);
  std::vector<Variant> args{ToVariant(ACtx, AValueIndex)};
  ComPtr<IDispatch> keep(AObject);
  DISPID named = DISPID_PROPERTYPUT;
  // The value goes as the one named argument DISPID_PROPERTYPUT, as the dispatch convention
  // requires for puts.
  DISPPARAMS params{args.data(), &named, 1, 1};
  const uint16_t flags =
      args[0].VType == varDispatch ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
  EXCEPINFO info;
  WideString failure;
  try {
    HRESULT hr = AObject->Invoke(AId, IID_NULL, 0, flags, &params, nullptr, &info, nullptr);
    // Objects that know no by-reference put take the value.
    if (Failed(hr) && flags == DISPATCH_PROPERTYPUTREF && hr != DISP_E_EXCEPTION)
      hr =
          AObject->Invoke(AId, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, &info, nullptr);
    if (Failed(hr)) failure = DispatchFailureText(hr, info);
  } catch (const std::exception& e) {
    failure = WideString::FromUtf8(e.what());
  }
  if (!failure.empty()) ThrowHostError(ACtx, failure);
}

void ThrowHostError(duk_context* ACtx, const WideString& AMessage) {
  const std::string message = ToCesu8(AMessage.view());
  // The message is passed through "%s" so percent signs in host text are not read as format codes.
  duk_push_error_object(ACtx, DUK_ERR_ERROR, "%s", message.c_str());
  duk_push_true(ACtx);
  // The mark lets IsHostError tell host failures from errors the script threw itself.
  duk_put_prop_string(ACtx, -2, kHostErrorKey);
  // The error gets the place of the script code that called into the host.
  PlaceAtCaller(ACtx, -1);
  (void)duk_throw(ACtx);
  throw std::logic_error("unreachable");  // duk_throw does not return
}

bool IsHostError(duk_context* ACtx, int AIndex) {
  if (!duk_is_object(ACtx, AIndex)) return false;
  duk_get_prop_string(ACtx, AIndex, kHostErrorKey);
  // A missing mark reads as undefined, which gives false.
  const bool host = duk_to_boolean(ACtx, -1);
  duk_pop(ACtx);
  return host;
}

void PushVariant(duk_context* ACtx, const Variant& AValue) {
  const Variant& value = AValue.Deref();
  // varArray is a flag combined with the element type, so arrays, by value or by reference, are
  // handled before the switch.
  if (value.VType & varArray) {
    if (const TSafeArray* array =
            value.VType & varByRef ? *static_cast<TSafeArray**>(value.VPointer) : value.VArray)
      PushArray(ACtx, *array);
    else
      duk_push_null(ACtx);
    return;
  }
  switch (value.VType) {
    case varEmpty:
    case varError:
      // Empty and error variants (the latter as for an omitted optional argument) both become
      // undefined.
      duk_push_undefined(ACtx);
      return;
    case varNull:
      duk_push_null(ACtx);
      return;
    case varBoolean:
      // Any value other than VARIANT_FALSE counts as true.
      duk_push_boolean(ACtx, value.VBoolean != VARIANT_FALSE);
      return;
    case varOleStr:
      PushText(ACtx, VarToStr(value).view());
      return;
    case varDate:
      duk_get_global_string(ACtx, "Date");
      // VDate counts days, so subtracting 25569 and scaling gives JavaScript's milliseconds since
      // 1970: 25570.5 gives 129600000.
      duk_push_number(ACtx, (value.VDate - kUnixEpochDays) * kMsPerDay);
      duk_new(ACtx, 1);
      return;
    case varDispatch:
    case varUnknown: {
      ComPtr<IDispatch> object;
      // A dispatch reference is taken as it is; an IUnknown is asked for IDispatch, and a null
      // pointer or one without IDispatch becomes null.
      if (value.VType == varDispatch)
        object = ComPtr<IDispatch>(value.VDispatch);
      else if (value.VUnknown)
        value.VUnknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.put()));
      if (!object) {
        duk_push_null(ACtx);
        return;
      }
      // An adapter of this heap turns back into its own JavaScript object and not into a proxy
      // over the adapter.
      if (PushOwnObject(ACtx, object.get())) return;
      PushHostObject(ACtx, object.get());
      return;
    }
    default:
      // Every remaining type is converted to a double.
      duk_push_number(ACtx, VarToDouble(value));
      return;
  }
}

Variant ToVariant(duk_context* ACtx, int AIndex) {
  AIndex = duk_normalize_index(ACtx, AIndex);
  switch (duk_get_type(ACtx, AIndex)) {
    case DUK_TYPE_UNDEFINED:
    case DUK_TYPE_NONE:
      return Variant();
    case DUK_TYPE_NULL:
      return Variant::Null();
    case DUK_TYPE_BOOLEAN:
      return Variant(duk_get_boolean(ACtx, AIndex) != 0);
    case DUK_TYPE_NUMBER: {
      const double number = duk_get_number(ACtx, AIndex);
      // Whole numbers in 32-bit range become integers: 3 gives an int, while 3.5, 2^31 and -0 stay
      // doubles, the last so that its sign survives.
      if (number >= std::numeric_limits<int32_t>::min() &&
          number <= std::numeric_limits<int32_t>::max() && number == std::floor(number) &&
          !(number == 0 && std::signbit(number)))
        return Variant(static_cast<int32_t>(number));
      return Variant(number);
    }
    case DUK_TYPE_STRING:
      return Variant(ToText(ACtx, AIndex));
    case DUK_TYPE_OBJECT:
      break;
    default:
      return Variant();
  }
  // Checked first, as a host proxy is also callable and an object; the hidden key is read off the
  // target.
  duk_get_prop_string(ACtx, AIndex, kHostProxyKey);
  const bool hostProxy = duk_to_boolean(ACtx, -1);
  duk_pop(ACtx);
  // The host gets back the very dispatch pointer it gave.
  if (hostProxy) return Variant(DispOfThis(ACtx, AIndex));
  if (duk_is_array(ACtx, AIndex)) {
    const auto length = static_cast<int32_t>(duk_get_length(ACtx, AIndex));
    const TSafeArrayBound bound{0, length};
    Variant array = VarArrayCreate({&bound, 1});
    // Elements are put at the same indices as in the JavaScript array, starting at 0; nested
    // arrays recurse into safe arrays of their own.
    for (int32_t i = 0; i < length; ++i) {
      duk_get_prop_index(ACtx, AIndex, static_cast<duk_uarridx_t>(i));
      SafeArrayPutElement(*array.VArray, {&i, 1}, ToVariant(ACtx, -1));
      duk_pop(ACtx);
    }
    return array;
  }
  // Any other object, functions included, is kept in the stash and reaches the host as an adapter.
  ComPtr<IDispatch> adapter = AdaptObject(ACtx, AIndex);
  return Variant(adapter.get());
}

// AWork runs inside duk_safe_call, so a Duktape error raised in it is caught and returned as the
// result code. Exactly one value is left either way: the topmost value AWork added, undefined when
// it added none, or the error; callers pop it.
int ProtectedCall(duk_context* ACtx, const std::function<void(duk_context*)>& AWork) {
  return duk_safe_call(
      ACtx,
      [](duk_context* ctx, void* udata) -> duk_ret_t {
        const int top = duk_get_top(ctx);
        (*static_cast<const std::function<void(duk_context*)>*>(udata))(ctx);
        return duk_get_top(ctx) > top ? 1 : 0;
      },
      const_cast<std::function<void(duk_context*)>*>(&AWork), 0, 1);
}

}  // namespace qob::jscript
