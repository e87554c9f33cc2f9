/*
 * Adds a script-position suffix to error messages at most once. HasSourceInfo spots an existing
 * suffix, and both AddSourceInfo overloads then return without changes. Otherwise they format the
 * suffix from a label that SourceLabel builds, and the exception overload also records the place,
 * the bare message and the call stack on the exception.
 */
#include "host/source_info.h"

#include <cstdint>

#include "host/host_errors.h"
#include "rtl/format.h"

namespace qob {

bool HasSourceInfo(std::u16string_view AMessage) noexcept {
  // Only the last '[' decides: "E [x] [line: 3, pos: 1]" matches, while "a [lin" compares the
  // clamped "lin" and fails, because substr never reads past the end.
  size_t bracket = AMessage.rfind(u'[');
  return bracket != std::u16string_view::npos &&
         AMessage.substr(bracket + 1, 5) == std::u16string_view(u"line:");
}

WideString SourceLabel(const void* ASource, std::u16string_view AName) {
  if (!AName.empty()) return WideString(AName);
  auto address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(ASource));
  return Format(u"$%x", {address});
}

namespace {

// AMessage with the suffix, for a message known to have none.
WideString WithSourceInfo(const WideString& AMessage, std::u16string_view ASourceLabel, int ALine,
                          int APos) {
  return Format(SSourceInfoSuffix, {AMessage, WideString(ASourceLabel), ALine, APos});
}

}  // namespace

WideString AddSourceInfo(const WideString& AMessage, std::u16string_view ASourceLabel, int ALine,
                         int APos) {
  if (HasSourceInfo(AMessage.view())) return AMessage;
  return WithSourceInfo(AMessage, ASourceLabel, ALine, APos);
}

void AddSourceInfo(Exception& E, const void* ASource, std::u16string_view ASourceLabel, int ALine,
                   int APos, bool AInDynamicCode, std::vector<TExceptionStackFrame> ACallStack) {
  if (HasSourceInfo(E.Message().view())) return;
  // Built before SetMessage, so the record keeps the message without the suffix.
  TExceptionSourceInfo info{ASource, AInDynamicCode, ALine,
                            APos,    E.Message(),    std::move(ACallStack)};
  E.SetMessage(WithSourceInfo(E.Message(), ASourceLabel, ALine, APos));
  E.SetSourceInfo(std::move(info));
}

}  // namespace qob
