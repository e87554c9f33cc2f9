// Elements of arrays held in local variables, parameters and function
// results, in both languages: the element instructions' in-line path and
// everything it leaves to the name call (objects with a default member,
// strings, errors and their places, other index counts and types, elements
// passed by reference) give the answers the name call gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <map>
#include <string>
#include <string_view>

#include "ole/dispatch_object.h"
#include "ole/variant_convert.h"
#include "pascal/pas_language.h"
#include "support/script_host.h"
#include "support/source_text.h"
#include "vb/vb_language.h"

namespace qob {
namespace {

using testing::TScriptHost;
using testing::U8;

// An object whose default member is an indexed property: item I reads as
// 100 + I until the script stores into it.
class TIndexedObject final : public DispatchObject {
 public:
  // Every name lookup fails, so scripts can reach this object only by indexing it, which goes to
  // the default member DISPID_VALUE.
  HRESULT GetIDsOfNames(REFIID, const char16_t**, uint32_t, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  // Serves both reads and stores of the default member. The index is the first argument in script
  // order, which sits last in rgvarg. A store keeps the value under that index in FItems, and a
  // read answers the stored value or 100 + index. The cases store O[2] := 5 and then read O[2] +
  // O[3], which is 5 + 103 = 108.
  HRESULT Invoke(DISPID AId, REFIID, LCID, uint16_t AFlags, DISPPARAMS* AParams, Variant* AResult,
                 EXCEPINFO*, uint32_t*) override {
    // Any other member, or the default member with no index, is refused with
    // DISP_E_MEMBERNOTFOUND, so the object is never read as a plain value here.
    if (AId != DISPID_VALUE || AParams->cArgs == 0) return DISP_E_MEMBERNOTFOUND;
    // Arguments come last first; a put's value is the first of them.
    const int32_t index = VarToInt32(AParams->rgvarg[AParams->cArgs - 1].Deref());
    if (AFlags & DISPATCH_PROPERTYPUT) {
      // Deref takes the value behind a by-reference argument, so the map holds the value the
      // script assigned.
      FItems[index] = AParams->rgvarg[0].Deref();
      return S_OK;
    }
    // Without a result slot a read still reports success but delivers nothing.
    if (AResult) {
      const auto it = FItems.find(index);
      *AResult = it != FItems.end() ? it->second : Variant(100 + index);
    }
    return S_OK;
  }

 private:
  // Only indexes that have been stored into appear here; every other index reads as 100 + index.
  std::map<int32_t, Variant> FItems;
};

enum class TLang { Pascal, Vb };

// One script run: the case's source in one language, and the text R should come out as.
struct TCase {
  const char* Name;
  TLang Lang;
  // Appended after the language's prelude, so it can call SetTo and Resize; it is expected to
  // assign R.
  std::u16string_view Source;  // sets the global R
  // Error lines count from the first line of Source, not of the prelude; RunCase makes that shift.
  std::string Expected;        // R as a string, or "error LINE:POS: message" (from 1)
};

// Procedures every case may call, placed before the case's own lines.
constexpr std::u16string_view kPascalPrelude =
    u"var R;\n"
    u"procedure SetTo(var X; V); begin X := V; end;\n"
    u"procedure Resize(var A; var X); begin A := array[0..0]; X := 7; end;\n";
// Besides R, this prelude sets Kind to "x". A Catch clause names it (Catch E As Kind) to match the
// thrown "x", as the Pascal handler matches on E: 'x'.
constexpr std::u16string_view kVbPrelude =
    u"Dim R, Kind\r\nKind = \"x\"\r\n"
    u"Sub SetTo(ByRef X, ByVal V)\r\n  X = V\r\nEnd Sub\r\n"
    u"Sub Resize(ByRef A, ByRef X)\r\n  A = Array(0)\r\n  X = 7\r\nEnd Sub\r\n";

// Builds a host for the case's language, runs prelude and source as one text, and reads R back as
// UTF-8. A raised Exception is turned into the error text instead, with its line made relative to
// the case.
std::string RunCase(const TCase& ACase) {
  const bool pascal = ACase.Lang == TLang::Pascal;
  // Both branches are cast to IQOBLanguage* so the conditional has a single type to hand to
  // TScriptHost.
  TScriptHost script(pascal ? static_cast<IQOBLanguage*>(new TQOBPasLanguage())
                            : static_cast<IQOBLanguage*>(new TQOBVbLanguage()));
  // Applied to the VM before Start, so it is in force for all the script's code.
  testing::RaiseValuesAsTexts(*script.VM);
  const std::u16string_view prelude = pascal ? kPascalPrelude : kVbPrelude;
  // A fresh indexed object is made for each case, so values stored by one case's script never
  // reach the next; the ComPtr holds it for the whole run.
  const ComPtr<TIndexedObject> host(new TIndexedObject());
  try {
    script.Start(WideString(std::u16string(prelude) + std::u16string(ACase.Source)),
                 [&] { script.VM->AddExternObject(host.get(), WideString(u"Host"), false); });
    // After the script finishes, the global R is fetched by evaluating the name R and converted to
    // its string form.
    return U8(VarToStr(script.VM->Eval(WideString(u"R"))));
  } catch (const Exception& e) {
    // Lines count from the case's first one.
    const auto preludeLines = std::count(prelude.begin(), prelude.end(), u'\n');
    return "error " + std::to_string(script.Report.Line + 1 - preludeLines) + ":" +
           std::to_string(script.Report.Position) + ": " + U8(e.Message());
  }
}

// Each case does its element work inside a function or procedure, so the array is a local, a
// parameter or the result rather than a global. In the rounding cases A[1.5] and A[2.5] both store
// to A[2], and A[0.5] reads A[0], which was never assigned and adds nothing. The answer is
// therefore 'x' + 'x' + 'one' = 'xxone'.
const TCase kCases[] = {
    // Pascal-like: locals, parameters, the result.
    {"a local array is filled and summed", TLang::Pascal,
     u"function F; var A, I, S; begin A := array[0..4];\n"
     u"for I := 0 to 4 do A[I] := I * 2; S := 0;\n"
     u"for I := 0 to 4 do S := S + A[I]; Result := S; end;\n"
     u"begin R := F; end;",
     "20"},
    {"a value parameter's element changes only the callee's copy", TLang::Pascal,
     u"procedure P(A); begin A[0] := A[0] + 9; R := A[0]; end;\n"
     u"var B; begin B := array[0..1]; B[0] := 1; P(B); R := IntToStr(R) + ' ' + IntToStr(B[0]); "
     u"end;",
     "10 1"},
    {"a var parameter's element reaches the caller", TLang::Pascal,
     u"procedure P(var A); begin A[1] := A[1] + 10; end;\n"
     u"function F; var B; begin B := array[0..1]; B[1] := 2; P(B); P(B); Result := B[1]; end;\n"
     u"begin R := F; end;",
     "22"},
    {"the result's elements", TLang::Pascal,
     u"function F; begin Result := array[0..2]; Result[1] := 5; Result[2] := Result[1] + 1; end;\n"
     u"var B; begin B := F; R := B[2]; end;",
     "6"},
    {"a two-dimensional local", TLang::Pascal,
     u"function F; var M, I, J; begin M := array[0..2, 1..3];\n"
     u"for I := 0 to 2 do for J := 1 to 3 do M[I, J] := I * 10 + J;\n"
     u"Result := M[2, 3] + M[1, 1] + M[0, 2]; end;\n"
     u"begin R := F; end;",
     "36"},
    {"a typed array converts what is stored", TLang::Pascal,
     u"function F; var A; begin A := array[0..1] of Integer; A[0] := 2.6; A[1] := A[0] + 1;\n"
     u"Result := A[0] + A[1]; end;\n"
     u"begin R := F; end;",
     "7"},
    {"an element of an element", TLang::Pascal,
     u"function F; var A; begin A := array[0..1]; A[1] := array[0..2]; A[1][2] := 8;\n"
     u"Result := A[1][2]; end;\n"
     u"begin R := F; end;",
     "8"},
    {"a local inside an exception handler's scope", TLang::Pascal,
     u"function F; var A; begin A := array[0..2];\n"
     u"try raise 'x'; except on E: 'x' do begin A[1] := 4; "
     u"Result := A[1] + 1; end; end; end;\n"
     u"begin R := F; end;",
     "5"},
    {"an object with a default member held in a local", TLang::Pascal,
     u"function F; var O; begin O := Host; O[2] := 5; Result := O[2] + O[3]; end;\n"
     u"begin R := F; end;",
     "108"},
    {"Double indexes round to even", TLang::Pascal,
     u"function F; var A; begin A := array[0..4]; A[1] := 'one'; A[2] := 'two';\n"
     u"A[1.5] := 'x'; Result := A[2] + A[2.5] + A[0.5] + A[1]; end;\n"
     u"begin R := F; end;",
     "xxone"},
    {"an element as a var argument is written back", TLang::Pascal,
     u"function F; var A; begin A := array[0..2]; SetTo(A[1], 7); Result := A[1]; end;\n"
     u"begin R := F; end;",
     "7"},
    {"a string held in a local cannot be indexed", TLang::Pascal,
     u"function F; var S; begin S := 'abc';\nResult := S[2]; end;\n"
     u"begin R := F; end;",
     "error 2:14: Invalid type cast or type mismatch"},
    {"a read out of range", TLang::Pascal,
     u"function F; var A; begin A := array[0..2];\n  Result := A[3]; end;\n"
     u"begin R := F; end;",
     "error 2:16: Variant or safe array index out of bounds"},
    {"a write out of range", TLang::Pascal,
     u"function F; var A; begin A := array[0..2];\n  A[-1] := 1; end;\n"
     u"begin R := F; end;",
     "error 2:10: Variant or safe array index out of bounds"},
    {"a wrong number of indexes", TLang::Pascal,
     u"function F; var A; begin A := array[0..2];\n  Result := A[1, 1]; end;\n"
     u"begin R := F; end;",
     "error 2:19: Invalid argument count"},
    {"an unassigned local", TLang::Pascal,
     u"function F; var A; begin\n  Result := A[0]; end;\n"
     u"begin R := F; end;",
     "error 2:16: Invalid type cast or type mismatch"},
    {"an element passed by reference while the callee replaces its array", TLang::Pascal,
     u"function F; var A; begin A := array[0..4];\n  Resize(A, A[3]); Result := A[0]; end;\n"
     u"begin R := F; end;",
     "error 2:17: Variant or safe array index out of bounds"},

    // VB-like: the same, and F(...) inside function F still calls F.
    {"a local array is filled and summed", TLang::Vb,
     u"Function F()\r\n  Dim A(4), I, S\r\n  For I = 0 To 4\r\n    A(I) = I * 2\r\n  Next\r\n"
     u"  S = 0\r\n  For I = 0 To 4\r\n    S = S + A(I)\r\n  Next\r\n  F = S\r\nEnd Function\r\n"
     u"R = F()",
     "20"},
    {"a ByVal parameter's element changes only the callee's copy", TLang::Vb,
     u"Sub P(ByVal A)\r\n  A(0) = A(0) + 9\r\n  R = A(0)\r\nEnd Sub\r\n"
     u"Dim B(1)\r\nB(0) = 1\r\nP B\r\nR = R & \" \" & B(0)",
     "10 1"},
    {"a ByRef parameter's element reaches the caller", TLang::Vb,
     u"Sub P(ByRef A)\r\n  A(1) = A(1) + 10\r\nEnd Sub\r\n"
     u"Function F()\r\n  Dim B(1)\r\n  B(1) = 2\r\n  P B\r\n  P B\r\n  F = B(1)\r\nEnd Function\r\n"
     u"R = F()",
     "22"},
    {"F(...) inside function F is a call", TLang::Vb,
     u"Function F(N)\r\n  If N <= 1 Then\r\n    F = 1\r\n  Else\r\n    F = N * F(N - 1)\r\n"
     u"  End If\r\nEnd Function\r\n"
     u"R = F(5)",
     "120"},
    {"a two-dimensional local", TLang::Vb,
     u"Function F()\r\n  Dim M(2, 3), I, J\r\n  For I = 0 To 2\r\n    For J = 1 To 3\r\n"
     u"      M(I, J) = I * 10 + J\r\n    Next\r\n  Next\r\n  F = M(2, 3) + M(1, 1) + M(0, 2)\r\n"
     u"End Function\r\n"
     u"R = F()",
     "36"},
    {"a local inside a Catch clause's scope", TLang::Vb,
     u"Function F()\r\n  Dim A(2)\r\n  Try\r\n    Throw \"x\"\r\n"
     u"  Catch E As Kind\r\n    A(1) = 4\r\n    F = A(1) + 1\r\n  End Try\r\nEnd Function\r\n"
     u"R = F()",
     "5"},
    {"an object with a default member held in a local", TLang::Vb,
     u"Function F()\r\n  Dim O\r\n  Set O = Host\r\n  O(2) = 5\r\n  F = O(2) + O(3)\r\n"
     u"End Function\r\n"
     u"R = F()",
     "108"},
    {"Double indexes round to even", TLang::Vb,
     u"Function F()\r\n  Dim A(4)\r\n  A(1) = \"one\": A(2) = \"two\"\r\n  A(1.5) = \"x\"\r\n"
     u"  F = A(2) & A(2.5) & A(0.5) & A(1)\r\nEnd Function\r\n"
     u"R = F()",
     "xxone"},
    {"an element as a ByRef argument is written back", TLang::Vb,
     u"Function F()\r\n  Dim A(2)\r\n  SetTo A(1), 7\r\n  F = A(1)\r\nEnd Function\r\n"
     u"R = F()",
     "7"},
    {"an element as an index is written back", TLang::Vb,
     u"Function F()\r\n  Dim A(2), B(2)\r\n  B(1) = 2\r\n  A(2) = 9\r\n  F = A(B(1))\r\n"
     u"End Function\r\n"
     u"R = F()",
     "9"},
    {"a string held in a local cannot be indexed", TLang::Vb,
     u"Function F()\r\n  Dim S\r\n  S = \"abc\"\r\n  F = S(2)\r\nEnd Function\r\n"
     u"R = F()",
     "error 4:7: Invalid type cast or type mismatch"},
    {"a read out of range", TLang::Vb,
     u"Function F()\r\n  Dim A(2)\r\n  F = A(3)\r\nEnd Function\r\n"
     u"R = F()",
     "error 3:7: Variant or safe array index out of bounds"},
    {"a write out of range", TLang::Vb,
     u"Function F()\r\n  Dim A(2)\r\n  A(-1) = 1\r\nEnd Function\r\n"
     u"R = F()",
     "error 3:9: Variant or safe array index out of bounds"},
    {"a wrong number of indexes", TLang::Vb,
     u"Function F()\r\n  Dim A(2)\r\n  F = A(1, 1)\r\nEnd Function\r\n"
     u"R = F()",
     "error 3:7: Invalid argument count"},
    {"an unassigned local", TLang::Vb,
     u"Function F()\r\n  Dim A\r\n  F = A(0)\r\nEnd Function\r\n"
     u"R = F()",
     "error 3:7: Invalid type cast or type mismatch"},
    {"an element passed by reference while the callee replaces its array", TLang::Vb,
     u"Function F()\r\n  Dim A(4)\r\n  Resize A, A(3)\r\n  F = A(0)\r\nEnd Function\r\n"
     u"R = F()",
     "error 3:3: Variant or safe array index out of bounds"},
};

// In the Resize cases the callee first replaces A with a one-element array and then stores 7
// through X, which was passed A[3]. That element no longer exists, so the store fails with the
// bounds error, reported on the line of the call.
TEST(LocalElementsTest, ElementsOfLocalsParametersAndResultsGiveTheNameCallsAnswers) {
  // Every case runs even after a mismatch, since EXPECT_EQ records a failure without leaving the
  // loop.
  for (const TCase& c : kCases) {
    // Names repeat between the two halves of the table, so the language is put in front of the
    // case's name.
    SCOPED_TRACE(std::string(c.Lang == TLang::Pascal ? "Pascal: " : "VB: ") + c.Name);
    // Compared as text, so a numeric R must match VarToStr's rendering, and an error must match
    // position and message exactly.
    EXPECT_EQ(RunCase(c), c.Expected);
  }
}

}  // namespace
}  // namespace qob
