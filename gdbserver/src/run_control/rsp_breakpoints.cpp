/*
 * Serves the packets that set and remove breakpoints and watchpoints. A payload is parsed into a
 * BreakpointRequest, whose type picks the path: 0 for a breakpoint, 1 for a hardware breakpoint, 2
 * to 4 for watchpoints. The session library does the setting, while watchpoints are also noted for
 * the later stop reply. A refused setting raises a shared flag that the next resume turns into a
 * warning.
 */
#include "kv/gdbserver/rsp_breakpoints.h"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "kv/gdbserver/messages.h"
#include "kv/gdbserver/rsp_hex.h"
#include "kv/gdbserver/server_log.h"
#include "kv/gdbserver/session_library.h"
#include "kv/gdbserver/watch_stop.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr std::size_t kAddressDigits = 8;

struct BreakpointRequest {
  std::int64_t type = 0;
  std::string address_text;  // as received, for messages
  std::uint32_t address = 0;
  std::uint32_t kind = 0;
  bool cut = false;  // the address had more than 32 bits of digits
};

// Hex with an optional leading "-".
std::optional<std::int64_t> parse_signed_hex(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::optional<std::uint64_t> value = parse_hex_number(text);
  // The limit keeps both the cast to a signed value and the negation below from overflowing.
  if (!value || *value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(*value);
  return negative ? -magnitude : magnitude;
}

// The type before the first comma, the address up to the last, the kind after it.
std::optional<BreakpointRequest> parse_request(std::string_view payload) {
  // Drops the packet letter, so the payload must not be empty. "Z0,8000100,2" becomes type 0,
  // address 0x8000100 and kind 2.
  payload.remove_prefix(1);
  const std::size_t first = payload.find(',');
  const std::size_t last = payload.rfind(',');
  // With no comma, or only one, there is no address between two commas to read.
  if (first == std::string_view::npos || first == last) return std::nullopt;
  BreakpointRequest request;
  request.address_text = payload.substr(first + 1, last - first - 1);
  std::string_view address_text = request.address_text;
  if (address_text.size() > kAddressDigits) {
    // The last eight digits are kept so the request still parses, but the mark makes both setting
    // and removing answer with an error. Characters are counted, leading zeros included.
    request.cut = true;
    address_text.remove_prefix(address_text.size() - kAddressDigits);
  }
  const auto type = parse_signed_hex(payload.substr(0, first));
  const auto address = parse_signed_hex(address_text);
  const auto kind = parse_signed_hex(payload.substr(last + 1));
  if (!type || !address || !kind) return std::nullopt;
  request.type = *type;
  request.address = static_cast<std::uint32_t>(*address);
  request.kind = static_cast<std::uint32_t>(*kind);
  return request;
}

bool is_watchpoint(std::int64_t type) { return type >= 2 && type <= 4; }

// First address, last address, access kind (1 write, 2 read, 3 either).
std::array<std::uint32_t, 3> watch_record(const BreakpointRequest& request) {
  // The last address is inclusive: 4 bytes at 0x20000000 end at 0x20000003. Types 2, 3 and 4
  // become access kinds 1, 2 and 3.
  return {request.address, request.address + request.kind - 1, static_cast<std::uint32_t>(request.type - 1)};
}

// A DWT comparator watches an aligned block of a power-of-two length. The debug
// library arms the comparators only when the core resumes, too late to tell
// the client, which would then wait for a stop that cannot come.
bool watchable(const BreakpointRequest& request) {
  if (!current_core_is_cortex_m()) return true;
  const std::uint32_t length = request.kind;
  // Four bytes at 0x20000002 fail, since 2 & 3 is 2; at 0x20000004 they pass. A length of zero has
  // no bit set and fails too.
  return std::has_single_bit(length) && (request.address & (length - 1)) == 0;
}

// The preference is switched on for this one call and off again whether or not it succeeds, so it
// does not carry over to the breakpoints set after it.
bool set_hardware_breakpoint(std::uint32_t address) {
  std::uint32_t preference = 1;
  session_api().special_features(kBreakpointKindPreference, 1, &preference);
  const bool set = session_api().set_breakpoint(address) != 0;
  preference = 0;
  session_api().special_features(kBreakpointKindPreference, 1, &preference);
  return set;
}

// A target that refuses gets an error back, so the client does not count on a breakpoint that is not there.
std::string refused(std::string_view message) {
  // Stays raised until resume_packet has warned about it and cleared it.
  breakpoint_write_failed() = true;
  write_message(MessageLevel::plain, message);
  return "E06";
}

std::string set_breakpoint(const BreakpointRequest& request) {
  const std::string& at = request.address_text;
  // Checked before the type, so a shortened address never reaches the library.
  if (request.cut) return refused("Error setting 64-bit BP @" + at);
  if (request.type == 0) {
    if (session_api().set_breakpoint(request.address) == 0) return refused("Error setting BP @" + at);
    write_message(MessageLevel::command, "Setting BP @" + at);
    return "OK";
  }
  if (request.type == 1) {
    if (!set_hardware_breakpoint(request.address)) return refused("Error Setting Hardware BP @" + at);
    write_message(MessageLevel::command, "Setting Hardware BP @" + at);
    return "OK";
  }
  // Types outside 0 to 4 get the error without raising the failed-write flag.
  if (!is_watchpoint(request.type)) return "E06";
  std::array<std::uint32_t, 3> record = watch_record(request);
  // The alignment test comes first, so the library is not asked for a block that the comparator
  // cannot cover.
  if (!watchable(request) || session_api().special_features(kSetWatchpoint, 1, record.data()) == 0)
    return refused("Error setting Watchpoint @" + at);
  // Noted only after the library accepted it, because the stop reply picks the watchpoint that was
  // hit from these notes.
  note_watchpoint(request.type, request.address, request.kind);
  write_message(MessageLevel::command, "Setting Watchpoint @" + at);
  return "OK";
}

std::string remove_breakpoint(const BreakpointRequest& request) {
  const std::string& at = request.address_text;
  if (request.cut) {
    write_message(MessageLevel::plain, "Error removing 64-bit BP @" + at);
    return "E07";
  }
  // Both kinds of breakpoint are removed by address alone, so the hardware preference plays no
  // part here.
  if (request.type == 0 || request.type == 1) {
    if (session_api().rem_breakpoint(request.address) != 0)
      write_message(MessageLevel::command, "Removing BP @" + at);
    else
      write_message(MessageLevel::plain, "Error removing BP @" + at);
    return "OK";
  }
  if (!is_watchpoint(request.type)) return "E07";
  std::array<std::uint32_t, 3> record = watch_record(request);
  session_api().special_features(kRemoveWatchpoint, 1, record.data());
  // The note is dropped whatever the library answered, so a later stop is not put down to this
  // watchpoint.
  forget_watchpoint(request.type, request.address);
  return "OK";
}

}  // namespace

// Returns a reference to the shared flag: refused raises it here, and resume_packet reads and
// clears it.
bool& breakpoint_write_failed() {
  static UnitState<bool> failed;
  return *failed;
}

std::string set_breakpoint_packet(std::string_view payload) {
  debug_log("SetBreakpoint(" + std::string(payload) + ")");
  const std::optional<BreakpointRequest> request = parse_request(payload);
  if (!request) {
    write_message(MessageLevel::error, "ERROR Setting breakpoint - Bad Parameters");
    return logged_reply("E06");
  }
  return logged_reply(set_breakpoint(*request));
}

std::string remove_breakpoint_packet(std::string_view payload) {
  debug_log("RemoveBreakpoint(" + std::string(payload) + ")");
  const std::optional<BreakpointRequest> request = parse_request(payload);
  if (!request) {
    write_message(MessageLevel::error, "ERROR Removing breakpoint - Bad Parameters");
    return logged_reply("E07");
  }
  return logged_reply(remove_breakpoint(*request));
}

}  // namespace kv::gdbserver
