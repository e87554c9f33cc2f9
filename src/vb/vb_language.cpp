// The VB-like language object: its parser, its built-ins and its spelling of
// literals.
#include "vb/vb_language.h"

#include "compiler/lexical.h"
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
  return QOBQuoteDoubled(AText.view(), u'"');
}

}  // namespace qob
