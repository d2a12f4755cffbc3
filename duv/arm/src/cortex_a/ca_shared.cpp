/*
 * Holds what the Cortex-A debug code shares: the per-core record of placed breakpoints, failure
 * reporting, and the queued transfers that carry debug register data over SWD or JTAG. A caller
 * points TAR at a debug register, queues DRW accesses, and fetches the last posted read through
 * RDBUFF. The queue calls hand back an index and no data; the value is picked up with
 * decoded_value() once the queue has been decoded.
 */
#include <string>

#include "ca_internal.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/kstring.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::arm::ca_detail {
namespace {

struct CortexAState {
  std::array<PlacedBreakpoints, kMaxCores + 1> breakpoints{};
};

CortexAState& ca_state() {
  static UnitState<CortexAState> s;
  return *s;
}

// The transfer carries only address bits 3 and 2, so RDBUFF at 0xC becomes 3.
inline constexpr std::uint8_t kRdbuffRegisterBits = kDpRdbuff >> 2;

}  // namespace

void report_failure(std::string_view message, std::uint32_t address) {
  debug_log(std::string(message) + std::string(hex_long(address).view()));
  set_memory_error_flag(true);
}

PlacedBreakpoints& placed_breakpoints() {
  const std::uint32_t core = arm_current_core();
  // A core number above kMaxCores falls back to slot 0, so the index stays inside the array.
  return ca_state().breakpoints[core <= kMaxCores ? core : 0];
}

std::int32_t queue_drw_write(std::uint32_t value) {
  if (dap_is_swd()) return queue_swd_transfer(swd_ap_write, kDrwRegisterBits, value);
  return queue_jtag_dap_scan(false, kDrwRegisterBits, value);
}

std::int32_t queue_drw_read() {
  if (dap_is_swd()) return queue_swd_transfer(swd_ap_read, kDrwRegisterBits, 0);
  return queue_jtag_dap_scan(true, kDrwRegisterBits, 0);
}

std::int32_t queue_rdbuff_read() {
  if (dap_is_swd()) return queue_swd_transfer(swd_dp_read, kRdbuffRegisterBits, 0);
  // RDBUFF belongs to the debug port, so JTAG has to leave APACC first. The instruction then stays
  // at DPACC, and further DRW scans need APACC selected again, as point_tar_at() does.
  queue_jtag_ir_shift(kJtagDpacc);
  return queue_jtag_dap_scan(true, kRdbuffRegisterBits, 0);
}

// The TAR write leaves the JTAG instruction at APACC, where the stream goes on.
void point_tar_at(std::uint32_t offset) {
  write_ap_register(current_core_settings().apsel, kApTar, debug_register(offset));
}

std::uint32_t decoded_value() { return extract_dap_read_data(dap_read_high_bits(), dap_read_value()); }

}  // namespace kv::arm::ca_detail
