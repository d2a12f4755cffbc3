// The one ARM target interface the debug engine, the command language and the
// probe recovery see. Every operation goes to the core family of the current
// core's type (kv/arm/core_family.h: Cortex-M, Cortex-A, ARMv8, vector core);
// a kind without a family, or an operation its kind lacks, gives the default
// (0, FALSE, nothing done). Memory operations first test the start address and
// the block's whole range against the core's invalid ranges.
#pragma once

#include <cstdint>
#include <functional>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"

namespace kv::arm {

bool arm_test_for_freeze();
bool arm_is_target_frozen();
bool arm_go_to_background();
bool arm_check_halted_after_vector_catch();
void arm_resume();
void arm_single_step();
bool arm_wait_for_freeze();
std::uint32_t arm_read_pc();
void arm_write_pc();
std::uint64_t arm_read_core_register(std::uint32_t number);
std::uint64_t arm_get_core_register(std::uint32_t number);
void arm_write_core_register(std::uint32_t number, std::uint64_t value);
void arm_set_core_register(std::uint32_t number, std::uint64_t value);
bool arm_read_core_register64(std::uint32_t number, std::uint64_t& value);
bool arm_write_core_register64(std::uint32_t number, std::uint64_t value);
void arm_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator);
void arm_remove_hardware_breakpoint(std::uint32_t comparator);
void arm_set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                        std::uint32_t comparator);
bool arm_remove_watchpoint(std::uint32_t comparator);
bool arm_enable_debug_module();
bool force_background_mode();
void arm_close_core();
bool arm_is_arm_instruction_state();
// The current core family's sticky-error check (Cortex-M: queue_sticky_error_check).
void arm_check_sticky_errors();

std::uint32_t arm_read_data_long(std::uint32_t address);
std::uint32_t arm_fetch_data_long(std::uint32_t address);
std::uint16_t arm_read_data_word(std::uint32_t address);
std::uint8_t arm_read_data_byte(std::uint32_t address);
std::uint64_t arm_read_data_doublelong(std::uint32_t address);
void arm_write_data_long(std::uint32_t address, std::uint32_t value);
void arm_write_data_word(std::uint32_t address, std::uint16_t value);
void arm_write_data_byte(std::uint32_t address, std::uint8_t value);
void arm_write_data_doublelong(std::uint32_t address, std::uint64_t value);
void arm_read_prog_word(std::uint32_t address);
void arm_write_prog_word(std::uint32_t address, std::uint16_t value);
std::uint32_t arm_read_prog_long(std::uint32_t address);
void arm_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
// `error_flags` may be null; otherwise it has room for `count` flags.
bool arm_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                        std::uint8_t* bytes, std::uint8_t* error_flags);

bool arm_is_invalid_address(std::uint32_t address);
// TRUE when some byte of address .. address + count - 1 lies in an invalid range.
bool arm_range_touches_invalid(std::uint32_t address, std::uint32_t count);
bool arm_halt();
void arm_step_all_cores();
void arm_resume_all_cores();
bool arm_is_hw_breakpoint_address(std::uint32_t address);
std::uint32_t arm_get_access_alignment(std::uint32_t size);
void arm_run_and_time_until_freeze();
// The start and stop times (microseconds) of the last timed run.
std::uint64_t arm_timed_run_start();
std::uint64_t arm_timed_run_stop();
void WAIT_FOR_FREEZE_OR_KEY();
void WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL();
void SERIAL_WAIT_FOR_FREEZE_OR_KEY_OR_SIGNAL();

// The debug engine's services the dispatch uses: its reset scripts (run after
// a successful force into debug), its abort request and its waiting flag.
struct DispatchEngineHooks {
  std::function<void()> run_reset_scripts;
  std::function<bool()> abort_requested;
  std::function<void()> clear_waiting_flag;
};
void set_dispatch_engine_hooks(DispatchEngineHooks hooks);

}  // namespace kv::arm
