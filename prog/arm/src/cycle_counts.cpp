// The two cycle counts the clock measurement builds on: one taken by the
// probe over its own time units, one over two queued debug transactions.
#include <array>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"
#include "kv/probe/back_end_commands.h"
#include "kv/prog/arm/target_operations.h"

namespace kv::prog {
namespace {

// Gate for the two entry points at the end, which leave their outputs untouched on other core
// families.
bool current_core_is_cortex_m() {
  return arm::family_of_core_type(arm::current_core_settings().core_type) == arm::CoreFamilyKind::cortex_m;
}

// Most significant byte first: 12 34 56 78 gives 0x12345678. The caller must supply at least four
// bytes.
std::uint32_t big_endian_word(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The decoded value sits in shared DAP state, so each read must be decoded and extracted before
// the next position is decoded.
std::uint32_t decoded_read(std::int32_t position) {
  arm::decode_queue_results(position);
  return arm::extract_dap_read_data(arm::dap_read_high_bits(), arm::dap_read_value());
}

}  // namespace

// Sends the address high byte first, then the count, and splits the eight-byte reply into two
// words. On a failed exchange the memory error flag is set and both outputs keep the caller's
// values.
void CM_probe_timed_read_pair(std::uint32_t address, std::uint8_t count, std::uint32_t& first,
                              std::uint32_t& second) {
  arm::flush_queue(arm::kDecodeAll);
  const auto command = probe::probe_command(
      probe::ProbeCommand::timed_read_pair,
      {static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
       static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address), count});
  std::array<std::uint8_t, 8> reply{};
  if (!arm::shift_packet_sink().exchange(command, arm::ProbeTimeout::long_5000ms, reply)) {
    arm::set_memory_error_flag(true);
    return;
  }
  first = big_endian_word(reply.data());
  second = big_endian_word(reply.data() + 4);
}

void probe_measure_cycles(std::uint32_t address, std::uint8_t count, std::uint32_t& first,
                          std::int32_t& second) {
  if (!current_core_is_cortex_m()) return;
  // Seeded with the caller's value, so a failed exchange hands it back unchanged.
  std::uint32_t last = static_cast<std::uint32_t>(second);
  CM_probe_timed_read_pair(address, count, first, last);
  second = static_cast<std::int32_t>(last);
}

// Queues three reads of one address and compares the first with the third, so the span covers two
// transactions. The middle result is not used. On failure the difference stays 0.
bool CM_count_cycles_between_reads(std::int32_t address, std::int64_t& difference) {
  difference = 0;
  arm::flush_queue(arm::kDecodeAll);
  const auto at = static_cast<std::uint32_t>(address);
  const std::int32_t first_read = arm::CM_queue_read_data_long(at);
  arm::CM_queue_read_data_long(at);
  const std::int32_t third_read = arm::CM_queue_read_data_long(at);
  // Nothing is decoded here because the two wanted results are decoded by position below, once the
  // flush is known to have worked.
  arm::flush_queue(arm::kDecodeNone);
  if (arm::last_flush_failed()) return false;
  const std::uint32_t first = decoded_read(first_read);
  const std::uint32_t third = decoded_read(third_read);
  if (arm::memory_error_flag()) return false;
  // Widening before subtracting keeps the sign: 500 followed by 380 gives -120.
  difference = static_cast<std::int64_t>(third) - static_cast<std::int64_t>(first);
  return true;
}

bool measure_cycle_counter(std::int32_t address, std::int64_t& difference) {
  if (!current_core_is_cortex_m()) return false;
  return CM_count_cycles_between_reads(address, difference);
}

}  // namespace kv::prog
