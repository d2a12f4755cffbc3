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

// The reply: a byte, or a word high byte first; 0 without one.
std::uint16_t run_bdc_command(const BdcCommand& command);
// A probe script of its own (the probe plays the pairs in order); the reply
// stays in the link for the caller to take.
void send_probe_script(std::initializer_list<std::uint8_t> pairs, SendLast last);

}  // namespace kv::unitwin::command_detail
