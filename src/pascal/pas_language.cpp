// The Pascal-like language object: its parser, its own globals and built-ins,
// and its spelling of literals.
#include "pascal/pas_language.h"

#include <cstdint>
#include <string_view>

#include "compiler/builtin_table.h"
#include "compiler/lexical.h"
#include "compiler/name_table.h"
#include "pascal/pas_builtins.h"
#include "pascal/pas_parser.h"

namespace qob {

namespace {

// The built-ins in the order the language hands them to a machine.
constexpr TQOBBuiltinRow kBuiltins[] = {
    QOBBuiltinRow<pas_builtins::TNullObject>(u"Null", bokConstant, 0),
    QOBBuiltinRow<pas_builtins::TUnassignedObject>(u"Unassigned", bokConstant, 0),
    QOBBuiltinRow<pas_builtins::TInclude>(u"Include", bokProcedure, 2),
    QOBBuiltinRow<pas_builtins::TExclude>(u"Exclude", bokProcedure, 2),
    QOBBuiltinRow<pas_builtins::TBeep>(u"Beep", bokProcedure, 0),
    QOBBuiltinRow<pas_builtins::TArcTan>(u"ArcTan", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TCos>(u"Cos", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TDec>(u"Dec", bokProcedure, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TSin>(u"Sin", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TLowerCase>(u"LowerCase", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::THigh>(u"High", bokFunction, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TLow>(u"Low", bokFunction, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TLn>(u"Ln", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TAnsiCompareStr>(u"AnsiCompareStr", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TAnsiCompareText>(u"AnsiCompareText", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TAnsiLowerCase>(u"AnsiLowerCase", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TAnsiUpperCase>(u"AnsiUpperCase", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TAbs>(u"Abs", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TCompareStr>(u"CompareStr", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TCompareText>(u"CompareText", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TDate>(u"Date", bokConstant, 0),
    QOBBuiltinRow<pas_builtins::TDateTimeToStr>(u"DateTimeToStr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TDateToStr>(u"DateToStr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TDayOfWeek>(u"DayOfWeek", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TDecodeDate>(u"DecodeDate", bokProcedure, 4),
    QOBBuiltinRow<pas_builtins::TExp>(u"Exp", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TFloatToStr>(u"FloatToStr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TFrac>(u"Frac", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TInt>(u"Int", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TIntToHex>(u"IntToHex", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TIntToStr>(u"IntToStr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TIsLeapYear>(u"IsLeapYear", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TIsValidIdent>(u"IsValidIdent", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TTrue>(u"True", bokConstant, 0),
    QOBBuiltinRow<pas_builtins::TFalse>(u"False", bokConstant, 0),
    QOBBuiltinRow<pas_builtins::TLength>(u"Length", bokFunction, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TNow>(u"Now", bokFunction, 0),
    QOBBuiltinRow<pas_builtins::TOdd>(u"Odd", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TPos>(u"Pos", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TRandom>(u"Random", bokFunction, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TRound>(u"Round", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TSqr>(u"Sqr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TSqrt>(u"Sqrt", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TStrToDate>(u"StrToDate", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TStrToDateTime>(u"StrToDateTime", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TStrToFloat>(u"StrToFloat", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TStrToInt>(u"StrToInt", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TStrToIntDef>(u"StrToIntDef", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TTime>(u"Time", bokFunction, 0),
    QOBBuiltinRow<pas_builtins::TTimeToStr>(u"TimeToStr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TStrToTime>(u"StrToTime", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TTrim>(u"Trim", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TTrimLeft>(u"TrimLeft", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TTrimRight>(u"TrimRight", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TTrunc>(u"Trunc", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TUpperCase>(u"UpperCase", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TVarIsNull>(u"VarIsNull", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TVarToStr>(u"VarToStr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TAssigned>(u"Assigned", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TShowMessage>(u"ShowMessage", bokProcedure, 1),
    QOBBuiltinRow<pas_builtins::TInsert>(u"Insert", bokProcedure, 3),
    QOBBuiltinRow<pas_builtins::TIncMonth>(u"IncMonth", bokFunction, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TInc>(u"Inc", bokProcedure, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TChr>(u"Chr", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TCopy>(u"Copy", bokFunction, 3),
    QOBBuiltinRow<pas_builtins::TDelete>(u"Delete", bokProcedure, 3),
    QOBBuiltinRow<pas_builtins::TCreateOleObject>(u"CreateOleObject", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TGetActiveOleObject>(u"GetActiveOleObject", bokFunction, 1),
    QOBBuiltinRow<pas_builtins::TInputQuery>(u"InputQuery", bokFunction, 3),
    QOBBuiltinRow<pas_builtins::TDecodeTime>(u"DecodeTime", bokProcedure, 5),
    QOBBuiltinRow<pas_builtins::TEncodeDate>(u"EncodeDate", bokFunction, 3),
    QOBBuiltinRow<pas_builtins::TEncodeTime>(u"EncodeTime", bokFunction, 4),
    QOBBuiltinRow<pas_builtins::TFormat>(u"Format", bokFunction, kPasAnyArgCount),
    QOBBuiltinRow<pas_builtins::TFormatFloat>(u"FormatFloat", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TFormatDateTime>(u"FormatDateTime", bokFunction, 2),
    QOBBuiltinRow<pas_builtins::TOrd>(u"Ord", bokFunction, 1),
};

// Builds one object of type T from both the name's id (QOBNameId) and its text. It then passes
// ownership of the object to AProc, together with the caller's AData, which is passed through
// untouched.
template <class T>
void HandOver(TQOBEnumGlobalObjectsProc AProc, void* AData, std::u16string_view AName) {
  AProc(AData, std::make_unique<T>(QOBNameId(AName), WideString(AName)));
}

}  // namespace

// Each call builds a new TQOBPasParser tied to the given callbacks and hands ownership of it to
// the caller.
std::unique_ptr<IQOBParserBase> TQOBPasLanguage::CreateParser(IQOBParserCallbacks* ACbs) {
  return std::make_unique<TQOBPasParser>(ACbs);
}

// Hands over the three control-flow objects Exit, Break and Continue first. After them it passes
// the whole kBuiltins table to QOBHandOverBuiltins with the same callback and data. A caller that
// wants these names in its global table only has to collect whatever AProc receives.
void TQOBPasLanguage::EnumGlobalObjects(TQOBEnumGlobalObjectsProc AProc, void* AData) {
  HandOver<TQOBExitObject>(AProc, AData, u"Exit");
  HandOver<TQOBBreakObject>(AProc, AData, u"Break");
  HandOver<TQOBContinueObject>(AProc, AData, u"Continue");
  // The built-ins go after the control-flow objects, so a receiver that numbers objects in arrival
  // order sees Exit, Break and Continue ahead of every table row.
  QOBHandOverBuiltins(kBuiltins, AProc, AData);
}

// The word matches the name of the Unassigned constant in kBuiltins. An empty value spelled with
// this text therefore names that built-in when it is read back as script source.
WideString TQOBPasLanguage::GetEmptyLiteral() {
  return u"Unassigned";
}

// ParseFactor turns the ptNil token into a literal holding a null IDispatch pointer. This is the
// language's spelling of such a null object reference.
WideString TQOBPasLanguage::GetNilLiteral() {
  return u"nil";
}

// The word matches the name of the Null constant in kBuiltins, in the same way as the empty
// literal matches Unassigned.
WideString TQOBPasLanguage::GetNullLiteral() {
  return u"Null";
}

// QOBQuoteDoubled does the quoting itself. This language only supplies the apostrophe as the quote
// character, and the text is passed to it as a view without being changed first.
WideString TQOBPasLanguage::QuoteString(const WideString& AText) {
  return QOBQuoteDoubled(AText.view(), u'\'');
}

}  // namespace qob
