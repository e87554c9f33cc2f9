#include "vb/vb_language.h"

#include <string>

#include "vb/vb_builtins.h"
#include "vb/vb_parser.h"

namespace qob {

std::unique_ptr<IQOBParserBase> TQOBVbLanguage::CreateParser(IQOBParserCallbacks* ACbs) {
  return std::make_unique<TQOBVbParser>(ACbs);
}

void TQOBVbLanguage::EnumGlobalObjects(TQOBEnumGlobalObjectsProc AProc, void* AData) {
  QOBVbEnumBuiltins(AProc, AData);
}

WideString TQOBVbLanguage::GetEmptyLiteral() {
  return u"Empty";
}

WideString TQOBVbLanguage::GetNilLiteral() {
  return u"Nothing";
}

WideString TQOBVbLanguage::GetNullLiteral() {
  return u"Null";
}

WideString TQOBVbLanguage::QuoteString(const WideString& AText) {
  std::u16string quoted(u"\"");
  for (char16_t c : AText.view()) {
    quoted += c;
    if (c == u'"') quoted += c;
  }
  quoted += u'"';
  return WideString(quoted);
}

}  // namespace qob
