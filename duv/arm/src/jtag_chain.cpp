/*
 * Drives the TAP state machine through queued TMS and TDI entries, and works out how many
 * instruction bits and TAPs the scan chain holds. A reset measures both lengths and stores them in
 * the shared chain state, from which later instruction and data scans compute their padding for
 * the other TAPs. Those scans start and end in Run-Test/Idle, so each routine must bring the TAP
 * back there for the next. With SWD, the reset sends a connect command to the probe instead.
 */
#include <bit>
#include <vector>

#include "core_state.h"
#include "dap_state.h"
#include "jtag_chain_state.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_packet_sink.h"
#include "kv/arm/shift_queue.h"
#include "kv/probe/back_end_commands.h"
#include "kv/unit_state.h"

using kv::probe::kCypressAcquirePort4;
using kv::probe::kCypressAcquirePort5;
using kv::probe::probe_command;
using kv::probe::ProbeCommand;
using kv::transport::calc_pci_delays;
using kv::transport::get_pci_delays;
using kv::transport::min_pci_delays;
using kv::transport::pci_delay_structure;
using kv::transport::set_pci_delays;

namespace kv::arm {
namespace arm_detail {

JtagChainState& jtag_state() {
  static UnitState<JtagChainState> s;
  return *s;
}

void queue_constant_bits(std::uint32_t count, bool ones, bool exit_on_last) {
  while (count > 0) {
    const std::uint32_t n = count > 16 ? 16 : count;
    // Counting down first lets count == 0 mark the final entry. Forty ones with exit_on_last go
    // out as 16, 16 and 8 bits, the last with TMS 0x80.
    count -= n;
    const auto tdi = static_cast<std::uint16_t>(ones ? (1u << n) - 1 : 0);
    const auto tms = static_cast<std::uint16_t>(exit_on_last && count == 0 ? 1u << (n - 1) : 0);
    queue_jtag_shift_no_capture(tms, tdi, static_cast<std::uint8_t>(n), 0);
  }
}

}  // namespace arm_detail

using arm_detail::jtag_state;

namespace {

// TMS bits leave lowest first. From Idle, 0x3 over 4 clocks leads to Shift-IR and 0x1 over 3
// clocks to Shift-DR; after the exit bit of a shift, 0x1 over 2 clocks passes Update and returns
// to Idle.
void walk(std::uint16_t tms, std::uint8_t bits) { queue_jtag_shift_no_capture(tms, 0, bits, 0); }

// Shifts 16 ones at a time until the first 1 comes out; the bits before it.
std::uint32_t bits_until_first_one(std::uint32_t limit) {
  for (std::uint32_t shifted = 0; shifted < limit; shifted += 16) {
    jtag_shift16_and_read(0, 0xFFFF, 16);
    const std::uint16_t capture = jtag_result16();
    // If the first word is 0 and the second is 0x0010, the result is 16 + 4 = 20. A result of 0
    // means that no 1 came within the limit, or that the very first bit was one.
    if (capture != 0) return shifted + static_cast<std::uint32_t>(std::countr_zero(capture));
  }
  return 0;
}

}  // namespace

std::uint32_t jtag_ir_length() { return jtag_state().ir_length; }
std::uint32_t jtag_chain_length() { return jtag_state().chain_length; }

std::uint32_t get_jtag_tap_num() {
  // The override wins even when the device settings describe no daisy chain. Without either, the
  // position is 0, as for a single TAP.
  if (jtag_state().override_on) return jtag_state().tap_num_override;
  return arm_device_settings().uses_daisy_chain ? arm_device_settings().jtag_tap_num : 0;
}

std::uint32_t get_jtag_numbits_pre_ir() {
  if (jtag_state().override_on) return jtag_state().numbits_pre_ir_override;
  return arm_device_settings().uses_daisy_chain ? arm_device_settings().jtag_numbits_pre_ir : 0;
}

bool is_jtag_daisy_chain() { return jtag_state().override_on || arm_device_settings().uses_daisy_chain; }
void set_jtag_tap_num_override(std::uint32_t n) { jtag_state().tap_num_override = n; }
void set_jtag_numbits_pre_ir_override(std::uint32_t n) { jtag_state().numbits_pre_ir_override = n; }
void set_jtag_chain_override(bool on) { jtag_state().override_on = on; }
bool get_jtag_chain_override() { return jtag_state().override_on; }

void queue_jtag_ir_shift(std::uint8_t instruction) {
  const std::uint32_t length = jtag_state().ir_length;
  // Until the chain has been measured the length is 0, and nothing is queued.
  if (length == 0) return;
  const std::uint32_t p = get_jtag_numbits_pre_ir();
  walk(0x3, 4);
  for (std::uint32_t first = 0; first < length; first += 16) {
    const std::uint32_t n = length - first > 16 ? 16 : length - first;
    std::uint16_t tdi = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint32_t i = first + k;
      // The four instruction bits sit at p..p+3 and every other TAP receives ones, which is
      // BYPASS. With length 9, p = 5 and instruction 0xA, TDI is 0x15F and TMS is 0x100.
      const bool bit = (i >= p && i <= p + 3) ? ((instruction >> (i - p)) & 1u) != 0 : true;
      if (bit) tdi = static_cast<std::uint16_t>(tdi | (1u << k));
    }
    const bool last = first + n == length;
    queue_jtag_shift_no_capture(static_cast<std::uint16_t>(last ? 1u << (n - 1) : 0), tdi,
                                static_cast<std::uint8_t>(n), 0);
  }
  walk(0x1, 2);
}

