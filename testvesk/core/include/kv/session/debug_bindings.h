// The entries of the debug library and of the programming library that the
// session binds by name, each with the answer it gives while unbound.
#pragma once

#include <cstdint>

#include "kv/dyn_lib.h"
#include "kv/host_records.h"

namespace kv::session {

struct DebugBindings : DynTable {
  DynEntry<std::int32_t()> HTITSE_Close{*this, "HTITSE_Close", 0};
  DynEntry<std::int32_t(std::uint32_t, void*, void*)> HTITSE_Update{*this, "HTITSE_Update", 0};
  DynEntry<std::int32_t(void*, void*)> HTITSE_Initialize{*this, "HTITSE_Initialize", 0};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*,
                        std::uint8_t*)>
      put_block{*this, "put_block", 0};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t*,
                        std::uint8_t*)>
      get_block{*this, "get_block", 0};
  DynEntry<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t*)> read_32bit_value{
      *this, "read_32bit_value", 0};
  DynEntry<std::uint16_t(std::uint32_t, std::uint32_t, std::uint32_t*)> read_16bit_value{
      *this, "read_16bit_value", 0};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t*)> read_8bit_value{*this,
                                                                                       "read_8bit_value", 0};
  DynEntry<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*)> write_32bit_value{
      *this, "write_32bit_value"};
  DynEntry<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*)> write_16bit_value{
      *this, "write_16bit_value"};
  DynEntry<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*)> write_8bit_value{
      *this, "write_8bit_value"};
  DynEntry<std::uint64_t(std::uint32_t, std::uint32_t, std::uint32_t*)> read_64bit_value{
      *this, "read_64bit_value", 0};
  DynEntry<void(std::uint32_t, std::uint32_t, std::uint64_t, std::uint32_t*)> write_64bit_value{
      *this, "write_64bit_value"};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t*)> get_mcu_register{
      *this, "get_mcu_register", 0};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)> set_mcu_register{*this,
                                                                                       "set_mcu_register", 0};
  DynEntry<std::uint32_t(std::uint32_t, std::uint8_t*)> read_data_byte{*this, "read_data_byte", 3};
  DynEntry<std::uint32_t(std::uint32_t, std::uint16_t*)> read_data_word{*this, "read_data_word", 3};
  DynEntry<std::uint32_t(std::uint32_t, std::uint32_t*)> read_data_long{*this, "read_data_long", 3};
  DynEntry<std::uint32_t(std::uint32_t, std::uint8_t)> write_data_byte{*this, "write_data_byte", 3};
  DynEntry<std::uint32_t(std::uint32_t, std::uint16_t)> write_data_word{*this, "write_data_word", 3};
  DynEntry<std::uint32_t(std::uint32_t, std::uint32_t)> write_data_long{*this, "write_data_long", 3};
  DynEntry<std::int32_t(const char*)> execute_command{*this, "execute_command", -1};
  DynEntry<std::uint32_t()> mem_result{*this, "mem_result", 3};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t*)> get_register{*this, "get_register", 0};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t)> set_register{*this, "set_register", 0};
  DynEntry<std::uint32_t(std::uint32_t, std::uint8_t*, std::uint32_t, std::uint32_t*)> read_bytes{
      *this, "read_bytes", 1};
  DynEntry<std::uint8_t(std::uint32_t, std::uint32_t)> control_cache{*this, "control_cache", 0};
  DynEntry<std::uint32_t(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t*)> write_bytes{
      *this, "write_bytes", 1};
  DynEntry<std::uint32_t(std::uint32_t, std::uint32_t, std::uint32_t*)> test_write_bytes{
      *this, "test_write_bytes", 1};
  DynEntry<std::uint8_t(char*, std::uint32_t)> get_state_string{*this, "get_state_string", 0};
  DynEntry<std::uint8_t(std::uint32_t)> set_breakpoint{*this, "set_breakpoint", 0};
  DynEntry<std::uint8_t(std::uint32_t)> rem_breakpoint{*this, "rem_breakpoint", 0};
  DynEntry<void()> internal_refresh_cpu_values{*this, "internal_refresh_cpu_values"};
  DynEntry<std::uint8_t()> target_step{*this, "target_step", 0};
  DynEntry<std::uint8_t()> target_reset{*this, "target_reset", 0};
  DynEntry<std::uint8_t()> target_halt{*this, "target_halt", 0};
  DynEntry<std::uint8_t()> target_running{*this, "target_running", 0};
  DynEntry<std::uint8_t()> target_resume{*this, "target_resume", 0};
  DynEntry<std::uint32_t()> get_cycles{*this, "get_cycles", 0};
  DynEntry<std::uint32_t()> get_target_state{*this, "get_target_state", 9};
  DynEntry<std::uint8_t(callback_struct_type*, std::uint32_t)> init_interface{*this, "init_interface", 0};
  DynEntry<std::uint8_t()> close_interface{*this, "close_interface", 0};
  DynEntry<void()> save_connection_information_to_ini{*this, "save_connection_information_to_ini"};
  DynEntry<void()> load_connection_information_from_ini{*this, "load_connection_information_from_ini"};
  DynEntry<void()> debug_add_low_level_menus{*this, "debug_add_low_level_menus"};
  DynEntry<std::uint8_t(std::uint32_t, std::uint8_t, void*)> special_features{*this, "special_features", 0};
};

// Bound only outside the simulation modes.
struct DialogBinding : DynTable {
  DynEntry<void()> show_communication_dialog{*this, "show_communication_dialog"};
};

// The debug library's entries whose absence is not worth a warning line.
bool debug_entry_is_optional(const char* name);

struct ProgBindings : DynTable {
  DynEntry<std::uint8_t(callback_struct_type*, std::int32_t)> prog_init_interface{*this,
                                                                                  "prog_init_interface", 0};
  DynEntry<std::uint8_t(std::uint32_t, std::uint8_t, void*)> prog_special_features{
      *this, "prog_special_features", 0};
  DynEntry<void()> prog_close_interface{*this, "prog_close_interface"};
  DynEntry<void()> prog_save_connection_information_to_ini{*this, "prog_save_connection_information_to_ini"};
  DynEntry<void()> prog_load_connection_information_from_ini{*this,
                                                             "prog_load_connection_information_from_ini"};
  DynEntry<void()> prog_hide_main_window{*this, "prog_hide_main_window"};
  DynEntry<void()> prog_done_adding_bytes_to_storage{*this, "prog_done_adding_bytes_to_storage"};
  DynEntry<void()> prog_show_main_window{*this, "prog_show_main_window"};
  DynEntry<std::int32_t(const char*)> prog_execute_command{*this, "prog_execute_command", -1};
  DynEntry<void()> prog_clear_object_info{*this, "prog_clear_object_info"};
  DynEntry<void()> prog_clear_programming_error{*this, "prog_clear_programming_error"};
  DynEntry<void(std::uint32_t, std::uint8_t)> prog_add_byte_to_data_storage{*this,
                                                                            "prog_add_byte_to_data_storage"};
  DynEntry<void()> prog_add_low_level_menus{*this, "prog_add_low_level_menus"};
};

}  // namespace kv::session
