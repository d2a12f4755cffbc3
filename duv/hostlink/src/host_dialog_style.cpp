/*
 * Translates between the program's message-box types and the host's numbers. Buttons go out as a
 * set of bits and the dialog type as one icon code, while the pressed button comes back as a
 * single bit.
 */
#include "host_dialog_style.h"

namespace kv::hostlink::dialogs_detail {
namespace {

// Indexed by TMsgDlgBtn; mbHelp has no host bit.
constexpr std::uint16_t kHostButtonBits[] = {64, 128, 32, 256, 512, 1024, 2048, 4096, 8192, 16384, 0};
static_assert(sizeof(kHostButtonBits) / sizeof(kHostButtonBits[0]) == mbHelp + 1);

}  // namespace

// Bits are or-ed together, so a box with mbYes and mbNo gives 64 | 128 = 192; mbHelp adds 0 and
// leaves no trace.
std::uint16_t host_style_of(TMsgDlgButtons buttons) {
  std::uint16_t style = 0;
  for (std::uint8_t b = mbYes; b <= mbHelp; ++b)
    if (buttons.contains(static_cast<TMsgDlgBtn>(b)))
      style = static_cast<std::uint16_t>(style | kHostButtonBits[b]);
  return style;
}

std::uint8_t host_icon_of(TMsgDlgType dlg_type) {
  switch (dlg_type) {
    case mtError:
      return 1;
    case mtInformation:
      return 2;
    case mtConfirmation:
      return 4;
    case mtWarning:
      return 8;
    default:
      return 16;
  }
}

// Matches exactly one bit: 0 or a combination such as 192 gives mrNone.
std::int32_t dialog_result_of_host_button(std::uint16_t pressed) {
  switch (pressed) {
    case 32:
      return mrOk;
    case 64:
      return mrYes;
    case 128:
      return mrNo;
    case 256:
      return mrCancel;
    case 512:
      return mrAbort;
    case 1024:
      return mrRetry;
    case 2048:
      return mrIgnore;
    case 4096:
      return mrAll;
    case 8192:
      return mrNoToAll;
    case 16384:
      return mrYesToAll;
    default:
      return mrNone;
  }
}

}  // namespace kv::hostlink::dialogs_detail
