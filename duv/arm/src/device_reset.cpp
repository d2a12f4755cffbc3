// Driving the hard reset (the probe's reset line) and the soft resets
// (AIRCR, MDM-AP), and debug with reset vector catch on one or all cores.
#include "kv/arm/device_reset.h"

#include <algorithm>

#include "dispatch_ops.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/debug_registers.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/host_services.h"
#include "kv/time_base.h"
#include "kv/transport/constdat.h"
#include "kv/transport/paradrv.h"

using kv::transport::connection_settings;
using kv::transport::open_port_state;

namespace kv::arm {
namespace {

constexpr std::int32_t kResetSettleMicroseconds = 500;
constexpr std::uint32_t kMdmSystemReset = 0x08;
// Reset, clock and data lines low.
constexpr std::uint8_t kResetLineLowMask = 0xF4;

void write_aircr(std::uint32_t value) {
  arm_write_data_long(current_core_settings().scs_base + Aircr::kOffset, value);
}

// Read, write back with the system-reset request set or cleared, read again.
void drive_mdm_system_reset(bool request) {
  // The other control bits are kept. The closing read flushes the queue, so the changed request
  // has reached the target when this returns.
  const std::uint8_t ap = arm_device_settings().mdm_apsel;
  const std::uint32_t control = read_ap_register(ap, kMdmControl);
  write_ap_register(ap, kMdmControl, request ? control | kMdmSystemReset : control & ~kMdmSystemReset);
  read_ap_register(ap, kMdmControl);
}

// For the two AIRCR kinds the reset happens here, on release: the request bit clears itself, so
// there is no state to hold. MDM holds its request until this call withdraws it.
void release_soft_reset() {
  switch (arm_device_settings().soft_reset) {
    case soft_reset_aircr:
      write_aircr(Aircr::command(Aircr::kSysResetReq));
      break;
    case soft_reset_mdm:
      drive_mdm_system_reset(false);
      break;
    case soft_reset_atmel:
      write_aircr(Aircr::command(Aircr::kVectReset));
      break;
    case soft_reset_unsupported:
      break;
  }
}

bool reset_line_used() { return arm_device_settings().hard_reset != hard_reset_unsupported; }

std::uint32_t data_register() { return open_port_state().port_base_address; }

// Sets just the reset bit and keeps the other lines, then gives the target the configured delay to
// start up.
void release_reset_line() {
  write_port_register(data_register(), read_port_register(data_register()) | kResetLineBit);
  delay_ms(connection_settings().reset_delay);
}

void assert_reset_line() {
  write_port_register(data_register(), read_port_register(data_register()) & kResetLineLowMask);
}

// With all_resets the soft reset is released while the reset line is still low, and the line
// follows. A device without a reset line skips that step and its delay.
void release(reset_type kind) {
  if (kind == soft_reset || kind == all_resets) release_soft_reset();
  if (kind == soft_reset) return;
  if (reset_line_used()) release_reset_line();
}

// MDM is the one soft reset that can be held, so for the other kinds a soft assert does nothing.
void assert_reset(reset_type kind) {
  if ((kind == hard_reset || kind == all_resets) && reset_line_used()) assert_reset_line();
  if (kind == hard_reset) return;
  if (arm_device_settings().soft_reset == soft_reset_mdm) drive_mdm_system_reset(true);
}

}  // namespace

void arm_drive_reset(reset_type kind, reset_drive_type drive) {
  // Port writes bypass the shift queue, so queued transfers must be sent before the line changes;
  // otherwise they would run after the reset step they were meant to precede.
  flush_queue(kDecodeNone);
  if (drive == reset_high)
    release(kind);
  else
    assert_reset(kind);
  delay_in_microseconds_no_async(kResetSettleMicroseconds);
}

// A core with vector catch disabled is skipped here, whereas the disable function below has no
// such check.
void arm_enable_reset_vector_catch() {
  if (current_core_settings().vector_catch_disabled) return;
  arm_detail::family_having(arm_detail::KindOperation::reset_vector_catch).enable_reset_vector_catch();
}

void arm_disable_reset_vector_catch() {
  arm_detail::family_having(arm_detail::KindOperation::reset_vector_catch).disable_reset_vector_catch();
}

// In single-core mode this acts on the selected core; otherwise it visits each configured core in
// turn.
void arm_enable_debug_and_vector_catch() {
  if (arm_device_settings().multicore_vector_catch == singleCore) {
    arm_enable_debug_module();
    arm_enable_reset_vector_catch();
    return;
  }
  // Restores the caller's core selection on return, since the loop changes it.
  const ScopedCurrentCore keep;
  // A count of 0 is raised to 1, so core 1 is still handled; core numbers start at 1.
  const auto cores = static_cast<std::uint32_t>(
      std::clamp<std::int32_t>(arm_device_settings().numcores, 1, static_cast<std::int32_t>(kMaxCores)));
  for (std::uint32_t core = 1; core <= cores; ++core) {
    select_core(static_cast<std::uint8_t>(core));
    arm_enable_debug_module();
    arm_enable_reset_vector_catch();
  }
}

}  // namespace kv::arm
