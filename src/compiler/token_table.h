// What the token tables of both languages are made of: a token's
// description with its keyword flag, keyword lookup ignoring ASCII letter
// case, and sets of token kinds for a parser's expectations. TToken is a
// language's token enum whose last kind is ptEOf.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace qob {

struct TQOBTokenDescription {
  const char16_t* S;  // the text used in messages; for keywords the keyword itself
  bool IsKeyword;
};

// The index of the keyword row whose text equals AText ignoring ASCII letter
// case; -1 when AText is no keyword.
int QOBFindKeyword(std::span<const TQOBTokenDescription> ARows, std::u16string_view AText) noexcept;

template <class TToken>
class TQOBTokenSet {
 public:
  constexpr TQOBTokenSet() = default;
  constexpr TQOBTokenSet(std::initializer_list<TToken> ATokens) {
    for (TToken t : ATokens) FBits[Word(t)] |= Bit(t);
  }
  constexpr bool Contains(TToken AToken) const { return (FBits[Word(AToken)] & Bit(AToken)) != 0; }
  constexpr TQOBTokenSet operator+(TQOBTokenSet AOther) const {
    TQOBTokenSet s;
    for (size_t i = 0; i < kWords; ++i) s.FBits[i] = FBits[i] | AOther.FBits[i];
    return s;
  }
  constexpr TQOBTokenSet operator-(TQOBTokenSet AOther) const {
    TQOBTokenSet s;
    for (size_t i = 0; i < kWords; ++i) s.FBits[i] = FBits[i] & ~AOther.FBits[i];
    return s;
  }

 private:
  static constexpr size_t kWords = static_cast<size_t>(TToken::ptEOf) / 64 + 1;
  static constexpr size_t Word(TToken t) { return static_cast<size_t>(t) / 64; }
  static constexpr uint64_t Bit(TToken t) { return uint64_t{1} << (static_cast<size_t>(t) % 64); }
  std::array<uint64_t, kWords> FBits{};
};

}  // namespace qob
