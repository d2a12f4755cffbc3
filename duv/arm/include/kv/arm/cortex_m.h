// The Cortex-M routine family: run control and core registers through the
// debug core-register transfer registers, memory through the MEM-AP (or the
// probe's block commands on a single JTAG target), FPB breakpoints and DWT
// watchpoints, and the connect, reset and unsecure sequence. Every routine
// acts on the current core.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/arm/arm_core_model.h"
#include "kv/arm/core_family.h"
#include "kv/arm/debug_registers.h"

namespace kv::arm {

// These routines as the core family of Cortex-M cores (the debug library's
// assembly registers it).
CoreFamily& cortex_m_family();

// MDM-AP registers.
inline constexpr std::uint8_t kMdmStatus = 0x00;
inline constexpr std::uint8_t kMdmControl = 0x04;

// ---- run control and core registers ----
arm_core_type cm_cpuid_core_type();
// The comparator count the last debug enable of any family found.
std::uint32_t hw_breakpoint_count();
void set_hw_breakpoint_count(std::uint32_t count);
bool low_power_delays_active();

bool CM_enable_debug_module();
// The two steps of the debug enable that each library's form puts together:
// halting debug switched on and the core's model learnt from CPUID, and the
// breakpoint unit's comparator count and revision from FP_CTRL.
void CM_enable_halting_debug();
void CM_learn_breakpoint_unit();
bool CM_TEST_FOR_FREEZE();
low_power_mode CM_get_low_power_mode();
void CM_check_low_power_shift_delays();
bool CM_GO_TO_BACKGROUND();
void CM_RESUME();
void CM_SINGLE_STEP();
bool CM_WAIT_FOR_FREEZE_LONG(std::uint32_t milliseconds);
bool CM_WAIT_FOR_FREEZE();
bool CM_check_halted_after_vector_catch();
void CM_enable_reset_vector_catch();
void CM_disable_reset_vector_catch();
std::uint32_t CM_READ_CORE_REGISTER(std::uint32_t number);
void CM_WRITE_CORE_REGISTER(std::uint32_t number, std::uint32_t value);
std::int32_t CM_queue_read_core_register(std::uint32_t number);
void CM_queue_write_core_register(std::uint32_t number, std::uint32_t value);
void CM_save_core_register_range(std::int32_t first, std::int32_t last);
void CM_SAVE_ALL_CORE_REGISTERS();
void CM_SAVE_ALL_FPU_REGISTERS();
void CM_RESTORE_ALL_CORE_REGISTERS_QUEUED();
std::uint32_t CM_read_pc();
void CM_write_pc();
void CM_disable_debug();
void CM_close_core();
// The probe side of a close, for every family: target power off where the
// settings and the probe allow it, then the probe close command where the probe wants it.
void close_target_link();

// ---- memory ----
std::int32_t CM_WRITE_DATA_LONG_ALIGNED_QUEUED(std::uint32_t address, std::uint32_t value);
void CM_WRITE_DATA_LONG_QUEUED(std::uint32_t address, std::uint32_t value);
void CM_write_data_long(std::uint32_t address, std::uint32_t value);
std::int32_t CM_queue_read_data_long(std::uint32_t address);
std::uint32_t CM_read_data_long_aligned(std::uint32_t address);
std::uint32_t CM_read_data_long(std::uint32_t address);
std::uint16_t CM_read_data_word(std::uint32_t address);
std::uint8_t CM_read_data_byte(std::uint32_t address);
std::uint64_t CM_read_data_doublelong(std::uint32_t address);
void CM_write_data_word(std::uint32_t address, std::uint16_t value);
void CM_write_data_byte(std::uint32_t address, std::uint8_t value);
void CM_write_data_doublelong(std::uint32_t address, std::uint64_t value);
void CM_READ_PROG_WORD(std::uint32_t address);
void CM_WRITE_PROG_WORD(std::uint32_t address, std::uint16_t value);
std::uint32_t CM_READ_PROG_LONG(std::uint32_t address);
// Auto-increment page of the core model found by the last debug enable.
std::uint32_t cm_auto_increment_page_size();
void CM_put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
void CM_put_data_byte_block_aligned(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
bool CM_tethra_write_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes);
bool CM_get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t size, std::uint8_t* bytes,
                       std::uint8_t* error_flags);
bool CM_GET_DATA_BLOCK_ALIGNED(std::uint32_t address, std::uint32_t count, std::uint32_t size,
                               std::uint8_t* bytes, std::uint8_t* error_flags, bool careful);
// FALSE when nothing was asked (arguments) or the link failed during the reply.
bool CM_TETHRA_READ_BLOCK(std::uint32_t address, std::uint32_t count, std::uint32_t size,
                          std::uint8_t* bytes);
bool CM_use_probe_block_commands();

// ---- breakpoints and watchpoints ----
void CM_set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator);
void CM_remove_hardware_breakpoint(std::uint32_t comparator);
void CM_set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                       std::uint32_t comparator);
bool CM_remove_watchpoint(std::uint32_t comparator);

// ---- connect, reset and unsecure ----
bool CM_force_background_mode();
bool CM_IS_DEVICE_SECURED();
bool CM_ask_to_unsecure_device();
bool CM_unsecure_device();
bool CM_wait_mdm_flash_ready();
bool CM_run_boot_rom_to_user_code();
bool mass_erase_disabled();
bool forced_mass_erase_done();
// Whether the host allows questions to the user (the interface-state
// record's prompt flag); the session library sets it when it initialises.
bool host_prompts_allowed();
void set_host_prompts_allowed(bool allowed);
bool is_ftmre_rh_device(std::string_view name);
bool is_ftmra_device(std::string_view name);
bool is_50mhz_low_power_device(std::string_view name);
// Hands the three lists above to the device defaults; called once at unit start.
void install_cortex_m_device_name_lists();

}  // namespace kv::arm
