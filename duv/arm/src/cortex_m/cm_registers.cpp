// Core registers through DCRSR/DCRDR, with the per-core saved-register cache.
// Saving and restoring go through the banked data registers of the 16-byte
// block at DHCSR, so a whole range costs one TAR/SELECT setup and one flush.
//
// A core completes a register transfer some time after the DCRSR write and
// shows it with DHCSR S_REGRDY; until then DCRDR holds an old value. Direct
// transfers therefore check S_REGRDY before DCRDR is trusted, and a saved
// range reads DHCSR between each DCRSR write and its DCRDR read: when one of
// them shows S_REGRDY clear, or the batch failed, nothing of it is cached.
#include <array>

#include "cm_memory_internal.h"
#include "cm_state.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/debug_registers.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"

namespace kv::arm {

using cm_detail::cached_core_register;
using cm_detail::scs_register;

namespace {

constexpr std::uint32_t kSelectBankedDebugRegisters = 0x10;
// Register bits of BD0..BD2 in the AP's bank 1.
constexpr std::uint8_t kBankedDhcsr = 0;
constexpr std::uint8_t kBankedDcrsr = 1;
constexpr std::uint8_t kBankedDcrdr = 2;
constexpr std::uint32_t kFirstFpuRegister = 64;
constexpr std::uint32_t kLastFpuRegister = 95;
constexpr std::uint32_t kLastCoreRegister = 20;
constexpr int kRegisterReadyPolls = 10;
constexpr std::int64_t kRegisterReadyTimeoutUs = 100'000;

std::uint32_t decoded_read() { return extract_dap_read_data(dap_read_high_bits(), dap_read_value()); }

bool wait_for_register_ready() {
  const Timeout timeout(kRegisterReadyTimeoutUs);
  for (int poll = 0; poll < kRegisterReadyPolls && !timeout.expired(); ++poll)
    if (Dhcsr{CM_read_data_long(scs_register(Dhcsr::kOffset))}.s_regrdy()) return true;
  return false;
}

void report_register_not_ready(std::uint32_t number) {
  debug_log("Error - core register transfer did not complete (S_REGRDY clear), register $" +
            std::string(hex_byte(static_cast<std::uint8_t>(number)).view()));
  set_memory_error_flag(true);
}

// DHCSR is read between the DCRSR write and the DCRDR read in the same flush;
// only when it does not show the transfer done are further polls needed.
std::uint32_t read_core_register_checked(std::uint32_t number) {
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dcrsr::kOffset), Dcrsr::read(number));
  const std::int32_t status_index = CM_queue_read_data_long(scs_register(Dhcsr::kOffset));
  const std::int32_t value_index = CM_queue_read_data_long(scs_register(Dcrdr::kOffset));
  flush_queue(status_index);
  const bool ready = Dhcsr{decoded_read()}.s_regrdy();
  decode_queue_results(value_index);
  const std::uint32_t value = decoded_read();
  if (ready) return value;
  if (wait_for_register_ready()) return CM_read_data_long_aligned(scs_register(Dcrdr::kOffset));
  report_register_not_ready(number);
  return value;
}

void write_core_register_checked(std::uint32_t number, std::uint32_t value) {
  CM_queue_write_core_register(number, value);
  if (!wait_for_register_ready()) report_register_not_ready(number);
}

void select_banked_debug_registers() {
  const std::uint8_t ap = current_core_settings().apsel;
  write_ap_register(ap, kApTar, scs_register(Dhcsr::kOffset));
  write_dp_register(kDpSelect, (std::uint32_t{ap} << 24) | kSelectBankedDebugRegisters);
  if (!dap_is_swd()) queue_jtag_ir_shift(kJtagApacc);
}

void queue_banked_write(std::uint8_t register_bits, std::uint32_t value) {
  if (dap_is_swd())
    queue_swd_transfer(swd_ap_write, register_bits, value);
  else
    queue_jtag_dap_scan(false, register_bits, value);
}

// AP reads are posted: each read returns the data of the one before it.
std::int32_t queue_banked_read(std::uint8_t register_bits) {
  if (dap_is_swd()) return queue_swd_transfer(swd_ap_read, register_bits, 0);
  return queue_jtag_dap_scan(true, register_bits, 0);
}

constexpr std::uint32_t kStackPointer = 13;
constexpr std::uint32_t kXpsr = 16;
constexpr std::uint32_t kMainStackPointer = 17;
constexpr std::uint32_t kProcessStackPointer = 18;
constexpr std::uint32_t kSpecialRegisters = 20;
constexpr std::uint32_t kXpsrException = 0x1FF;
constexpr std::uint32_t kControlSpsel = 1u << 25;  // CONTROL is the top byte of register 20

// The banked stack pointer that register 13 stands for: MSP in Handler mode or
// with CONTROL.SPSEL clear, else PSP. Zero when the cache cannot tell.
std::uint32_t active_stack_pointer() {
  const cached_register& xpsr = cached_core_register(kXpsr);
  const cached_register& special = cached_core_register(kSpecialRegisters);
  if (!xpsr.valid || !special.valid) return 0;
  const bool main = (xpsr.value & kXpsrException) != 0 || (special.value & kControlSpsel) == 0;
  return main ? kMainStackPointer : kProcessStackPointer;
}

// Register 13 and the active banked stack pointer are one register in the core:
// a cached write to either is a write to both, or the restore, which writes in
// ascending order, would put back whichever of them was written first.
void write_stack_pointer_alias(std::uint32_t number, std::uint32_t value) {
  const std::uint32_t active = active_stack_pointer();
  if (active == 0 || (number != kStackPointer && number != active)) return;
  cached_register& alias = cached_core_register(number == kStackPointer ? active : kStackPointer);
  if (!alias.valid) return;
  alias.value = value;
  alias.dirty = true;
}

