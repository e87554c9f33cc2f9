/*
 * Holds, for each thread, the last error the engine reported to the site and turns it into an
 * EOleException. Take removes the calling thread's entry, so each error is formatted or raised
 * once. TScope sets the outer error aside for one engine call and restores it afterwards,
 * discarding whatever the call left untaken. When source info is asked for, MakeException either
 * keeps a place an earlier script wrote into the message's source suffix, or appends this script's
 * suffix and records its own place.
 */
#include "host/ax_error_holder.h"

#include <charconv>
#include <cstdio>

#include "host/script_control.h"
#include "host/source_info.h"

namespace qob {

namespace {

// The script a source suffix names: "$<address>", or the label of a control.
bool SourceOfLabel(std::u16string_view ALabel, const void*& ASource) {
  if (ALabel.starts_with(u'$')) {
    std::string ascii;
    // Non-ASCII characters become '?', which from_chars cannot read, so such labels fail.
    for (char16_t c : ALabel.substr(1)) ascii += c < 0x80 ? static_cast<char>(c) : '?';
    uintptr_t address = 0;
    const char* text = ascii.c_str();
    // The whole rest must be hexadecimal: "$1A2B" gives 0x1A2B, while "$1A2Bz" fails.
    auto [next, error] = std::from_chars(text, text + ascii.size(), address, 16);
    if (error != std::errc() || next != text + ascii.size()) return false;
    ASource = reinterpret_cast<const void*>(address);
    return true;
  }
  // Any other label is matched against the SourceLabel of each control in the list; the first
  // match wins.
  for (TQOBScriptControl* control : ScriptControlList())
    if (control->SourceLabel() == ALabel) {
      ASource = control;
      return true;
    }
  return false;
}

// The place an earlier script recorded in a message's source suffix
// ("... Source: <label> [line: L, pos: P]"), so that an error passed on
// from script to script keeps pointing at where it arose.
bool PlaceInSuffix(std::u16string_view AMessage, TExceptionSourceInfo& APlace) {
  // rfind picks the last source suffix in the message.
  const size_t source = AMessage.rfind(u"\r\nSource: ");
  if (source == std::u16string_view::npos) return false;
  // 10 is the length of "\r\nSource: ", so rest begins at the label.
  const std::u16string_view rest = AMessage.substr(source + 10);
  const size_t place = rest.rfind(u" [line: ");
  if (place == std::u16string_view::npos) return false;
  std::string ascii;
  for (char16_t c : rest.substr(place)) ascii += c < 0x80 ? static_cast<char>(c) : '?';
  int line = 0, pos = 0;
  if (std::sscanf(ascii.c_str(), " [line: %d, pos: %d]", &line, &pos) != 2)  // NOLINT
    return false;
  if (!SourceOfLabel(rest.substr(0, place), APlace.Source)) return false;
  APlace.Line = line;
  // Suffix positions count from 0, as MakeException writes them, while recorded places count from
  // 1.
  APlace.LinePos = pos + 1;
  APlace.Message = WideString(AMessage.substr(0, source));
  return true;
}

}  // namespace

uint32_t TAXScriptErrorHolder::Release() noexcept {
  const uint32_t left = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The destructor is private, so the last Release is the only way the holder is freed.
  if (left == 0) delete this;
  return left;
}

void TAXScriptErrorHolder::SetError(IActiveScriptError* AError) {
  std::lock_guard lock(FLock);
  // A second error on the same thread replaces the first if the first has not been taken yet.
  FLastError[std::this_thread::get_id()] = ComPtr<IActiveScriptError>(AError);
}

ComPtr<IActiveScriptError> TAXScriptErrorHolder::Take() {
  std::lock_guard lock(FLock);
  auto found = FLastError.find(std::this_thread::get_id());
  if (found == FLastError.end()) return nullptr;
  ComPtr<IActiveScriptError> error = std::move(found->second);
  FLastError.erase(found);
  return error;
}

void TAXScriptErrorHolder::ClearScriptError() {
  Take();
}

bool TAXScriptErrorHolder::HasError() {
  std::lock_guard lock(FLock);
  auto found = FLastError.find(std::this_thread::get_id());
  // An entry that holds a null error counts as none.
  return found != FLastError.end() && found->second;
}

EOleException TAXScriptErrorHolder::MakeException(IActiveScriptError& AError) {
  EXCEPINFO info;
  AError.GetExceptionInfo(&info);
  uint64_t context = 0;
  uint32_t line = 0;
  int32_t charPos = 0;
  AError.GetSourcePosition(&context, &line, &charPos);
  const WideString& description = info.bstrDescription;
  EOleException exception(description, ExcepInfoCode(info), info.bstrSource);
  // Without source info, the exception carries the engine's description unchanged and has no
  // place.
  if (!FAddSrcInfo) return exception;
  TExceptionSourceInfo place;
  // A description that already ends in a source suffix came from an earlier script: its place is
  // kept, and no second suffix is added.
  if (PlaceInSuffix(description.view(), place)) {
    exception.SetSourceInfo(std::move(place));
    return exception;
  }
  const int32_t lineNo = static_cast<int32_t>(line);
  exception.SetMessage(AddSourceInfo(description, FSourceLabel.view(), lineNo, charPos));
  // Hosts count columns from 1, engines from 0.
  exception.SetSourceInfo(TExceptionSourceInfo{
      FSource, context == kAXDynamicCodeContext, lineNo, charPos + 1, description, {}});
  return exception;
}

bool TAXScriptErrorHolder::FormatScriptError(WideString& AMsg, HRESULT* ACode) {
  ComPtr<IActiveScriptError> error = Take();
  if (!error) return false;
  EOleException exception = MakeException(*error);
  AMsg = exception.Message();
  if (ACode) *ACode = exception.ErrorCode();
  return true;
}

void TAXScriptErrorHolder::CheckScriptError() {
  ComPtr<IActiveScriptError> error = Take();
  if (error) throw MakeException(*error);
}

TAXScriptErrorHolder::TScope::TScope(TAXScriptErrorHolder& AHolder)
    : FHolder(AHolder), FSaved(AHolder.Take()) {}

TAXScriptErrorHolder::TScope::~TScope() {
  std::lock_guard lock(FHolder.FLock);
  // Restoring overwrites any error the inner call left untaken, and with nothing saved the entry
  // is erased, so such an error never leaks into the outer call.
  if (FSaved)
    FHolder.FLastError[std::this_thread::get_id()] = std::move(FSaved);
  else
    FHolder.FLastError.erase(std::this_thread::get_id());
}

}  // namespace qob
