// The message dialog of the console server: there is nobody to click, so
// nothing is shown; the question and its answer go to the debug log.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/kvdialogs.h"

namespace kv::gdbserver {

// Always mrOk.
std::int32_t console_message_dialog(hostlink::TMsgDlgType kind, std::string_view text,
                                    hostlink::TMsgDlgButtons buttons, std::int32_t help_context);
// A question whose Yes destroys something: an unattended console never
// consents. mrNo when No is offered, else mrCancel.
std::int32_t console_message_dialog_destructive(hostlink::TMsgDlgType kind, std::string_view text,
                                                hostlink::TMsgDlgButtons buttons, std::int32_t help_context);

}  // namespace kv::gdbserver
