// What the Cortex-A family's units share: the debug registers of the current
// core, the guard that turns a channel time-out into a logged failure, the
// breakpoints the debugger placed, and the DRW transfers of the fast-DCC streams.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/cortex_a.h"
#include "kv/arm/cortex_a_debug_registers.h"
#include "kv/arm/dap_access.h"

namespace kv::arm::ca_detail {

inline std::uint32_t debug_register(std::uint32_t offset) {
  return current_core_settings().debug_base + offset;
}
inline std::uint32_t read_debug(std::uint32_t offset) {
  return arm_read_debug_register(debug_register(offset));
}
inline void write_debug(std::uint32_t offset, std::uint32_t value) {
  arm_write_debug_register(debug_register(offset), value);
}
inline ca::Dbgdscr read_dscr() { return ca::Dbgdscr{read_debug(ca::Dbgdscr::kOffset)}; }

// Logs `message` followed by `address` in eight hex digits and raises memory_error_flag.
void report_failure(std::string_view message, std::uint32_t address);
// Runs `transfers`; an EInstructionTimeout is reported as above. FALSE when it timed out.
template <typename Transfers>
bool run_guarded(Transfers transfers, std::string_view message, std::uint32_t address) {
  try {
    transfers();
    return true;
  } catch (const EInstructionTimeout&) {
    report_failure(message, address);
    return false;
  }
}

// Register transfers that raise EInstructionTimeout (numbers 0..16).
std::uint32_t transfer_from_core(std::uint32_t number);
void transfer_to_core(std::uint32_t number, std::uint32_t value);
// A halted core's R0 and R1 into the cache, marked dirty, before a memory
// access overwrites them; those cached already stay as they are.
void preserve_scratch_registers();

// A breakpoint unit as the debugger set it (unit 0 unused).
struct PlacedBreakpoint {
  std::uint32_t value = 0;
  std::uint32_t control = ca::bcr::kDisabled;
};
inline constexpr std::uint32_t kMaxBreakpointUnits = 16;
using PlacedBreakpoints = std::array<PlacedBreakpoint, kMaxBreakpointUnits + 1>;
// The current core's.
PlacedBreakpoints& placed_breakpoints();
// Queued: the unit off, its address, then its control unless that is "disabled".
void program_breakpoint_unit(std::uint32_t unit, std::uint32_t value, std::uint32_t control);

// Whole words from a word-aligned address through the DCC in fast mode, one
// AP transfer per word; a read moves at least two words. Each raises
// memory_error_flag when the transfer failed (abort, time-out, core not halted).
inline constexpr std::uint32_t kFastReadMinimum = 8;
void fast_dcc_read(std::uint32_t address, std::uint32_t count, std::uint8_t* bytes);
void fast_dcc_write(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);

// The DRW transfers of a stream on the AP whose TAR was written last.
inline constexpr std::uint8_t kDrwRegisterBits = kApDrw >> 2;
std::int32_t queue_drw_write(std::uint32_t value);
// Returns the data of the AP read before it.
std::int32_t queue_drw_read();
// The last AP read's data, without another access to the AP.
std::int32_t queue_rdbuff_read();
void point_tar_at(std::uint32_t offset);
std::uint32_t decoded_value();

}  // namespace kv::arm::ca_detail
