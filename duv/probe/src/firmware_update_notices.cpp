// What the user and the host see of an update: status lines, the start and
// finish notices over the Java link, and the host's progress texts.
#include <string>

#include "kv/host_services.h"
#include "kv/javalink.h"
#include "kv/probe/firmware_update.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_contact.h"
#include "kv/probe/probe_protocol.h"
#include "kv/unit_state.h"
#include "update_flow_state.h"

using kv::hostlink::javalink_begin_request;
using kv::hostlink::javalink_get_boolean;
using kv::hostlink::javalink_put_boolean;
using kv::hostlink::javalink_put_byte;
using kv::hostlink::javalink_put_string;
using kv::hostlink::javalink_put_word;
using kv::hostlink::KV_Javalink_Transmit;

namespace kv::probe {
namespace probe_detail {

// Search, attempt and notices all work on this one state, so the texts and kind code stored before
// the write are the ones the notices send.
UpdateFlowState& update_flow_state() {
  static UnitState<UpdateFlowState> s;
  return *s;
}

namespace {

constexpr std::uint16_t kFirmwareUpdateRequest = 7;
constexpr std::uint16_t kStatusRequest = 1;
constexpr std::uint16_t kStartRequest = 2;
constexpr std::uint8_t kStatusKind = 1;
constexpr std::uint8_t kFinishKind = 2;
constexpr std::uint8_t kLibraryProbeKindCode = 4;

// The host's answer is read and otherwise of no interest.
void transmit_notice() {
  bool answer = false;
  // The answer is taken only after a successful transmission; a failed one is passed over and does
  // not stop the update.
  if (KV_Javalink_Transmit()) javalink_get_boolean(answer);
}

// Sends the notice_state found in the shared state, so the caller has to set it first. The host's
// progress callback gets the text as well, with a space on either side.
void send_update_finished_message(bool success, std::string_view text, std::string_view version_text) {
  report_update_progress(" " + std::string(text) + " ");
  javalink_begin_request();
  javalink_put_word(kFirmwareUpdateRequest);
  javalink_put_word(kStatusRequest);
  javalink_put_byte(kFinishKind);
  javalink_put_boolean(success);
  javalink_put_byte(static_cast<std::uint8_t>(update_flow_state().notice_state));
  javalink_put_string(text);
  javalink_put_string(version_text);
  transmit_notice();
}

}  // namespace

// Shares both request words with the finish message; the kind byte that follows tells the two
// apart.
void send_update_status_notice(std::string_view text) {
  javalink_begin_request();
  javalink_put_word(kFirmwareUpdateRequest);
  javalink_put_word(kStatusRequest);
  javalink_put_byte(kStatusKind);
  javalink_put_string(text);
  transmit_notice();
}

// Opens the update for the user and needs the texts from set_notice_texts. The order of the put
// calls is the message layout: the labels come first, then the three versions in the same order.
void show_old_firmware_notice(std::string_view name) {
  auto& s = update_flow_state();
  s.notice_state = NoticeState::started;
  std::string current_label = "Current Firmware:";
  // A revision of 0.0 is shown as no version at all. The texts are cleared in the shared state,
  // not just in this message, so a later failure message carries an empty version too.
  if (interface_major_rev() == 0 && interface_minor_rev() == 0) {
    s.original_text = "";
    s.current_text = "";
    current_label.clear();
  }
  report_update_progress("Updating " + std::string(name) + " to firmware version " + s.update_text.str() +
                         "...");
  javalink_begin_request();
  javalink_put_word(kFirmwareUpdateRequest);
  javalink_put_word(kStartRequest);
  javalink_put_byte(static_cast<std::uint8_t>(s.notice_state));
  javalink_put_string("Updating firmware of Kelvane Interface...");
  javalink_put_string("Interface hardware detected with old firmware. Updating...      (Please Wait)");
  javalink_put_string("Original Firmware:");
  javalink_put_string(current_label);
  javalink_put_string("Update Firmware:");
  javalink_put_string(s.original_text.view());
  javalink_put_string(s.current_text.view());
  javalink_put_string(s.update_text.view());
  // The kind code was stored by select_firmware_update_kind before the attempt; a probe driven by
  // the library is sent as 4 instead.
  javalink_put_byte(probe_driven_by_library() ? kLibraryProbeKindCode : s.update_kind_code);
  javalink_put_byte(static_cast<std::uint8_t>(s.notice_state));
  transmit_notice();
}

// Success names the update's version, while failure names the one the probe had before. In both
// cases the link is reset after the message has gone out.
void report_update_success() {
  auto& s = update_flow_state();
  s.notice_state = NoticeState::succeeded;
  send_update_finished_message(true, "Firmware update successful.", s.update_text.view());
  reset_probe_link();
}

void report_update_failure() {
  auto& s = update_flow_state();
  s.notice_state = NoticeState::failed;
  send_update_finished_message(false, "Firmware update failed.", s.current_text.view());
  reset_probe_link();
}

void reset_probe_link() { RESET_CABLE(); }

}  // namespace probe_detail

// Replaces the earlier callback; an empty one turns progress reports off.
void set_update_progress_callback(UpdateProgressCallback callback) {
  probe_detail::update_flow_state().progress = std::move(callback);
}

void report_update_progress(std::string_view text) {
  const auto& progress = probe_detail::update_flow_state().progress;
  // With no callback set, the text is dropped.
  if (progress) progress(std::string(text));
}

}  // namespace kv::probe
