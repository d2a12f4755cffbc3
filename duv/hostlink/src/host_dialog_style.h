// The host's message-box style bits for buttons and dialog types, and the
// dialog result of the button the host reports.
#pragma once

#include <cstdint>

#include "kv/kvdialogs.h"

namespace kv::hostlink::dialogs_detail {

std::uint16_t host_style_of(TMsgDlgButtons buttons);
std::uint8_t host_icon_of(TMsgDlgType dlg_type);
std::int32_t dialog_result_of_host_button(std::uint16_t pressed);

}  // namespace kv::hostlink::dialogs_detail
