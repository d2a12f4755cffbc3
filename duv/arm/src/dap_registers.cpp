// DP and AP register access over SWD or JTAG.
#include "core_state.h"
#include "dap_state.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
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

// Turns a byte address into the two register bits of a transfer: 0x0C gives 3. Higher address bits
// are lost here, so an AP register's bank has to go through SELECT.
std::uint8_t a32(std::uint8_t address) { return static_cast<std::uint8_t>((address >> 2) & 3u); }
// AP number in the top byte, register bank in bits 7 to 4: AP 1 with register 0xFC gives
// 0x010000F0.
std::uint32_t select_value(std::uint8_t ap, std::uint8_t reg) {
  return (std::uint32_t{ap} << 24) | (reg & 0xF0u);
}

// SWD: the read's data as it is; JTAG: the data bits of the 35-bit capture.
std::uint32_t decoded_read() { return extract_dap_read_data(dap_read_high_bits(), dap_read_value()); }

}  // namespace

bool debug_powered() { return dap_state().debug_powered; }
bool debug_mode_off() { return dap_state().debug_mode_off; }

// A JTAG capture starts with three acknowledge bits, so the data is shifted down by three and its
// top three bits come from the second entry. With raw 0x0000000A and high_bits 1 the result is
// 0x20000001.
std::uint32_t extract_dap_read_data(std::uint32_t high_bits, std::uint32_t raw) {
  if (dap_is_swd()) return raw;
  return (raw >> 3) | (high_bits << 29);
}

// Bit 0 carries the parity of the data, bits 1 and 2 the kind, bits 3 and 4 the register, bit 5
// the parity of those four bits, and bit 7 is set. Kind 2 with register bits 3 and data 0 gives
// header 0x1C, which has odd parity, so the byte is 0xBC.
std::uint8_t swd_request_byte(SwdTransferKind kind, std::uint8_t register_bits, std::uint32_t data) {
  const auto header = static_cast<std::uint8_t>((kind << 1) | ((register_bits & 3u) << 3));
  return static_cast<std::uint8_t>(arm_detail::swd_parity(data) | header |
                                   (arm_detail::swd_parity(header) << 5) | 0x80u);
}

std::int32_t queue_swd_transfer(SwdTransferKind kind, std::uint8_t register_bits, std::uint32_t data) {
  const bool is_read = (kind & 2u) != 0;
  // Reads ignore `data` and pass 0, which keeps the parity bit clear.
  if (is_read) return queue_swd_entry(swd_request_byte(kind, register_bits, 0), 0, kFlagSwdRead);
  return queue_swd_entry_no_capture(swd_request_byte(kind, register_bits, data), data, 0);
}

// Flushes up to the queued read, so writes queued earlier go out first and the decoded value is
// the one from this read.
std::uint32_t read_dp_register(std::uint8_t address) {
  flush_queue(queue_dp_register_read(address));
  return decoded_read();
}

std::int32_t queue_dp_register_read(std::uint8_t address) {
  const arm_detail::ReplayGroup group(arm_detail::ReplaySetup{});
  if (dap_is_swd()) return queue_swd_transfer(swd_dp_read, a32(address), 0);
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(true, a32(address), 0);
  // A JTAG scan returns the result of the scan before it, so this repeat fetches the value and its
  // index is the one to decode up to.
  return queue_jtag_dap_scan(true, a32(address), 0);
}

// Queued without a flush; the value reaches the target with the next flush.
void write_dp_register(std::uint8_t address, std::uint32_t value) {
  const arm_detail::ReplayGroup group(arm_detail::ReplaySetup{});
  if (dap_is_swd()) {
    queue_swd_transfer(swd_dp_write, a32(address), value);
    return;
  }
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(false, a32(address), value);
}

// Writes SELECT on each access, so no remembered AP or bank can go stale. AP reads are posted: the
// APACC or SWD AP read starts the access, and the value is taken from RDBUFF, whose index is
// returned.
std::int32_t queue_ap_register_read(std::uint8_t ap, std::uint8_t register_address) {
  const arm_detail::ReplayGroup group(arm_detail::operation_setup(ap));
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
  flush_queue(queue_ap_register_read(ap, register_address));
  return decoded_read();
}

void write_ap_register(std::uint8_t ap, std::uint8_t register_address, std::uint32_t value) {
  const arm_detail::ReplayGroup group(arm_detail::operation_setup(ap));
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

namespace arm_detail {

ReplaySetup operation_setup(std::uint8_t ap) {
  const core_settings_type& core = current_core_settings();
  ReplaySetup setup;
  setup.restores_ap = true;
  setup.ap = ap;
  // The cached CSW belongs to the current core's AP and must not be written to another one.
  if (ap == core.apsel) setup.csw = core.cached_csw;
  return setup;
}

ReplaySetup stream_element_setup(std::uint8_t ap, std::uint32_t address, bool read) {
  ReplaySetup setup = operation_setup(ap);
  setup.restores_tar = true;
  setup.tar = address;
  // A streamed read takes its data from the previous DRW access, so a replay has to start one
  // before repeating the element.
  setup.primes_read = read;
  return setup;
}

// SELECT goes first so that the writes reach the right AP, and DRW last because that access uses
// the CSW and TAR just restored. Bank 0 serves the three registers. A CSW of 0 means no known
// value and is left alone.
void queue_replay_setup(const ReplaySetup& setup) {
  if (!setup.restores_ap) return;
  const std::uint32_t select = select_value(setup.ap, 0);
  if (dap_is_swd()) {
    queue_swd_transfer(swd_dp_write, a32(kDpSelect), select);
    if (setup.csw != 0) queue_swd_transfer(swd_ap_write, a32(kApCsw), setup.csw);
    if (setup.restores_tar) queue_swd_transfer(swd_ap_write, a32(kApTar), setup.tar);
    if (setup.primes_read) queue_swd_transfer(swd_ap_read, a32(kApDrw), 0);
    return;
  }
  queue_jtag_ir_shift(kJtagDpacc);
  queue_jtag_dap_scan(false, a32(kDpSelect), select);
  queue_jtag_ir_shift(kJtagApacc);
  if (setup.csw != 0) queue_jtag_dap_scan(false, a32(kApCsw), setup.csw);
  if (setup.restores_tar) queue_jtag_dap_scan(false, a32(kApTar), setup.tar);
  if (setup.primes_read) queue_jtag_dap_scan(true, a32(kApDrw), 0);
}

void queue_dap_abort() {
  if (dap_is_swd()) {
    queue_swd_transfer(swd_dp_write, a32(kDpAbort), kAbortDapAbort);
    return;
  }
  // JTAG reaches ABORT through an instruction of its own, so the register bits are 0 here.
  queue_jtag_ir_shift(kJtagAbort);
  queue_dap_scan_flagged(false, 0, kAbortDapAbort, 0);
}

}  // namespace arm_detail

// FAULT is a valid answer from the target and is left to the sticky check; an acknowledge other
// than OK or FAULT, WAIT included, counts as an error. JTAG gives false.
bool swd_protocol_error() {
  if (!dap_is_swd()) return false;
  const std::uint32_t ack = swd_result_status();
  return ack != kSwdAckOk && ack != kSwdAckFault;
}

}  // namespace kv::arm
