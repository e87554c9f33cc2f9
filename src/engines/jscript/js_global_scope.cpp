#include "engines/jscript/js_global_scope.h"

#include <exception>
#include <string>

#include "duktape.h"
#include "engines/jscript/js_errors.h"
#include "engines/jscript/js_text.h"
#include "engines/jscript/js_values.h"
#include "engines/jscript/jscript_engine.h"
#include "rtl/dialogs.h"

namespace qob::jscript {

namespace {

constexpr const char* kGlobalTargetKey = "qobGlobalTarget";

TJScriptEngine* EngineOf(duk_context* ACtx) {
  return StateOf(ACtx).Engine();
}

// The name an accessor of DefineLazyGlobals stands for.
constexpr const char* kLazyNameKey =
    "\xFF"
    "qobLazyName";

WideString LazyName(duk_context* ACtx) {
  duk_push_current_function(ACtx);
  duk_get_prop_string(ACtx, -1, kLazyNameKey);
  WideString name = ToText(ACtx, -1);
  duk_pop_2(ACtx);
  return name;
}

// Replaces the accessor of a name with a plain global holding the value on the top.
void SettleGlobal(duk_context* ACtx, const WideString& AName) {
  PushGlobalTarget(ACtx);
  PushText(ACtx, AName.view());
  duk_dup(ACtx, -3);
  duk_def_prop(ACtx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_SET_CONFIGURABLE);
  duk_pop(ACtx);
}

duk_ret_t LazyGet(duk_context* ACtx) {
  const WideString name = LazyName(ACtx);
  TJScriptEngine* engine = EngineOf(ACtx);
  if (engine && engine->PushGlobalName(ACtx, name)) return 1;
  // The item that had the name has gone since.
  const std::string text = ToCesu8(name.view());
  duk_push_error_object(ACtx, DUK_ERR_REFERENCE_ERROR, "identifier '%s' undefined", text.c_str());
  PlaceAtCaller(ACtx, -1);
  return duk_throw(ACtx);
}

duk_ret_t LazySet(duk_context* ACtx) {
  const WideString name = LazyName(ACtx);
  TJScriptEngine* engine = EngineOf(ACtx);
  if (engine && engine->PutGlobalName(ACtx, name, 0)) return 0;
  // No named item has it: the script's own global from now on.
  duk_dup(ACtx, 0);
  SettleGlobal(ACtx, name);
  return 0;
}

WideString JoinedArguments(duk_context* ACtx) {
  std::u16string text;
  const int count = duk_get_top(ACtx);
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u' ';
    text += ToText(ACtx, i).view();
  }
  return WideString(text);
}

// Shows a text through the user-interface hook; its failure becomes a script error.
void Show(duk_context* ACtx, const WideString& AText) {
  WideString failure;
  try {
    ShowMessage(AText);
  } catch (const std::exception& e) {
    failure = WideString::FromUtf8(e.what());
  }
  if (!failure.empty()) ThrowHostError(ACtx, failure);
}

// print(...): the arguments separated by spaces, as a line, as shells print.
duk_ret_t Print(duk_context* ACtx) {
  Show(ACtx, JoinedArguments(ACtx));
  return 0;
}

// alert(x): a message box.
duk_ret_t Alert(duk_context* ACtx) {
  Show(ACtx, duk_get_top(ACtx) > 0 ? ToText(ACtx, 0) : WideString());
  return 0;
}

// Defines AName on the global object as an accessor that reads and writes
// it through the named item that provides it; false when none does.
bool DefineLazyGlobal(duk_context* ACtx, const WideString& AName) {
  TJScriptEngine* engine = EngineOf(ACtx);
  if (!engine || !engine->ProvidesGlobalName(AName)) return false;
  PushGlobalTarget(ACtx);
  PushText(ACtx, AName.view());
  duk_push_c_function(ACtx, LazyGet, 0);
  PushText(ACtx, AName.view());
  duk_put_prop_string(ACtx, -2, kLazyNameKey);
  duk_push_c_function(ACtx, LazySet, 1);
  PushText(ACtx, AName.view());
  duk_put_prop_string(ACtx, -2, kLazyNameKey);
  duk_def_prop(ACtx, -4,
               DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE);
  duk_pop(ACtx);
  return true;
}

}  // namespace

void InstallGlobalScope(duk_context* ACtx) {
  duk_push_global_object(ACtx);
  const duk_function_list_entry shell[] = {
      {"print", Print, DUK_VARARGS}, {"alert", Alert, 1}, {nullptr, nullptr, 0}};
  duk_put_function_list(ACtx, -1, shell);
  duk_push_heap_stash(ACtx);
  duk_dup(ACtx, -2);
  duk_put_prop_string(ACtx, -2, kGlobalTargetKey);
  duk_pop_2(ACtx);
}

void PushGlobalTarget(duk_context* ACtx) {
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kGlobalTargetKey);
  duk_remove(ACtx, -2);
}

}  // namespace qob::jscript

// Duktape asks this for an identifier found nowhere, before the lookup fails.
duk_bool_t QOBJSResolveGlobal(duk_context* ACtx, const char* AName, duk_size_t ALength) {
  using namespace qob;
  using namespace qob::jscript;
  if (!StateOf(ACtx).Engine()) return 0;
  // Room for the definition: the lookup may come from deep inside running code.
  duk_require_stack(ACtx, 8);
  WideString name;
  try {
    name = FromCesu8(std::string_view(AName, ALength));
  } catch (const std::exception&) {
    return 0;
  }
  return DefineLazyGlobal(ACtx, name) ? 1 : 0;
}
