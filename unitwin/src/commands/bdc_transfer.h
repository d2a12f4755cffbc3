// One BDC command as the hardware behind the link takes it: a probe script
// on a USB probe or programmer, the bare bytes on the cable.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace kv::unitwin::command_detail {

enum class SendLast : std::uint8_t { short_timeout, long_timeout };

struct BdcCommand {
  std::initializer_list<std::uint8_t> bytes;  // command byte, then operands
  int reply_bytes = 0;                        // 0, 1 or 2
  // READ_BYTE and WRITE_BYTE: the script closes the access with 0xFF.
  bool memory_access = false;
  SendLast last = SendLast::short_timeout;
};

// The reply: a byte, or a word high byte first; 0 without one. A script
// whose exchange failed ends in HS_GOOD, and answers 0 when the handshake
// check is off.
std::uint16_t run_bdc_command(const BdcCommand& command);
// The target has 16 address lines: a range reaching above 0xFFFF would
// reach other bytes, so it is refused with CommandException.
void check_target_range(std::uint32_t first, std::uint32_t count);

// A probe script of its own (the probe plays the pairs in order); the reply
// stays in the link for the caller to take.
void send_probe_script(std::initializer_list<std::uint8_t> pairs, SendLast last);

}  // namespace kv::unitwin::command_detail
