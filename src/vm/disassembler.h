// Listings of finished byte code, for tests, `tresk run --dump` and anyone
// reading what the code generators emit. The format is stable: golden tests
// compare it line by line.
//
// One line per instruction:
//   <index><mark> [<line>:<column> ]<name>[ <operand>]
// The index is right-aligned to the widest index, the mark is '*' for a
// break location and ' ' otherwise; line (1-based) and column (1-based)
// appear when the source text is given, left-aligned to the widest. The
// operand is rendered by its kind in the instruction table: jump targets as
// @index, local slots as varN, parameters as argN with their kind, literals
// as Pascal-like values, call records as name, brackets and argument count
// with "void" when the result is discarded and their break, continue and
// exit targets. After the instructions comes one line per protected block:
//   try<index> parent:<try index or none> [finally:@i finally-ret:varN]
//       [handler:@i] [exception:varN]
#pragma once

#include <string>
#include <vector>

#include "vm/bytecode.h"
#include "vm/source_positions.h"

namespace qob {

// The listing of ACode, which must be finished. With ASource, the text the
// code was compiled from, each instruction shows its line and column.
std::vector<std::string> QOBListingLines(const TQOBByteCode& ACode,
                                         const TQOBVMSource* ASource = nullptr);

// The same lines, each ended by '\n'.
std::string QOBListing(const TQOBByteCode& ACode, const TQOBVMSource* ASource = nullptr);

// The operand of one instruction of ACode as the listing shows it ("" for none).
std::string QOBOperandText(const TQOBByteCode& ACode, const TQOBInstr& AInstr);

}  // namespace qob
