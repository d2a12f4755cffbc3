/*
 * Answers message dialogs without asking anybody, since a console run has no window to show. The
 * text and the chosen answer go to the debug log when it is active.
 */
#include "kv/gdbserver/console_dialog.h"

#include <string>

#include "kv/trace_log.h"

namespace kv::gdbserver {
namespace {

std::int32_t logged_answer(std::string_view text, std::int32_t answer) {
  if (!debug_log_active()) return answer;
  debug_log_enter("KVMessageDlg : " + std::string(text));
  debug_log("Result = " + std::to_string(answer));
  debug_log_leave();
  return answer;
}

}  // namespace

std::int32_t console_message_dialog(hostlink::TMsgDlgType, std::string_view text, hostlink::TMsgDlgButtons,
                                    std::int32_t) {
  return logged_answer(text, hostlink::mrOk);
}

// Picks the declining answer: No if that button is offered, otherwise Cancel, even when the dialog
// has no Cancel button.
std::int32_t console_message_dialog_destructive(hostlink::TMsgDlgType, std::string_view text,
                                                hostlink::TMsgDlgButtons buttons, std::int32_t) {
  return logged_answer(text, buttons.contains(hostlink::mbNo) ? hostlink::mrNo : hostlink::mrCancel);
}

}  // namespace kv::gdbserver
