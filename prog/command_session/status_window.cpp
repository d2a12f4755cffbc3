/*
 * Drives a status window on the host's side by requests over the Java link. A request starts with
 * begin(), adds its operands in a fixed order and ends with answered(), which transmits it and
 * reads the first boolean of the answer; further booleans are read right after that. While no
 * window is shown, messages and hiding send nothing and return false, and a poll returns true. The
 * poll also carries the user's abort back into the session state.
 */
#include "kv/prog/status_window.h"

#include <string>

#include "kv/host_services.h"
#include "kv/javalink.h"
#include "kv/prog/session_state.h"
#include "kv/prog/status_output.h"
#include "kv/time_base.h"
#include "kv/unit_state.h"

using kv::hostlink::javalink_begin_request;
using kv::hostlink::javalink_get_boolean;
using kv::hostlink::javalink_put_boolean;
using kv::hostlink::javalink_put_byte;
using kv::hostlink::javalink_put_string;
using kv::hostlink::javalink_put_word;
using kv::hostlink::KV_Javalink_Transmit;

namespace kv::prog {
namespace {

enum class Operation : std::uint8_t { show = 0, message = 1, hide = 2, poll = 3 };

constexpr std::string_view kProductTitle = "Kelvane Flash Programmer ";
constexpr std::string_view kLinkText = "www.kelvane.example";
constexpr std::uint8_t kEscapeKey = 27;
constexpr std::int32_t kAbortedByUser = 1;

struct StatusWindowState {
  bool shown = false;
  std::int64_t last_poll = 0;
};

StatusWindowState& state() {
  static UnitState<StatusWindowState> s;
  return *s;
}

// The request code, the version and the operation byte lead each request, so operands may be put
// only after this call and before the transmission.
void begin(Operation operation) {
  javalink_begin_request();
  javalink_put_word(kStatusWindowRequest);
  javalink_put_word(kStatusWindowVersion);
  javalink_put_byte(static_cast<std::uint8_t>(operation));
}

// Transmits the request and reads one boolean answer.
bool answered(bool& answer) { return KV_Javalink_Transmit() && javalink_get_boolean(answer); }

// Records the abort as raised flags, as a pending Escape key and as the error code, so code that
// watches any one of them notices it.
void abort_by_user() {
  hide_status_window();
  raise_abort_requests(2);
  set_key_pending(kEscapeKey);
  set_programming_error_code(kAbortedByUser);
}

}  // namespace

bool status_window_shown() { return state().shown; }

bool show_status_window() {
  if (state().shown) return false;
  begin(Operation::show);
  javalink_put_string(std::string(kProductTitle) + std::string(kVersionText) + " - [ Status Window ] ");
  javalink_put_string("Abort");
  javalink_put_string(" ");
  javalink_put_string(kLinkText);
  javalink_put_string(kStatusWindowCaption);
  bool shown = false;
  // A failed transmission leaves the window counted as not shown, so a later call can try again.
  if (!answered(shown)) return false;
  state().shown = shown;
  return shown;
}

bool status_window_message(StatusWindowKind kind, bool flag, std::string_view first,
                           std::string_view second) {
  if (!state().shown) return false;
  const bool box = kind == StatusWindowKind::message_box;
  begin(Operation::message);
  javalink_put_string(first);
  // A plain line sends the caption and a space here; the caller's second text goes out only for a
  // message box.
  javalink_put_string(box ? second : kStatusWindowCaption);
  javalink_put_string(box ? second : " ");
  javalink_put_boolean(flag);
  javalink_put_boolean(box);
  bool result = false;
  if (!answered(result)) return false;
  bool close = false;
  // Only the answer to a message box is read for a second boolean, which tells whether the window
  // is to be hidden as well.
  if (box && javalink_get_boolean(close) && close) hide_status_window();
  return result;
}

bool hide_status_window() {
  if (!state().shown) return false;
  begin(Operation::hide);
  bool hidden = false;
  if (!answered(hidden)) return false;
  // The flag falls only when the host confirms, so a refused or failed hide can be repeated.
  if (hidden) state().shown = false;
  return hidden;
}

bool poll_status_window() {
  if (!state().shown) return true;
  const std::int64_t now = get_time_microseconds();
  // Limits the traffic on the link: a call that comes too soon after the last poll returns true
  // without asking. The time is stored before the transmission, so a failed poll waits out the
  // interval too.
  if (now - state().last_poll < kAbortPollIntervalMicroseconds) return true;
  state().last_poll = now;
  begin(Operation::poll);
  bool result = false;
  bool abort = false;
  // An incomplete answer counts as no abort, so a disturbed link does not cancel the running
  // command.
  if (!answered(result) || !javalink_get_boolean(abort)) return true;
  if (abort) abort_by_user();
  return result;
}

}  // namespace kv::prog
