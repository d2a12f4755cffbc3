/*
 * Turns memory results, target states and byte ranges into text for the debug log of the
 * forwarding routines. The two name functions fall back to the decimal number for a code they have
 * no text for, so their result can go straight into a log line. Neither logging function returns
 * anything or changes session state.
 */
#include "forward_common.h"

#include <array>

#include "kv/engine/target_state.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"

namespace kv::session {

// The code is the index into the table, so the order of the names matters: 1 gives MemNoAccess,
// while 7 is past the end and gives "7".
std::string mem_result_name(std::uint32_t code) {
  static constexpr std::array<const char*, 7> kNames = {"MemOK",
                                                        "MemNoAccess",
                                                        "MemBusError",
                                                        "MemUnimplemented",
                                                        "MemUninitialized",
                                                        "MemProgrammingError",
                                                        "MemDummyKeepMeLast"};
  return code < kNames.size() ? kNames[code] : std::to_string(code);
}

std::string target_state_display_name(std::uint32_t state) {
  const std::string_view text = engine::target_state_text(state);
  return text.empty() ? std::to_string(state) : std::string(text);
}

void log_not_active() { debug_log("ROUTINE NOT ACTIVE"); }

void log_hex_dump(const char* label, std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count) {
  if (!debug_log_active() || bytes == nullptr) return;
  constexpr std::uint32_t kPerLine = 16;
  for (std::uint32_t at = 0; at < count; at += kPerLine) {
    // The last line takes what is left: a count of 20 gives one line of 16 bytes and one of 4.
    const std::uint32_t length = count - at < kPerLine ? count - at : kPerLine;
    debug_log(std::string(label) + " " + hex_text(address + at, 8) + ": " +
              format_hex_byte_list(bytes + at, length, true));
  }
}

}  // namespace kv::session
