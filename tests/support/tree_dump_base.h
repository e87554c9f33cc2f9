// The writing side of the compact text forms of syntax trees that parser
// tests compare. A language's dump (TDerived) spells its own nodes; this
// appends text and joins lists for it.
#pragma once

#include <sstream>
#include <string>

namespace qob::testing {

template <class TDerived>
class TTreeDumpBase {
 protected:
  template <class T>
  TDerived& Out(const T& AValue) {
    FOut << AValue;
    return static_cast<TDerived&>(*this);
  }

  // AEach(item) for every item of ARange, with ASeparator between them.
  template <class TRange, class TEach>
  TDerived& Joined(const TRange& ARange, const char* ASeparator, TEach AEach) {
    bool first = true;
    for (const auto& item : ARange) {
      if (!first) Out(ASeparator);
      first = false;
      AEach(item);
    }
    return static_cast<TDerived&>(*this);
  }

  std::string Text() const { return FOut.str(); }

 private:
  std::ostringstream FOut;
};

}  // namespace qob::testing
