// Message boxes through the host.
#include <string>

#include "host_dialog_style.h"
#include "kv/javalink.h"
#include "kv/kvdialogs.h"
#include "kv/trace_log.h"

namespace kv::hostlink {
namespace {

// No usable reply counts as mrCancel, while a reply with an unknown button value gives mrNone.
std::int32_t ask_host(std::string_view text, TMsgDlgType dlg_type, TMsgDlgButtons buttons) {
  javalink_begin_request();
  javalink_put_word(4);
  javalink_put_word(1);
  javalink_put_string(text);
  javalink_put_word(dialogs_detail::host_style_of(buttons));
  javalink_put_byte(dialogs_detail::host_icon_of(dlg_type));
  std::uint16_t pressed = 0;
  if (!KV_Javalink_Transmit() || !javalink_get_word(pressed)) return mrCancel;
  return dialogs_detail::dialog_result_of_host_button(pressed);
}

// `unanswered` is the result when the box is not shown or nobody is there to see it.
std::int32_t message_dialog(bool show, std::string_view text, TMsgDlgType dlg_type, TMsgDlgButtons buttons,
                            std::int32_t not_shown, std::int32_t unattended) {
  // Read once, so that the enter and leave calls stay paired even if logging is switched while the
  // box is open.
  const bool log = debug_log_active();
  if (log) debug_log_enter("KVMessageDlg : " + std::string(text));
  std::int32_t result = not_shown;
  if (show) {
    try {
      // javalink_active is asked only for a box that is to be shown, as the call may itself set up
      // the connection.
      result = javalink_active() ? ask_host(text, dlg_type, buttons) : unattended;
    } catch (...) {
      result = mrCancel;
    }
  }
  if (log) {
    debug_log("Result = " + std::to_string(result));
    debug_log_leave();
  }
  return result;
}

}  // namespace

// A box that is not shown counts as mrOk whatever its buttons. With no link the agreeing button is
// taken: mbYes and mbNo give mrYes, mbNo and mbCancel give mrCancel.
std::int32_t KVMessageDlg(bool show, std::string_view text, TMsgDlgType dlg_type, TMsgDlgButtons buttons,
                          std::int32_t) {
  const std::int32_t unattended = buttons.contains(mbOK) ? mrOk : buttons.contains(mbYes) ? mrYes : mrCancel;
  return message_dialog(show, text, dlg_type, buttons, mrOk, unattended);
}

// Here silence never agrees: hidden or without a link, mbYes and mbNo give mrNo, and mbOK and
// mbCancel give mrCancel.
std::int32_t KVMessageDlgDestructive(bool show, std::string_view text, TMsgDlgType dlg_type,
                                     TMsgDlgButtons buttons, std::int32_t) {
  const std::int32_t refusal = buttons.contains(mbNo) ? mrNo : mrCancel;
  return message_dialog(show, text, dlg_type, buttons, refusal, refusal);
}

void KVShowMessage(std::string_view text) { KVShowMessage(true, text); }

void KVShowMessage(bool show, std::string_view text) {
  const bool log = debug_log_active();
  if (log) debug_log_enter("KVShowMessage:" + std::string(text));
  // mtCustom has no case of its own in host_icon_of and goes out as icon 16. The result is
  // dropped, since OK is the only button.
  if (show) KVMessageDlg(true, text, mtCustom, {mbOK}, 0);
  if (log) {
    debug_log("Result = {None}");
    debug_log_leave();
  }
}

std::int32_t show_choice_dialog(std::string_view, std::string_view, std::string_view, std::string_view,
                                std::string_view, std::int32_t) {
  return -1;
}

}  // namespace kv::hostlink