bool any_register_changed() {
  for (std::uint32_t n = 0; n < kCoreRegisterCount; ++n) {
    const cached_register& r = cached_core_register(n);
    if (r.valid && r.dirty) return true;
  }
  return false;
}

}  // namespace

std::int32_t CM_queue_read_core_register(std::uint32_t number) {
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dcrsr::kOffset), Dcrsr::read(number));
  return CM_queue_read_data_long(scs_register(Dcrdr::kOffset));
}

void CM_queue_write_core_register(std::uint32_t number, std::uint32_t value) {
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dcrdr::kOffset), value);
  CM_WRITE_DATA_LONG_QUEUED(scs_register(Dcrsr::kOffset), Dcrsr::write(number));
}

std::uint32_t CM_READ_CORE_REGISTER(std::uint32_t number) {
  DebugLogScope scope(cm_detail::routine_trace("CM_READ_CORE_REGISTER", {{number, 2}}));
  const std::uint32_t n = number & Dcrsr::kRegSel;
  if (n >= kFirstFpuRegister && n <= kLastFpuRegister && cached_core_register(0).valid &&
      !cached_core_register(n).valid)
    CM_SAVE_ALL_FPU_REGISTERS();
  const cached_register& cached = cached_core_register(n);
  const std::uint32_t value =
      cached.valid ? static_cast<std::uint32_t>(cached.value) : read_core_register_checked(n);
  set_dap_read_value(value);
  debug_log("Value = $" + std::string(hex_long(value).view()));
  return value;
}

void CM_WRITE_CORE_REGISTER(std::uint32_t number, std::uint32_t value) {
  DebugLogScope scope(cm_detail::routine_trace("CM_WRITE_CORE_REGISTER", {{number, 2}, {value, 8}}));
  cached_register& cached = cached_core_register(number);
  if (!cached.valid) {
    write_core_register_checked(number, value);
    return;
  }
  cached.value = value;
  cached.dirty = true;
  write_stack_pointer_alias(number, value);
}

void CM_save_core_register_range(std::int32_t first, std::int32_t last) {
  if (first < 0 || last >= static_cast<std::int32_t>(kCoreRegisterCount) || first > last) return;
  set_memory_error_flag(false);
  std::array<std::int32_t, kCoreRegisterCount> status_indices{};
  std::array<std::int32_t, kCoreRegisterCount> value_indices{};
  std::int32_t sticky_index = 0;
  {
    const arm_detail::ReplayGroup group(arm_detail::operation_setup(current_core_settings().apsel));
    select_banked_debug_registers();
    // Per register: DCRSR, then DHCSR read between it and the DCRDR read;
    // each read returns the one before it.
    for (std::int32_t n = first; n <= last; ++n) {
      const auto k = static_cast<std::size_t>(n);
      queue_banked_write(kBankedDcrsr, static_cast<std::uint32_t>(n));
      const std::int32_t status_read = queue_banked_read(kBankedDhcsr);
      if (n > first) value_indices[k - 1] = status_read;
      status_indices[k] = queue_banked_read(kBankedDcrdr);
    }
    value_indices[static_cast<std::size_t>(last)] = cm_detail::queue_last_read_result();
    sticky_index = queue_sticky_error_check();
  }
  flush_queue(kDecodeNone);

  bool ready = true;
  std::array<std::uint32_t, kCoreRegisterCount> values{};
  for (std::int32_t n = first; n <= last; ++n) {
    const auto k = static_cast<std::size_t>(n);
    decode_queue_results(status_indices[k]);
    ready = ready && Dhcsr{decoded_read()}.s_regrdy();
    decode_queue_results(value_indices[k]);
    values[k] = decoded_read();
  }
  decode_queue_results(sticky_index);
  if (memory_error_flag()) {
    debug_log("Error - saving the core registers failed: none kept");
    return;
  }
  if (!ready) {
    // A transfer still running would spoil the next one's DCRDR.
    wait_for_register_ready();
    report_register_not_ready(static_cast<std::uint32_t>(first));
    return;
  }
  for (std::int32_t n = first; n <= last; ++n) {
    cached_register& r = cached_core_register(static_cast<std::uint32_t>(n));
    r.value = values[static_cast<std::size_t>(n)];
    r.dirty = false;
    r.valid = true;
  }
}

void CM_SAVE_ALL_CORE_REGISTERS() { CM_save_core_register_range(0, kLastCoreRegister); }
void CM_SAVE_ALL_FPU_REGISTERS() { CM_save_core_register_range(kFirstFpuRegister, kLastFpuRegister); }

void CM_RESTORE_ALL_CORE_REGISTERS_QUEUED() {
  if (!any_register_changed()) {
    invalidate_saved_registers();
    return;
  }
  {
    const arm_detail::ReplayGroup group(arm_detail::operation_setup(current_core_settings().apsel));
    select_banked_debug_registers();
    for (std::uint32_t n = 0; n < kCoreRegisterCount; ++n) {
      const cached_register& r = cached_core_register(n);
      if (!r.dirty) continue;
      queue_banked_write(kBankedDcrdr, static_cast<std::uint32_t>(r.value));
      queue_banked_write(kBankedDcrsr, Dcrsr::write(n));
    }
    queue_sticky_error_check();
  }
  invalidate_saved_registers();
}

std::uint32_t CM_read_pc() {
  const std::uint32_t pc = CM_READ_CORE_REGISTER(15);
  set_current_pc(pc);
  return pc;
}

void CM_write_pc() { CM_WRITE_CORE_REGISTER(15, current_pc()); }

}  // namespace kv::arm
