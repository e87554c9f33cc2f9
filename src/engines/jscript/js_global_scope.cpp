#include "engines/jscript/js_global_scope.h"

#include <string>
#include <unordered_set>
#include <vector>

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

bool IsIdentifierStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$' ||
         c >= 0x80;
}

bool IsIdentifierPart(char16_t c) {
  return IsIdentifierStart(c) || (c >= u'0' && c <= u'9');
}

// The identifiers of a text that may name globals: outside strings and
// comments, not after a dot. A rough scan: a name too many only costs an
// accessor that is never used.
std::vector<std::u16string_view> GlobalNameCandidates(std::u16string_view AText) {
  std::vector<std::u16string_view> names;
  char16_t previous = u' ';
  for (size_t i = 0; i < AText.size();) {
    const char16_t c = AText[i];
    if (c == u'/' && i + 1 < AText.size() && AText[i + 1] == u'/') {
      while (i < AText.size() && AText[i] != u'\n') ++i;
    } else if (c == u'/' && i + 1 < AText.size() && AText[i + 1] == u'*') {
      const size_t close = AText.find(u"*/", i + 2);
      i = close == std::u16string_view::npos ? AText.size() : close + 2;
    } else if (c == u'"' || c == u'\'' || c == u'`') {
      for (++i; i < AText.size() && AText[i] != c; ++i)
        if (AText[i] == u'\\') ++i;
      ++i;
      previous = c;
    } else if (IsIdentifierStart(c)) {
      const size_t start = i;
      while (i < AText.size() && IsIdentifierPart(AText[i])) ++i;
      if (previous != u'.') names.push_back(AText.substr(start, i - start));
      previous = u'a';
    } else {
      if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') previous = c;
      ++i;
    }
  }
  return names;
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

void DefineLazyGlobals(duk_context* ACtx, std::u16string_view ACode) {
  TJScriptEngine* engine = EngineOf(ACtx);
  if (!engine) return;
  PushGlobalTarget(ACtx);
  const int global = duk_get_top_index(ACtx);
  std::unordered_set<std::u16string_view> seen;
  for (std::u16string_view name : GlobalNameCandidates(ACode)) {
    if (!seen.insert(name).second) continue;
    PushText(ACtx, name);
    if (duk_has_prop(ACtx, global) || !engine->ProvidesGlobalName(WideString(name))) continue;
    PushText(ACtx, name);
    duk_push_c_function(ACtx, LazyGet, 0);
    PushText(ACtx, name);
    duk_put_prop_string(ACtx, -2, kLazyNameKey);
    duk_push_c_function(ACtx, LazySet, 1);
    PushText(ACtx, name);
    duk_put_prop_string(ACtx, -2, kLazyNameKey);
    duk_def_prop(ACtx, global,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE);
  }
  duk_pop(ACtx);
}

void PushGlobalTarget(duk_context* ACtx) {
  duk_push_heap_stash(ACtx);
  duk_get_prop_string(ACtx, -1, kGlobalTargetKey);
  duk_remove(ACtx, -2);
}

}  // namespace qob::jscript
