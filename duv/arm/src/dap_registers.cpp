// DP and AP register access over SWD or JTAG.
#include <bit>
#include <string>

#include "core_state.h"
#include "dap_state.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "shift_queue_state.h"

namespace kv::arm {
namespace arm_detail {

DapState& dap_state() {
  static UnitState<DapState> s;
  return *s;
}

}  // namespace arm_detail

using arm_detail::dap_state;

namespace {

std::uint8_t a32(std::uint8_t address) { return static_cast<std::uint8_t>((address >> 2) & 3u); }
std::uint32_t select_value(std::uint8_t ap, std::uint8_t reg) {
  return (std::uint32_t{ap} << 24) | (reg & 0xF0u);
}

bool any_wait_between(std::int32_t first, std::int32_t last) {
  for (std::int32_t i = first; i <= last; ++i)
    if ((shift_queue_entry(i).bit_count & 0xE0u) == kSwdAckWait) return true;
  return false;
}

// Runs a queued SWD read until no transfer of it is answered WAIT, a bounded
// number of times; a read still waiting counts as failed.
template <typename QueueRead>
void run_swd_read_with_wait_retries(QueueRead queue_read) {
  for (int attempt = 0;; ++attempt) {
    const std::int32_t first = queue_count();
    const std::int32_t last = queue_read();
    flush_queue(last);
    if (!any_wait_between(first, last)) return;
    if (attempt + 1 >= kSwdWaitRetries) break;
  }
  debug_log("SWD WAIT - target did not answer after " + std::to_string(kSwdWaitRetries) + " tries");
  // The stalled transfer is abandoned so the next access can go through.
  queue_swd_transfer(swd_dp_write, a32(kDpAbort), kAbortDapAbort);
  arm_detail::queue_state().swd_result_status = kSwdAckWait;
  set_memory_error_flag(true);
}

std::uint32_t jtag_read_result() { return extract_dap_read_data(dap_read_high_bits(), dap_read_value()); }

}  // namespace

bool debug_powered() { return dap_state().debug_powered; }
bool debug_mode_off() { return dap_state().debug_mode_off; }

std::uint32_t extract_dap_read_data(std::uint32_t high_bits, std::uint32_t raw) {
  if (dap_is_swd()) return raw;
  return (raw >> 3) | (high_bits << 29);
}

std::uint8_t swd_request_byte(SwdTransferKind kind, std::uint8_t register_bits, std::uint32_t data) {
  const auto header = static_cast<std::uint8_t>((kind << 1) | ((register_bits & 3u) << 3));
  const auto header_parity = static_cast<std::uint8_t>(std::popcount(static_cast<unsigned>(header)) & 1);
  const auto data_parity = static_cast<std::uint8_t>(std::popcount(data) & 1);
  return static_cast<std::uint8_t>(data_parity | header | (header_parity << 5) | 0x80u);
}

std::int32_t queue_swd_transfer(SwdTransferKind kind, std::uint8_t register_bits, std::uint32_t data) {
  const bool is_read = (kind & 2u) != 0;
  if (is_read) return queue_swd_entry(swd_request_byte(kind, register_bits, 0), 0, kFlagSwdRead);
  return queue_swd_entry_no_capture(swd_request_byte(kind, register_bits, data), data, 0);
}

std::uint32_t read_dp_register(std::uint8_t address) {
  if (dap_is_swd()) {
    run_swd_read_with_wait_retries([&] { return queue_swd_transfer(swd_dp_read, a32(address), 0); });
    return dap_read_value();
  }
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(true, a32(address), 0);
  const std::int32_t second = queue_jtag_dap_scan(true, a32(address), 0);
  flush_queue(second);
  return jtag_read_result();
}

void write_dp_register(std::uint8_t address, std::uint32_t value) {
  if (dap_is_swd()) {
    queue_swd_transfer(swd_dp_write, a32(address), value);
    return;
  }
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(false, a32(address), value);
}

std::int32_t queue_ap_register_read(std::uint8_t ap, std::uint8_t register_address) {
  if (dap_is_swd()) {
    queue_swd_transfer(swd_dp_write, a32(kDpSelect), select_value(ap, register_address));
    queue_swd_transfer(swd_ap_read, a32(register_address), 0);
    return queue_swd_transfer(swd_dp_read, a32(kDpRdbuff), 0);
  }
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(false, a32(kDpSelect), select_value(ap, register_address));
  queue_jtag_ir_shift(kJtagApacc);
  queue_jtag_dap_scan(true, a32(register_address), 0);
  queue_jtag_ir_shift(kJtagDpacc);
  return queue_jtag_dap_scan(true, a32(kDpRdbuff), 0);
}

std::uint32_t read_ap_register(std::uint8_t ap, std::uint8_t register_address) {
  if (dap_is_swd()) {
    run_swd_read_with_wait_retries([&] { return queue_ap_register_read(ap, register_address); });
    return dap_read_value();
  }
  flush_queue(queue_ap_register_read(ap, register_address));
  return jtag_read_result();
}

void write_ap_register(std::uint8_t ap, std::uint8_t register_address, std::uint32_t value) {
  if (dap_is_swd()) {
    queue_swd_transfer(swd_dp_write, a32(kDpSelect), select_value(ap, register_address));
    queue_swd_transfer(swd_ap_write, a32(register_address), value);
    return;
  }
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(false, a32(kDpSelect), select_value(ap, register_address));
  queue_jtag_ir_shift(kJtagApacc);
  queue_jtag_dap_scan(false, a32(register_address), value);
}

bool swd_protocol_error() {
  if (!dap_is_swd()) return false;
  const std::uint32_t ack = swd_result_status();
  return ack != kSwdAckOk && ack != kSwdAckFault;
}

}  // namespace kv::arm
