// The language object of the VB-like language: its parser, its built-in
// routines and constants, and its spelling of literals for debuggers.
#pragma once

#include <memory>

#include "compiler/language.h"

namespace qob {

class TQOBVbLanguage final : public TQOBLanguageBase {
 public:
  TQOBVbLanguage() = default;

  std::unique_ptr<IQOBParserBase> CreateParser(IQOBParserCallbacks* ACbs) override;
  // The built-ins in their fixed order; the language has no Exit, Break or
  // Continue objects (Exit and Return are statements).
  void EnumGlobalObjects(TQOBEnumGlobalObjectsProc AProc, void* AData) override;
  WideString GetEmptyLiteral() override;
  WideString GetNilLiteral() override;
  WideString GetNullLiteral() override;
  // AText between double quotes, each double quote in it doubled.
  WideString QuoteString(const WideString& AText) override;

 private:
  ~TQOBVbLanguage() override = default;
};

}  // namespace qob
