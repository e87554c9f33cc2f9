// The byte-code listing: every operand rendered by the operand kind the
// instruction table gives it.
#include "vm/disassembler.h"

#include <algorithm>

#include "compiler/global_objects.h"
#include "ole/variant_convert.h"
#include "rtl/format_settings.h"
#include "rtl/numconv.h"

namespace qob {

namespace {

// Renders a slot index as varN, e.g. index 3 gives "var3"; locals, for-loop slots and a try's
// finally and exception slots all print this way.
std::string Slot(intptr_t AIndex) {
  return "var" + std::to_string(AIndex);
}

// A null pointer, or one outside [Code(), Code()+Count()), prints as "@?", so IndexOf is only
// called on an instruction of this code; the instruction at Code()+5 prints as "@5".
std::string Target(const TQOBByteCode& ACode, const TQOBInstr* AInstr) {
  if (!AInstr || AInstr < ACode.Code() || AInstr >= ACode.Code() + ACode.Count()) return "@?";
  std::string text = "@";
  text += std::to_string(ACode.IndexOf(AInstr));
  return text;
}

// A null label, or one whose Target() is null, prints as "@?".
std::string Target(const TQOBByteCode& ACode, const TQOBLabel* ALabel) {
  return Target(ACode, ALabel ? ALabel->Target() : nullptr);
}

// Text as a Pascal string literal: quoted, quotes doubled, control
// characters as #n outside the quotes so that a listing line stays one line.
std::string QuotedText(std::u16string_view AText) {
  std::string result;
  // open says whether a quote is currently open in result; runStart is the first character of the
  // printable run not yet written.
  bool open = false;
  size_t runStart = 0;
  auto flush = [&](size_t AEnd) {
    if (AEnd > runStart) {
      if (!open) result += '\'';
      open = true;
      // The run is converted to UTF-8 before quotes are doubled; a quote byte never occurs inside
      // a multibyte UTF-8 sequence, so doubling byte by byte is exact.
      std::string run = Utf16ToUtf8(AText.substr(runStart, AEnd - runStart));
      for (char c : run) {
        if (c == '\'') result += '\'';
        result += c;
      }
    }
  };
  for (size_t i = 0; i < AText.size(); ++i) {
    // Only characters below 0x20 end a run. Trace for a'b followed by a line feed: the run "a'b"
    // is flushed as 'a''b', the quote is closed and #10 follows, giving 'a''b'#10; two control
    // characters in a row give #13#10.
    if (AText[i] >= 0x20) continue;
    flush(i);
    if (open) result += '\'';
    open = false;
    result += '#';
    result += std::to_string(static_cast<int>(AText[i]));
    runStart = i + 1;
  }
  flush(AText.size());
  if (open) result += '\'';
  // Empty text writes nothing at all, so it is shown as two quotes.
  return result.empty() ? "''" : result;
}

std::string LiteralText(const Variant* ALiteral) {
  // A null literal pointer prints as "nil", with no type name.
  if (!ALiteral) return "nil";
  const Variant& v = *ALiteral;
  const std::string type = Utf16ToUtf8(VarTypeName(v.Type()));
  switch (v.Type()) {
    case varEmpty:
    case varNull:
      return type;
    // Integer prints bare; the other integer types are widened through VarToInt64 and wrapped in
    // their type name, so a Byte 7 shows as that name followed by "(7)".
    case varInteger:
      return std::to_string(v.VInteger);
    case varOleStr:
      return QuotedText(v.StringView());
    case varBoolean:
      return v.VBoolean ? "True" : "False";
    case varSmallint:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      return type + "(" + std::to_string(VarToInt64(v)) + ")";
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varDecimal:
      // The invariant format: a listing reads the same under every locale.
      return type + "(" + FloatToStr(VarToDouble(v), TFormatSettings::Invariant()).ToUtf8() + ")";
    // Any other type shows only its type name, without a value.
    default:
      return type;
  }
}

// E.g. index 2, by reference gives "arg2 byref"; a kind outside the three named ones falls through
// and prints the raw Kind number as "kindN".
std::string ParamText(TQOBParamInfo AParam) {
  std::string result = "arg" + std::to_string(AParam.Index);
  switch (AParam.ParamKind()) {
    case pkSimple:
      return result + " byval";
    case pkConst:
      return result + " const";
    case pkByRef:
      return result + " byref";
  }
  return result + " kind" + std::to_string(AParam.Kind);
}

std::string CallText(const TQOBByteCode& ACode, const TQOBCall& ACall) {
  // A call with an empty name prints as "~".
  std::string result = ACall.FStrName.empty() ? "~" : ACall.FStrName.ToUtf8();
  const std::string count = std::to_string(ACall.FArgCount);
  // E.g. "Foo" with round brackets and 2 arguments gives "Foo(2)"; without brackets the count
  // appears as " args:N" only when it is nonzero.
  switch (ACall.FBracketType) {
    case bkNon:
      if (ACall.FArgCount != 0) result += " args:" + count;
      break;
    case bkVbRound:
      result += " vb(" + count + ")";
      break;
    case bkRound:
      result += "(" + count + ")";
      break;
    case bkBlock:
      result += "[" + count + "]";
      break;
  }
  // A call bound to a local, a parameter or the result gets " at:" and that place; any other
  // binding adds nothing.
  switch (ACall.FBoundLocal.ObjKind) {
    case srLocalVar:
      result += " at:" + Slot(ACall.FBoundLocal.LocalVarIndex);
      break;
    case srParam:
      result += " at:" + ParamText(ACall.FBoundLocal.ParamInfo);
      break;
    case srResult:
      result += " at:result";
      break;
    default:
      break;
  }
  // " void" marks a discarded result; the break, continue and exit targets appear only when the
  // label pointer is set.
  if (!ACall.IsResUsed()) result += " void";
  if (ACall.FIsWriteBack) result += " write-back";
  if (ACall.FBreakLabel) result += " break:" + Target(ACode, ACall.FBreakLabel);
  if (ACall.FContinueLabel) result += " continue:" + Target(ACode, ACall.FContinueLabel);
  if (ACall.FExitLabel) result += " exit:" + Target(ACode, ACall.FExitLabel);
  return result;
}

std::string ForText(const TQOBByteCode& ACode, const TQOBFor& AFor) {
  std::string result;
  // A negative slot means the loop has no local of its own (or no step), and that part is left
  // out; the ref slot and body target always print.
  if (AFor.FLoopLocalVar >= 0) result += "loop:" + Slot(AFor.FLoopLocalVar) + " ";
  result += "to:" + Slot(AFor.FToVar);
  if (AFor.FStepVar >= 0) result += " step:" + Slot(AFor.FStepVar);
  result += " ref:" + Slot(AFor.FLoopVarRef) + " body:" + Target(ACode, AFor.FJmpLabel);
  return result;
}

std::string ArrayText(const TQOBArray& AArray) {
  return "dims:" + std::to_string(AArray.FDimCount) +
         " of:" + Utf16ToUtf8(VarTypeName(AArray.FElemVarType));
}

std::string TryName(const TQOBTry* ATry) {
  return ATry ? "try" + std::to_string(ATry->FIndex) : "none";
}

// How deep a scope is nested: 0 for a scope without parent.
int32_t ScopeDepth(const TQOBAbstractNamespace* AScope) {
  int32_t depth = 0;
  // Counts the parents above AScope, so AScope must not be null.
  for (const TQOBAbstractNamespace* s = AScope->Parent(); s; s = s->Parent()) ++depth;
  return depth;
}

std::string TryLine(const TQOBByteCode& ACode, const TQOBTry& ATry) {
  std::string line = TryName(&ATry) + " parent:" + TryName(ATry.FParent);
  // The finally-return slot is shown only together with a finally label.
  if (ATry.FFinallyLabel)
    line += " finally:" + Target(ACode, ATry.FFinallyLabel) +
            " finally-ret:" + Slot(ATry.FFinallyRetVar);
  if (ATry.FHandlerLabel) line += " handler:" + Target(ACode, ATry.FHandlerLabel);
  if (ATry.FExceptionVar >= 0) line += " exception:" + Slot(ATry.FExceptionVar);
  return line;
}

std::string PositionText(const TQOBVMSource& ASource, int32_t APos) {
  int32_t line = -1;
  int32_t column = -1;
  ASource.PosToLine(APos, line, column);
  if (line < 0) return "-";
  return std::to_string(line + 1) + ":" + std::to_string(column);
}

}  // namespace

std::string QOBOperandText(const TQOBByteCode& ACode, const TQOBInstr& AInstr) {
  // The table row is looked up on the plain code, so a superinstruction shows the operand of its
  // first instruction; a code with no row has no operand.
  const TQOBInstrInfo* info = QOBInstrInfo(QOBPlainCode(AInstr.Code));
  if (!info) return "";
  // Which member of Data is read is chosen only by the table's operand kind, so the two must agree
  // for every instruction.
  const TQOBInstrData& d = AInstr.Data;
  switch (info->Operand) {
    case okNone:
      return "";
    case okCount:
      return std::to_string(d.Int);
    case okLocalSlot:
      return Slot(d.Int);
    case okParam:
      return ParamText(d.Param);
    case okLiteral:
      return LiteralText(d.Literal);
    case okLabel:
      return Target(ACode, d.Label);
    case okCall:
      return CallText(ACode, *d.Call);
    case okFor:
      return ForText(ACode, *d.For);
    case okTry:
      return TryName(d.Try);
    case okExcJump:
      return TryName(d.ExcJump->FTry) + " " + Target(ACode, d.ExcJump->FLabel);
    case okArray:
      return ArrayText(*d.Array);
    case okArrayRedim: {
      std::string result = ArrayText(*d.ArrayRedim);
      if (d.ArrayRedim->FPreserve) result += " preserve";
      if (d.ArrayRedim->FArrayLocalVar >= 0)
        result += " array:" + Slot(d.ArrayRedim->FArrayLocalVar);
      return result;
    }
    case okNamespace:
      return d.Namespace ? "depth:" + std::to_string(ScopeDepth(d.Namespace)) : "none";
    case okGlobalObject:
      return d.GlobalObject ? d.GlobalObject->StrName().ToUtf8() : "nil";
    case okProcName:
      return d.ProcName ? d.ProcName->ToUtf8() : "nil";
    case okInstr:
      return Target(ACode, d.Instr);
    case okSlotPair:
      // Two consecutive slots, e.g. Int 4 gives "var4,var5".
      return Slot(static_cast<int32_t>(d.Int)) + "," + Slot(static_cast<int32_t>(d.Int + 1));
    case okWriteBack:
      return Slot(d.WriteBack->FVar) + " " + Target(ACode, d.WriteBack->FSkipLabel);
    case okLocalRange:
      // Inclusive range, e.g. FFirst 2 and FCount 3 give "var2..var4".
      return Slot(d.LocalRange->FFirst) + ".." +
             Slot(d.LocalRange->FFirst + d.LocalRange->FCount - 1);
  }
  return "";
}

std::vector<std::string> QOBListingLines(const TQOBByteCode& ACode, const TQOBVMSource* ASource) {
  // Positions are rendered in a first pass so the widest is known before any line is built.
  const int32_t count = ACode.Count();
  std::vector<std::string> positions;
  size_t positionWidth = 0;
  if (ASource) {
    for (int32_t i = 0; i < count; ++i) {
      positions.push_back(PositionText(*ASource, ACode.Code()[i].SourcePos()));
      positionWidth = std::max(positionWidth, positions.back().size());
    }
  }
  // Width of the largest index; with 120 instructions "119" is 3 wide and index 7 becomes "  7".
  // With no instructions max keeps the width at 1.
  const size_t indexWidth = std::to_string(std::max(count - 1, 0)).size();

  std::vector<std::string> lines;
  // One line per instruction and one per protected block.
  lines.reserve(static_cast<size_t>(count + ACode.TryCount()));
  for (int32_t i = 0; i < count; ++i) {
    const TQOBInstr& instr = ACode.Code()[i];
    const std::string index = std::to_string(i);
    std::string line(indexWidth - index.size(), ' ');
    line += index;
    line += instr.IsBreakable() ? "* " : "  ";
    if (ASource) {
      line += positions[static_cast<size_t>(i)];
      // Pads every position to the widest and adds one space before the name.
      line.append(positionWidth - positions[static_cast<size_t>(i)].size() + 1, ' ');
    }
    // A superinstruction is listed as the instruction it starts with.
    line += QOBInstrCodeName(QOBPlainCode(instr.Code));
    // When the full code has no table row, its number follows the name in parentheses.
    if (!QOBInstrInfo(instr.Code)) {
      line += '(';
      line += std::to_string(instr.Code);
      line += ')';
    }
    const std::string operand = QOBOperandText(ACode, instr);
    if (!operand.empty()) line += " " + operand;
    lines.push_back(std::move(line));
  }
  // Block lines come after all instructions, in the order Trys() holds them.
  for (int32_t i = 0; i < ACode.TryCount(); ++i) lines.push_back(TryLine(ACode, *ACode.Trys()[i]));
  return lines;
}

std::string QOBListing(const TQOBByteCode& ACode, const TQOBVMSource* ASource) {
  std::string result;
  // Every line, the last included, ends with '\n'.
  for (const std::string& line : QOBListingLines(ACode, ASource)) result += line + '\n';
  return result;
}

}  // namespace qob
