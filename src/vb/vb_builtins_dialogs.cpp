// Message box and input box, through the host's user-interface hook.
#include "ole/variant_convert.h"
#include "rtl/dialogs.h"
#include "vb/vb_builtins.h"

namespace qob::vb_builtins {

namespace {

// The message-box icon flag for an icon kind ((Buttons >> 4) and 7):
// information, error, question, warning; larger kinds show information.
int IconFlag(int32_t AIconKind) {
  static constexpr int kIcons[] = {0x40, 0x10, 0x20, 0x30};
  return AIconKind < 4 ? kIcons[AIconKind] : 0x40;
}

// The buttons' answers, vbOK 1 to vbNo 7; a dialog closed otherwise answers 0.
int32_t ButtonAnswer(int APressed) {
  return APressed >= 1 && APressed <= 7 ? APressed : 0;
}

}  // namespace

// The button set is Buttons and 7 (the two sets above Retry/Cancel fall back
// to OK alone); the title becomes the dialog's caption.
void TMsgBox::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 3);
  const WideString prompt = VarToStr(Arg(AArgs, 0));
  const int32_t buttons = ACall.FArgCount >= 2 ? VarToInt32(Arg(AArgs, 1)) : 0;
  const WideString title = ACall.FArgCount >= 3 ? VarToStr(Arg(AArgs, 2)) : WideString();
  int32_t set = buttons & 7;
  if (set > 5) set = 0;
  const int flags = set | IconFlag((buttons >> 4) & 7);
  AResult = Variant(ButtonAnswer(MsgBox(prompt, flags, title)));
}

// OK gives the entered text; Cancel (or the end of the console's input)
// gives the empty value, so a script can tell it from an empty entry.
void TInputBox::DoExecute(TQOBVMBase*, const TQOBCall& ACall, Variant* AArgs, Variant& AResult) {
  CheckArgCount(ACall, 1, 3);
  const WideString prompt = VarToStr(Arg(AArgs, 0));
  const WideString title = ACall.FArgCount >= 2 ? VarToStr(Arg(AArgs, 1)) : WideString();
  WideString text = ACall.FArgCount >= 3 ? VarToStr(Arg(AArgs, 2)) : WideString();
  if (InputQuery(title, prompt, text))
    AResult = Variant(text);
  else
    AResult.Clear();
}

}  // namespace qob::vb_builtins
