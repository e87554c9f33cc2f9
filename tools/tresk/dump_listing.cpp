// Prints the byte-code listings of a prepared script, one block per routine.
#include "dump_listing.h"

#include <stdexcept>

#include "vm/disassembler.h"
#include "vm/virt_machine.h"

namespace tresk {

namespace {

// The listing lines are indented under their header.
void WriteBlock(const std::string& AHeader, const qob::TQOBByteCode& ACode,
                const qob::TQOBVMSource& ASource, std::ostream& AOut) {
  AOut << AHeader << '\n';
  for (const std::string& line : qob::QOBListingLines(ACode, &ASource))
    AOut << "  " << line << '\n';
}

}  // namespace

void DumpListings(const qob::TQOBScriptControl& AControl, std::ostream& AOut) {
  const qob::TQOBVirtMachine* vm = AControl.NativeMachine();
  if (!vm || !vm->GlobalByteCode())
    throw std::runtime_error("--dump shows the byte code of the library's own languages only");
  WriteBlock("global code", *vm->GlobalByteCode(), vm->Source(), AOut);
  for (const qob::TQOBProcObject* proc : vm->Procedures()) {
    AOut << '\n';
    const std::string kind = proc->FResMask != 0 ? "function " : "procedure ";
    WriteBlock(kind + proc->StrName().ToUtf8(), *proc->ByteCode(), vm->Source(), AOut);
  }
  AOut.flush();
}

}  // namespace tresk
