/*
 * Walks the calling thread's frame chain, innermost first, and describes each frame by its
 * machine, whether it runs dynamic code, its source line and its description.
 */
#include "vm/script_call_stack.h"

#include "vm/interpreter.h"

namespace qob {

int32_t QOBFrameLine(const TQOBCallStackFrame& F) {
  // A frame running dynamic code has its own source, so its line counts within that text rather
  // than the machine's module source.
  const TQOBVMSource& source = F.Ctx->Source ? *F.Ctx->Source : F.VM->Source();
  return source.PosToLine(F.IP->SourcePos());
}

std::vector<TQOBScriptFrameInfo> QOBCurrentScriptFrames() {
  std::vector<TQOBScriptFrameInfo> frames;
  const TQOBThread* thread = TVMIndexes::CurrentThread();
  // With no current thread the loop never runs and the result is empty.
  for (const TQOBCallStackFrame* f = thread ? thread->CallStack() : nullptr; f; f = f->Next)
    frames.push_back(
        {f->VM, f->Ctx->Source != nullptr, QOBFrameLine(*f), f->Ctx->Code->Description()});
  return frames;
}

}  // namespace qob
