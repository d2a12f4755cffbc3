/*
 * Sends commands byte by byte to a probe and resets the programmer link. A memory word is written
 * again until the probe reports success, while a checked block goes out once and is judged by the
 * checksum that comes back. In both, the last byte leaves through a different send call than the
 * bytes before it, so that order must be kept.
 */
#include "kv/prog/link/probe_link_commands.h"

#include <string>

#include "kv/kstring.h"
#include "kv/probe/probe_commands.h"
#include "kv/probe/probe_protocol.h"
#include "kv/sap/sap_commands.h"
#include "kv/sap/sapinterface.h"
#include "kv/trace_log.h"

namespace kv::prog {
namespace {

using probe::hs_error_text;
using transport::TransportKind;

constexpr std::uint8_t kWriteMemoryWord = 2;
constexpr std::uint8_t kCheckedBlock = 150;
constexpr std::uint32_t kResetReplyTimeoutMs = 5000;
constexpr std::uint32_t kProgrammerResetWaitMs = 5500;

std::string logged_name(std::string_view name) {
  return std::string(hs_error_text().view()) + std::string(name);
}

}  // namespace

std::uint32_t get_hw_shift_speed() { return probe::current_shift_speed(); }

void WRITE_CABLE_WORD(std::uint32_t address, std::uint16_t value) {
  const std::string call = logged_name("WRITE_CABLE_WORD(") + std::string(hex_long(address).view());
  if (probe::probe_transport_kind() == TransportKind::programmer) {
    // Refused here with a log line, as write_probe_word_until_good would return silently on this
    // transport.
    debug_log(call + ") - ERROR UNSUPPORTED" + std::string(32, '!'));
    return;
  }
  DebugLogScope scope(call + "," + std::string(hex_word(value).view()) + ")");
  write_probe_word_until_good(address, value);
}

void write_probe_word_until_good(std::uint32_t address, std::uint16_t value) {
  if (probe::probe_transport_kind() == TransportKind::programmer) return;
  // Each round sends the whole command again. Only the low 16 bits of the address go out, high
  // byte first: 0x12345678 is sent as 0x56, 0x78.
  do {
    probe::send_probe_byte(kWriteMemoryWord);
    probe::send_probe_byte(static_cast<std::uint8_t>(address >> 8));
    probe::send_probe_byte(static_cast<std::uint8_t>(address));
    probe::send_probe_byte(static_cast<std::uint8_t>(value >> 8));
    probe::send_last_probe_byte_short(static_cast<std::uint8_t>(value));
  } while (!probe::HS_GOOD());
}

// The checksum is the XOR of the block's bytes without the two command bytes: 0x12, 0x34, 0x56
// give 0x70. An empty block has no last byte to finish with, so nothing is sent and the result is
// false.
bool send_checked_block(std::span<const std::uint8_t> block, std::uint8_t& checksum) {
  checksum = 0;
  if (block.empty()) return false;
  probe::send_probe_byte(probe::kProbeEscapeControl);
  probe::send_probe_byte(kCheckedBlock);
  for (std::size_t i = 0; i + 1 < block.size(); ++i) {
    checksum ^= block[i];
    probe::send_probe_byte(block[i]);
  }
  checksum ^= block.back();
  probe::send_last_probe_byte_timeout(block.back(), probe::kLongProbeTimeoutMs);
  // The reply is 16 bits wide and the checksum 8, so a reply with a bit set in its high byte
  // counts as a mismatch.
  return probe::RECV16() == checksum;
}

void HALBERDPRO_INITIALIZATION() { DebugLogScope scope(logged_name("HALBERDPRO_INITIALIZATION")); }

void RESET_HALBERDPRO() {
  DebugLogScope scope(logged_name("RESET_HALBERDPRO"));
  // Stays in force until the restore at the end, so it covers the reset and the version read; an
  // early return added in between would leave it changed.
  sap::change_sap_timeout(kResetReplyTimeoutMs);
  probe::reset_probe_packets();
  // The identity check runs on a serial link only, and a result of 0 skips the device reset.
  if (sap::current_comms_type() == sap::CommsType::Comms_SerialMode && sap::check_device_identity() != 0)
    sap::RESETDEVICE(kProgrammerResetWaitMs);
  HALBERDPRO_INITIALIZATION();
  probe::read_interface_version();
  sap::restore_sap_timeout();
}

}  // namespace kv::prog
