// The Cortex-A routine family (ARMv7-A with the memory-mapped v7 debug
// registers): halting debug, halt and restart through DBGDRCR, single steps
// by an address-mismatch breakpoint, reset vector catch, the connect
// sequence, breakpoints, the core registers R0-R14, PC and CPSR, and memory.
// A halted core has no direct register access: every transfer executes an
// A32 instruction through DBGITR and moves data through the DCC, with R0
// and R1 as scratch registers, so the register cache keeps both dirty while
// the core is halted and puts them back before it runs. Every routine acts
// on the current core, which must be halted for registers and memory.
#pragma once

#include <cstdint>

#include "kv/arm/core_family.h"

namespace kv::arm {

// These routines as the core family of cortex_A cores (the debug library's
// assembly registers it).
CoreFamily& cortex_a_family();

// ---- debug enable, run control ----
bool CA_enable_debug_module();
// The two steps around the debug enable's breakpoint-unit count, which only
// the debug library's form reads: the component addresses, the OS lock and
// DBGDSCR's enable bits; then DBGDSCR read back, the core marked
// debug-enabled when both bits are set, and the result logged.
void CA_request_halting_debug();
bool CA_confirm_halting_debug();
bool CA_test_for_freeze();
bool CA_WAIT_FOR_FREEZE();
bool CA_go_to_background();
void CA_resume();
void CA_single_step();
bool CA_force_background_mode();
bool CA_check_halted_after_vector_catch();
void CA_enable_reset_vector_catch();
void CA_disable_reset_vector_catch();
// Raises memory_error_flag when DBGDSCR shows a sticky data abort, then
// clears the abort bits; never lowers the flag.
void CA_check_sticky_aborts();
void CA_disable_debug();
void CA_close_core();

// ---- core registers: 0-14 R0-R14, 15 PC, 16 CPSR ----
// Through the cache. A transfer that timed out caches nothing, raises
// memory_error_flag and reads 0.
std::uint32_t CA_read_core_register(std::uint32_t number);
void CA_write_core_register(std::uint32_t number, std::uint32_t value);
// Straight to the core; FALSE (logged, memory_error_flag raised) when the transfer timed out.
bool CA_read_core_register_direct(std::uint32_t number, std::uint32_t& value);
bool CA_write_core_register_direct(std::uint32_t number, std::uint32_t value);
std::uint32_t CA_read_pc();
void CA_write_pc();
void CA_save_core_registers();
void CA_restore_core_registers();
void CA_invalidate_saved_registers();
bool CA_is_arm_state();

// ---- breakpoints, units 1..num_hw_breakpoints ----
void CA_set_hardware_breakpoint(std::uint32_t address, std::uint32_t unit);
void CA_remove_hardware_breakpoint(std::uint32_t unit);

// ---- memory; a transfer that timed out raises memory_error_flag and reads 0 ----
std::uint8_t CA_read_data_byte(std::uint32_t address);
std::uint16_t CA_read_data_word(std::uint32_t address);
std::uint32_t CA_read_data_long_aligned(std::uint32_t address);
std::uint32_t CA_read_data_long(std::uint32_t address);
void CA_write_data_byte(std::uint32_t address, std::uint8_t value);
void CA_write_data_word(std::uint32_t address, std::uint16_t value);
void CA_write_data_long_aligned(std::uint32_t address, std::uint32_t value);
void CA_write_data_long_queued(std::uint32_t address, std::uint32_t value);
void CA_READ_PROG_WORD(std::uint32_t address);
void CA_WRITE_PROG_WORD(std::uint32_t address, std::uint16_t value);
std::uint32_t CA_READ_PROG_LONG(std::uint32_t address);
// Any address and count: the whole words go through the fast DCC, what it
// cannot move (a misaligned head, a tail, a read of fewer than 8 bytes) as
// single accesses.
void CA_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
bool CA_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                       std::uint8_t* bytes, std::uint8_t* error_flags);

}  // namespace kv::arm
