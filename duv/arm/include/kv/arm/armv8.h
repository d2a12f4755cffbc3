// The ARMv8-A routine family (cortex_A57, cortex_A53) through the external
// debug interface: debug enable with the OS and software locks, halt and
// restart through the CTI, the halted test, halting step, reset catch and
// the connect sequence, breakpoints, the release at close; the registers
// X0-X30, SP, PC and CPSR (AArch32: R0-R13) by instructions written to EDITR
// and the DCC, with the register cache; system registers; memory by single
// loads and stores and the memory-access-mode blocks.
//
// At each halt the registers are saved, then the core is raised to EL3 in
// the secure state with the MMU off; before it runs again, and at release,
// SCR and SCTLR of EL3 get their values back, the core returns to the level
// it halted at, and the registers go back. X0/R0 and X1/R1 are scratch
// registers of the transfers, so the cache keeps both dirty while halted.
// Every routine acts on the current core.
#pragma once

#include <cstdint>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"

namespace kv::arm {

// These routines as the core family of cortex_A57 and cortex_A53 cores.
CoreFamily& armv8_family();

// ---- registers and instruction execution ----
// Through the cache; numbers 34 and above read 0 and are not written.
std::uint64_t CA5x_read_core_register(std::uint32_t number);
void CA5x_write_core_register(std::uint32_t number, std::uint64_t value);
std::int32_t CA5x_read_pc();
void CA5x_write_pc();
// FALSE for numbers outside 0..33.
bool CA5x_read_core_register64(std::int32_t number, std::uint64_t& value);
bool CA5x_write_core_register64(std::int32_t number, std::uint64_t value);
// Straight to the core in its current execution state. A read that timed
// out gives FALSE (logged, memory_error_flag raised): nothing to cache.
bool CA5x_raw_read_core_register(std::uint32_t number, std::uint64_t& value);
bool CA5x_raw_write_core_register(std::uint32_t number, std::uint64_t value);
std::uint64_t CA5x_read_system_register(std::uint32_t id);
void CA5x_write_system_register(std::uint32_t id, std::uint64_t value);
void CA5x_detect_execution_state(mode_arch_state_type mode);
void CA5x_set_mode_arch_state(mode_arch_state_type mode);
bool CA5x_is_aarch32();
bool CA5x_is_a32_state();
void CA5x_save_core_registers_after_halt();
void CA5x_restore_core_registers();
void CA5x_invalidate_saved_registers();
void CA5x_enter_secure_el3();
// FALSE when the core could not be given back its level, SCR and SCTLR.
bool CA5x_leave_secure_el3();

// ---- debug enable, run control, breakpoints ----
bool CA5x_enable_debug_module();
// The two steps around the debug enable's breakpoint count, which only the
// debug library's form reads: the component addresses, the locks and the
// CTI; then HDE, the reset catch and its check, the core marked
// debug-enabled on success, and the result logged.
void CA5x_open_halting_debug();
bool CA5x_confirm_halting_debug();
void CA5x_unlock_debug_registers();
bool CA5x_test_for_freeze();
bool ARMV8_WAIT_FOR_FREEZE();
bool CA5x_go_to_background();
bool CA5x_check_halted_after_vector_catch();
void CA5x_resume();
void CA5x_single_step();
bool CA5x_force_background_mode();
void CA5x_enable_reset_catch();
void CA5x_disable_reset_catch();
bool CA5x_enable_halting_step();
bool CA5x_disable_halting_step();
void CA5x_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator);
void CA5x_remove_hardware_breakpoint(std::uint32_t comparator);
void CA5x_release_core();
void CA5x_close();

// ---- memory ----
std::uint8_t CA5x_read_data_byte(std::uint32_t address);
std::uint16_t CA5x_read_data_word(std::uint32_t address);
std::uint32_t CA5x_read_data_long(std::uint32_t address);
std::uint64_t CA5x_read_data_doublelong(std::uint32_t address);
void CA5x_write_data_byte(std::uint32_t address, std::uint8_t value);
void CA5x_write_data_word(std::uint32_t address, std::uint16_t value);
void CA5x_write_data_long(std::uint32_t address, std::uint32_t value);
void CA5x_write_data_doublelong(std::uint32_t address, std::uint64_t value);
void CA5x_read_prog_word(std::uint32_t address);
void CA5x_write_prog_word(std::uint32_t address, std::uint16_t value);
std::uint32_t CA5x_read_prog_long(std::uint32_t address);
std::uint32_t CA5x_read_data_long_aligned(std::uint32_t address);
void CA5x_write_data_long_aligned(std::uint32_t address, std::uint32_t value);
// Any address and count: whole words from a word-aligned address go in
// memory access mode, what it cannot move as single accesses.
void CA5x_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
bool CA5x_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                         std::uint8_t* bytes, std::uint8_t* error_flags);
// memory_error_flag := EDSCR.ERR, then the sticky errors are cleared.
void CA5x_check_sticky_aborts();

}  // namespace kv::arm
