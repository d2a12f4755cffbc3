// What the ARMv8 family's units share: the debug and CTI registers of the
// current core, instructions by execution state, the register transfers
// that raise EInstructionTimeout, and the cache entries.
#pragma once

#include <cstdint>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/armv8.h"
#include "kv/arm/armv8_debug_registers.h"
#include "kv/arm/dap_access.h"
#include "kv/current_core.h"

namespace kv::arm::v8_detail {

inline std::uint32_t read_debug(std::uint32_t offset) {
  return arm_read_debug_register(current_core_settings().debug_base + offset);
}
inline void write_debug(std::uint32_t offset, std::uint32_t value) {
  arm_write_debug_register(current_core_settings().debug_base + offset, value);
}
inline v8::Edscr read_edscr() { return v8::Edscr{read_debug(v8::kEdscr)}; }
inline std::uint32_t read_cti(std::uint32_t offset) {
  return arm_read_debug_register(current_core_settings().cti_base + offset);
}
inline void write_cti(std::uint32_t offset, std::uint32_t value) {
  arm_write_debug_register(current_core_settings().cti_base + offset, value);
}

// The A64 or the T32 form, by the current execution state.
inline void execute(std::uint32_t a64, std::uint32_t t32) {
  CA_execute_instruction(CA5x_is_aarch32() ? t32 : a64);
}

// Register transfers by the current execution state (numbers 0..33); raise EInstructionTimeout.
std::uint64_t transfer_from_core(std::uint32_t number);
void transfer_to_core(std::uint32_t number, std::uint64_t value);

// A halted core's X0 and X1 into the cache, marked dirty, before an access overwrites them.
void preserve_scratch_registers();

// The debug request acknowledged, then the restart request: the core leaves debug state.
void restart_core();

// Comparators (bit c for comparator c) whose breakpoint sits on the word of `pc`;
// set_breakpoints turns them off, or back to what the debugger placed.
std::uint32_t breakpoints_on(std::uint32_t pc);
void set_breakpoints(std::uint32_t comparators, bool placed_controls);

inline cached_register& cached(std::uint32_t number) {
  return core_registers(arm_current_core()).core[number & (kCoreRegisterCount - 1)];
}

}  // namespace kv::arm::v8_detail