std::int32_t queue_jtag_dap_scan(bool is_read, std::uint8_t register_bits, std::uint32_t data) {
  return arm_detail::queue_dap_scan_flagged(is_read, register_bits, data, is_read ? kFlagJtagDapRead : 0);
}

std::int32_t arm_detail::queue_dap_scan_flagged(bool is_read, std::uint8_t register_bits, std::uint32_t data,
                                                std::uint16_t flags) {
  const std::uint32_t t = get_jtag_tap_num();
  const std::uint32_t chain = jtag_state().chain_length;
  // The 35-bit scan holds the read bit, two register bits and 32 data bits, lowest first. Writing
  // 0x12345678 with register_bits 1 gives 0x91A2B3C2, queued as 0xB3C2, 0x91A2 and a top part of
  // 0.
  const std::uint64_t value =
      (is_read ? 1u : 0u) | (std::uint64_t{register_bits & 3u} << 1) | (std::uint64_t{data} << 3);
  walk(0x1, 3);
  // Each bypassed TAP adds one bit. Those between this TAP and TDO are filled first, which lines
  // the captures up with this TAP's own bits; the t on the TDI side follow the data. A chain of 3
  // with t = 1 has one bit on each side.
  if (chain != 0 && t < chain) arm_detail::queue_constant_bits(chain - t - 1, false, false);
  queue_jtag_shift(0, static_cast<std::uint16_t>(value), 16, flags | kFlagJtagAck);
  queue_jtag_shift(0, static_cast<std::uint16_t>(value >> 16), 16, 0);
  const auto top = static_cast<std::uint16_t>(value >> 32);
  std::int32_t index = 0;
  // The exit bit belongs on the last clock of the whole scan: on the third data bit when nothing
  // follows, otherwise on the last padding bit. The index returned is that of the 3-bit entry in
  // both cases.
  if (t != 0) {
    index = queue_jtag_shift(0, top, 3, 0);
    arm_detail::queue_constant_bits(t, false, true);
  } else {
    index = queue_jtag_shift(0x4, top, 3, 0);
  }
  walk(0x1, 2);
  return index;
}

