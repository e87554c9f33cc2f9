// A whole text scanned into its tokens with their first and last positions,
// for the scanner tests of any language. TScanner has a constructor taking
// whether comments are skipped, Start, SkipToken, Token, TokenStartPos,
// TokenEndPos and a static TokenToStr; its token enum has ptEOf.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "ole/widestring.h"
#include "support/source_text.h"

namespace qob::testing {

template <class TScanner>
struct TScannedToken {
  using TToken = decltype(std::declval<const TScanner&>().Token());

  TToken token;
  int32_t start;
  int32_t end;
  bool operator==(const TScannedToken&) const = default;

  friend void PrintTo(const TScannedToken& t, std::ostream* os) {
    *os << "{" << U8(TScanner::TokenToStr(t.token)) << ", " << t.start << ", " << t.end << "}";
  }
};

// Every token up to and including the end of file.
template <class TScanner>
std::vector<TScannedToken<TScanner>> ScanTokens(std::u16string_view ASource, bool ASkipComments) {
  TScanner scanner(ASkipComments);
  scanner.Start(WideString(ASource));
  std::vector<TScannedToken<TScanner>> tokens;
  for (;;) {
    tokens.push_back({scanner.Token(), scanner.TokenStartPos(), scanner.TokenEndPos()});
    if (scanner.Token() == TScannedToken<TScanner>::TToken::ptEOf) return tokens;
    scanner.SkipToken();
  }
}

}  // namespace qob::testing
