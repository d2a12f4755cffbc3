// Hardware breakpoints in the units 1..num_hw_breakpoints. The byte-address
// select follows the core's current state (A32 or T32), not the address.
#include <string>

#include "ca_internal.h"
#include "kv/trace_log.h"

namespace kv::arm {
namespace {

bool unit_in_range(std::uint32_t unit) {
  const auto count = static_cast<std::uint32_t>(current_core_settings().num_hw_breakpoints);
  // Two limits apply: the count stored for the core and the size of the placed_breakpoints table,
  // which the callers index with this unit.
  if (unit >= 1 && unit <= count && unit <= ca_detail::kMaxBreakpointUnits) return true;
  debug_log("DARIVEZE: no breakpoint unit " + std::to_string(unit));
  return false;
}

}  // namespace

namespace ca_detail {

void program_breakpoint_unit(std::uint32_t unit, std::uint32_t value, std::uint32_t control) {
  // The unit goes off first, so it can never match the new address under the old control value.
  write_debug(ca::dbgbcr(unit), ca::bcr::kDisabled);
  write_debug(ca::dbgbvr(unit), value);
  if (control != ca::bcr::kDisabled) write_debug(ca::dbgbcr(unit), control);
}

}  // namespace ca_detail

void CA_set_hardware_breakpoint(std::uint32_t address, std::uint32_t unit) {
  if (!unit_in_range(unit)) return;
  // The value register takes the word address, while the low bits go into the control's byte
  // select: for $8002 the value is $8000.
  const ca_detail::PlacedBreakpoint placed{address & ~3u,
                                           ca::bcr::for_instruction(address, CA_is_arm_state())};
  ca_detail::program_breakpoint_unit(unit, placed.value, placed.control);
  ca_detail::placed_breakpoints()[unit] = placed;
}

void CA_remove_hardware_breakpoint(std::uint32_t unit) {
  if (!unit_in_range(unit)) return;
  ca_detail::write_debug(ca::dbgbcr(unit), ca::bcr::kDisabled);
  // The record is cleared along with the unit, so the table keeps matching what the debugger has
  // placed.
  ca_detail::placed_breakpoints()[unit] = {};
}

}  // namespace kv::arm