std::uint32_t read_dap_idcode() {
  if (dap_is_swd()) return read_dp_register(kDpIdcode);
  queue_jtag_ir_shift(kJtagIdcode);
  walk(0x1, 3);
  queue_jtag_shift(0, 0, 16, kFlagCapture32);
  queue_jtag_shift(0x8000, 0, 16, 0);
  flush_queue(kDecodeAll);
  const std::uint32_t idcode = capture32();
  // Five clocks with TMS high end in Test-Logic-Reset and the sixth in Idle. The reset replaces
  // the loaded instruction, so the next scan needs its own instruction shift.
  walk(0x1F, 6);
  return idcode;
}

std::uint32_t measure_jtag_ir_length() {
  walk(0x3, 5);
  // The registers are filled with zeros so that the first 1 to emerge marks their total length.
  // Lengths below 128 can be found; a longer one gives 0.
  arm_detail::queue_constant_bits(128, false, false);
  const std::uint32_t length = bits_until_first_one(128);
  walk(0x3, 4);
  return length;
}

std::uint32_t measure_jtag_chain_length() {
  walk(0x3, 5);
  for (int k = 0; k < 7; ++k) queue_jtag_shift_no_capture(0, 0xFFFF, 16, 0);
  // These 128 ones put all TAPs in BYPASS, with the exit on the last bit. Each TAP then
  // contributes a single data bit, so the zeros before the first 1 count the TAPs.
  queue_jtag_shift_no_capture(0x8000, 0xFFFF, 16, 0);
  walk(0x1, 2);
  walk(0x1, 3);
  arm_detail::queue_constant_bits(64, false, false);
  const std::uint32_t taps = bits_until_first_one(256);
  if (taps != 0) walk(0x3, 4);
  return taps;
}

namespace {

void swd_connect_with_lowered_frequency(std::vector<std::uint8_t> command) {
  const pci_delay_structure saved = get_pci_delays();
  set_pci_delays(min_pci_delays(saved, calc_pci_delays(1500)));
  shift_packet_sink().exchange(command, ProbeTimeout::long_5000ms, {});
  // The delays are shared transport settings, so they are put back as soon as the connect exchange
  // returns.
  set_pci_delays(saved);
}

}  // namespace

void RESET_JTAG_STATE_MACHINE_QUEUED() {
  if (dap_is_swd()) {
    // The connect command goes directly to the probe and not through the queue, so earlier entries
    // must be sent first to keep their order.
    flush_queue(kDecodeAll);
    const armDeviceSettingsType& device = arm_device_settings();
    if (device.init_support == INIT_Cypress_Acquire_Port4) {
      swd_connect_with_lowered_frequency(probe_command(
          ProbeCommand::swd_connect,
          {kCypressAcquirePort4, static_cast<std::uint8_t>(device.cypress_power_on_reset ? 1 : 0)}));
    } else if (device.init_support == INIT_Cypress_Acquire_Port5) {
      swd_connect_with_lowered_frequency(probe_command(ProbeCommand::swd_connect, {kCypressAcquirePort5}));
    } else {
      shift_packet_sink().exchange(probe_command(ProbeCommand::swd_connect), ProbeTimeout::long_5000ms, {});
      read_dap_idcode();
    }
    return;
  }
  // The 48 + 3 clocks with TMS high exceed the 50 that an SWD line reset needs. The switch to JTAG
  // follows, then another such run, and the last walk goes through Test-Logic-Reset to Idle, where
  // the measurements start.
  for (int k = 0; k < 3; ++k) walk(0xFFFF, 16);
  walk(0x7, 3);
  walk(0xE73C, 16);
  for (int k = 0; k < 3; ++k) walk(0xFFFF, 16);
  walk(0x7, 3);
  walk(0x1F, 6);
  // The instruction length must be stored before read_dap_idcode, whose instruction shift queues
  // nothing while it is 0.
  jtag_state().ir_length = measure_jtag_ir_length();
  jtag_state().chain_length = measure_jtag_chain_length();
  read_dap_idcode();
}

}  // namespace kv::arm
