// Searching texts: InStr, InStrRev, Split and Replace. With the text
// comparison mode (1) the search ignores letter case; the texts are then
// searched in an upper-cased copy of the same length, so that positions
// found there are positions in the original.
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ole/safearray.h"
#include "ole/variant_convert.h"
#include "vb/vb_builtins.h"

namespace qob::vb_builtins {

namespace {

// Each character upper-cased by the simple (one-to-one) mapping, where the
// upper-case character takes as many units as the original.
std::u16string UpperSameLength(std::u16string_view AText) {
  std::u16string out(AText);
  for (size_t i = 0; i < AText.size();) {
    UChar32 c = 0;
    const size_t start = i;
    U16_NEXT(AText.data(), i, AText.size(), c);
    const UChar32 upper = u_toupper(c);
    if (upper == c || static_cast<size_t>(U16_LENGTH(upper)) != i - start) continue;
    size_t at = start;
    U16_APPEND_UNSAFE(out.data(), at, upper);
  }
  return out;
}

// A text to search in and a text to search for, compared exactly or
// ignoring letter case.
class TSearch {
 public:
  TSearch(const WideString& AText, const WideString& AFind, bool AIgnoreCase)
      : FText(AIgnoreCase ? UpperSameLength(AText.view()) : std::u16string(AText.view())),
        FFind(AIgnoreCase ? UpperSameLength(AFind.view()) : std::u16string(AFind.view())) {}

  // The 0-based position of the first occurrence at or after AFrom, or npos.
  size_t Next(size_t AFrom) const { return FText.find(FFind, AFrom); }
  // The last occurrence that starts at or before AAt, or npos.
  size_t Last(size_t AAt) const { return FText.rfind(FFind, AAt); }

 private:
  std::u16string FText;
  std::u16string FFind;
};

constexpr size_t npos = std::u16string::npos;

bool TextCompareArg(const TQOBCall& ACall, const Variant* AArgs, int32_t AIndex) {
  return AIndex < ACall.FArgCount && VarToInt32(Arg(AArgs, AIndex)) == 1;
}

// A Count argument: -1 (no limit) or a count; anything below -1 is out of range.
int64_t LimitArg(const TQOBCall& ACall, const Variant* AArgs, int32_t AIndex) {
  if (AIndex >= ACall.FArgCount) return -1;
  const int64_t limit = VarToInt32(Arg(AArgs, AIndex));
  if (limit < -1) RaiseValueError();
  return limit;
}

bool Below(size_t ACount, int64_t ALimit) {
  return ALimit < 0 || static_cast<int64_t>(ACount) < ALimit;
}

}  // namespace

// InStr([Start,] String1, String2 [, Compare]). An empty String2 is found at Start.
void TInStr::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 2, 4);
  const int32_t first = ACall.FArgCount == 2 ? 0 : 1;
  const int64_t start = ACall.FArgCount == 2 ? 1 : std::max<int64_t>(VarToInt32(Arg(AArgs, 0)), 1);
  const WideString text = VarToStr(Arg(AArgs, first));
  const WideString find = VarToStr(Arg(AArgs, first + 1));
  const bool ignoreCase = TextCompareArg(ACall, AArgs, 3);
  if (start > static_cast<int64_t>(text.size())) {
    AResult = Variant(int32_t{0});
    return;
  }
  if (find.empty()) {
    AResult = Variant(static_cast<int32_t>(start));
    return;
  }
  const size_t at = TSearch(text, find, ignoreCase).Next(static_cast<size_t>(start - 1));
  AResult = Variant(at == npos ? 0 : static_cast<int32_t>(at + 1));
}

// InStrRev(String1, String2 [, Start [, Compare]]): the last occurrence that
// ends at or before Start. An empty String2 is found at Start.
void TInStrRev::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 2, 4);
  const WideString text = VarToStr(Arg(AArgs, 0));
  const WideString find = VarToStr(Arg(AArgs, 1));
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t start = ACall.FArgCount >= 3 ? VarToInt32(Arg(AArgs, 2)) : -1;
  const bool ignoreCase = TextCompareArg(ACall, AArgs, 3);
  if (start == -1 || start > length) start = length;
  if (start <= 0 || static_cast<int64_t>(find.size()) > start) {
    AResult = Variant(int32_t{0});
    return;
  }
  if (find.empty()) {
    AResult = Variant(static_cast<int32_t>(start));
    return;
  }
  const size_t lastStart = static_cast<size_t>(start) - find.size();
  const size_t at = TSearch(text, find, ignoreCase).Last(lastStart);
  AResult = Variant(at == npos ? 0 : static_cast<int32_t>(at + 1));
}

// Split(Expression [, Delimiter [, Count [, Compare]]]): once Count pieces
// are made the rest of the text is dropped.
void TSplit::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 4);
  const WideString text = VarToStr(Arg(AArgs, 0));
  const WideString delimiter = ACall.FArgCount >= 2 ? VarToStr(Arg(AArgs, 1)) : WideString(u" ");
  const int64_t limit = LimitArg(ACall, AArgs, 2);
  const bool ignoreCase = TextCompareArg(ACall, AArgs, 3);
  std::vector<Variant> pieces;
  if (!text.empty() && limit != 0) {
    if (delimiter.empty()) {
      pieces.emplace_back(text);
    } else {
      const TSearch search(text, delimiter, ignoreCase);
      const std::u16string_view view = text.view();
      size_t pos = 0;
      while (Below(pieces.size(), limit)) {
        const size_t at = search.Next(pos);
        if (at == npos) break;
        // The array to come holds as many values as the list: both must fit.
        CheckAffordable(2 * (pieces.size() + 1) * sizeof(Variant));
        pieces.emplace_back(view.substr(pos, at - pos));
        pos = at + delimiter.size();
      }
      if (Below(pieces.size(), limit)) pieces.emplace_back(view.substr(pos));
    }
  }
  AResult = VarArrayOf(pieces);
}

// Replace(Expression, Find, ReplaceWith [, Start [, Count [, Compare]]]): the
// text before Start is dropped; inserted text is never searched again.
void TReplace::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 3, 6);
  const WideString text = VarToStr(Arg(AArgs, 0));
  const WideString find = VarToStr(Arg(AArgs, 1));
  const WideString replacement = VarToStr(Arg(AArgs, 2));
  const int64_t start = ACall.FArgCount >= 4 ? VarToInt32(Arg(AArgs, 3)) : 1;
  if (start < 1) RaiseValueError();
  const int64_t limit = LimitArg(ACall, AArgs, 4);
  const bool ignoreCase = TextCompareArg(ACall, AArgs, 5);
  const std::u16string_view work = start - 1 < static_cast<int64_t>(text.size())
                                       ? text.view().substr(static_cast<size_t>(start - 1))
                                       : std::u16string_view();
  if (find.empty() || work.empty()) {
    AResult = Variant(WideString(work));
    return;
  }
  const WideString workText(work);
  const TSearch search(workText, find, ignoreCase);
  std::u16string out;
  size_t pos = 0;
  for (size_t done = 0; Below(done, limit); ++done) {
    const size_t at = search.Next(pos);
    if (at == npos) break;
    CheckTextLength(static_cast<int64_t>(out.size() + (at - pos) + replacement.size()));
    out.append(work.substr(pos, at - pos));
    out.append(replacement.view());
    pos = at + find.size();
  }
  CheckTextLength(static_cast<int64_t>(out.size() + (work.size() - pos)));
  out.append(work.substr(pos));
  AResult = Variant(WideString(out));
}

}  // namespace qob::vb_builtins
