// The vector core's JTAG-AP: TAP shifts through its byte FIFO.
#include "core_state.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "replay_points.h"

namespace kv::arm {
namespace {

constexpr std::uint32_t kJtagApCswEnable = 0x80000000;

std::uint8_t ap() { return current_core_settings().apsel; }
std::uint8_t port() { return current_core_settings().jtag_psel; }

void shift_header(std::uint32_t bit_count, std::uint32_t state_command, std::uint32_t header_kind) {
  write_ap_register(ap(), kApPortsel, port());
  write_ap_register(ap(), kApFifo1, state_command);
  // The length is sent as bit_count - 1, so 8 bits with kind 0x88 give 0x788; bit_count must be at
  // least 1.
  write_ap_register(ap(), kApFifo2, ((bit_count - 1) << 8) | header_kind);
}

// Rounds up, so 9 bits take two bytes.
std::uint32_t byte_count(std::uint32_t bit_count) { return (bit_count + 7) / 8; }

// A FIFO byte sent twice would be a second TAP command.
arm_detail::ReplayGroup fifo_sequence() {
  return arm_detail::ReplayGroup::unrepeatable(arm_detail::operation_setup(ap()));
}

}  // namespace

void jtag_ap_select() {
  core_settings_type& core = current_core_settings();
  // Runs once per core while debug_enabled stays set. The flag is raised before the register
  // writes, so a later call does not repeat them.
  if (core.debug_enabled) return;
  core.debug_enabled = true;
  const auto fifo = fifo_sequence();
  write_ap_register(ap(), kApCsw, kJtagApCswEnable);
  write_ap_register(ap(), kApPortsel, port());
  read_ap_register(ap(), kApPortsel);
  write_ap_register(ap(), kApFifo1, 0x3F);
  write_ap_register(ap(), kApFifo1, 0x02);
}

void jtag_ap_shift_ir(std::uint32_t bit_count, std::uint32_t value) {
  // The group has to outlive every FIFO access of the shift, which is why it is a named local and
  // not a temporary.
  const auto fifo = fifo_sequence();
  shift_header(bit_count, 0x13, 0x88);
  // Bytes go out lowest first: 9 bits of 0x1A5 are sent as 0xA5, then 0x01. The value is 32 bits
  // wide, so bit_count must not exceed 32 here.
  for (std::uint32_t k = 0; k < byte_count(bit_count); ++k)
    write_ap_register(ap(), kApFifo1, (value >> (8 * k)) & 0xFFu);
  write_ap_register(ap(), kApFifo1, 0x05);
}

void jtag_ap_shift_dr(std::uint32_t bit_count, std::uint64_t value) {
  // A longer shift is dropped before anything reaches the FIFO; the byte loop could not take more
  // than 64 bits from the value.
  if (bit_count > 64) return;
  const auto fifo = fifo_sequence();
  shift_header(bit_count, 0x09, 0x88);
  for (std::uint32_t k = 0; k < byte_count(bit_count); ++k)
    write_ap_register(ap(), kApFifo1, static_cast<std::uint32_t>((value >> (8 * k)) & 0xFFu));
  write_ap_register(ap(), kApFifo1, 0x05);
}

std::uint32_t jtag_ap_shift_dr_read(std::uint32_t bit_count, std::uint32_t value) {
  if (bit_count > 64) return 0;
  const auto fifo = fifo_sequence();
  shift_header(bit_count, 0x09, 0x8C);
  std::uint64_t result = 0;
  for (std::uint32_t k = 0; k < byte_count(bit_count); ++k) {
    // Each byte written is followed by the read of the byte it pushed out. From the fifth byte on
    // zeros are sent, since the value has only four.
    write_ap_register(ap(), kApFifo1, k < 4 ? (value >> (8 * k)) & 0xFFu : 0);
    result |= std::uint64_t{read_ap_register(ap(), kApFifo1) & 0xFFu} << (8 * k);
  }
  write_ap_register(ap(), kApFifo1, 0x05);
  // The bytes are gathered in 64 bits to keep the shifts defined for up to eight of them, but the
  // caller receives the low 32 bits.
  return static_cast<std::uint32_t>(result);
}

}  // namespace kv::arm
