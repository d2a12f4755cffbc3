// The entries of the debug library and of the programming library that the
// session binds by name, each with the answer it gives while unbound.
#pragma once

#include <cstdint>

#include "kv/dyn_lib.h"
// The session library has exports of the same names: only the types here.
#define KV_DEBUGCORE_TYPES_ONLY
#include "kv/debugcore_api.h"
#include "kv/flashprog_api.h"

namespace kv::session {

// Each entry is handed its table, the name to look up and, where one is given, the answer for a
// caller while it is unbound. The DynTable base is built before the members, so `*this` can
// already be passed to them. The name is plain text that the compiler can't check, so a
// misspelling shows up only when binding.
struct DebugBindings : DynTable {
  DynEntry<HTITSE_Close_fn> HTITSE_Close{*this, "HTITSE_Close", 0};
  DynEntry<HTITSE_Update_fn> HTITSE_Update{*this, "HTITSE_Update", 0};
  DynEntry<HTITSE_Initialize_fn> HTITSE_Initialize{*this, "HTITSE_Initialize", 0};
  DynEntry<put_block_fn> put_block{*this, "put_block", 0};
  // An unbound read answers 0, which a caller can't tell from a memory value of zero. Whoever
  // needs the difference has to find out whether the entry is bound.
  DynEntry<get_block_fn> get_block{*this, "get_block", 0};
  DynEntry<read_32bit_value_fn> read_32bit_value{*this, "read_32bit_value", 0};
  DynEntry<read_16bit_value_fn> read_16bit_value{*this, "read_16bit_value", 0};
  DynEntry<read_8bit_value_fn> read_8bit_value{*this, "read_8bit_value", 0};
  // The writes of this family carry no answer, so a caller gets no sign that nothing was written.
  DynEntry<write_32bit_value_fn> write_32bit_value{*this, "write_32bit_value"};
  DynEntry<write_16bit_value_fn> write_16bit_value{*this, "write_16bit_value"};
  DynEntry<write_8bit_value_fn> write_8bit_value{*this, "write_8bit_value"};
  DynEntry<read_64bit_value_fn> read_64bit_value{*this, "read_64bit_value", 0};
  DynEntry<write_64bit_value_fn> write_64bit_value{*this, "write_64bit_value"};
  DynEntry<get_mcu_register_fn> get_mcu_register{*this, "get_mcu_register", 0};
  DynEntry<set_mcu_register_fn> set_mcu_register{*this, "set_mcu_register", 0};
  // From here to `write_data_long` the unbound answer is 3, for reads and writes alike. This
  // family therefore reports a missing library where `read_32bit_value` and its like just give 0.
  DynEntry<read_data_byte_fn> read_data_byte{*this, "read_data_byte", 3};
  DynEntry<read_data_word_fn> read_data_word{*this, "read_data_word", 3};
  DynEntry<read_data_long_fn> read_data_long{*this, "read_data_long", 3};
  DynEntry<write_data_byte_fn> write_data_byte{*this, "write_data_byte", 3};
  DynEntry<write_data_word_fn> write_data_word{*this, "write_data_word", 3};
  DynEntry<write_data_long_fn> write_data_long{*this, "write_data_long", 3};
  // The answer is -1 rather than 0, so a command that could not be run stays distinct from one
  // that returned 0.
  DynEntry<execute_command_fn> execute_command{*this, "execute_command", -1};
  // Uses the same 3 as the `read_data` and `write_data` entries, so asking for the result after an
  // unbound access agrees with what the access itself answered.
  DynEntry<mem_result_fn> mem_result{*this, "mem_result", 3};
  DynEntry<get_register_fn> get_register{*this, "get_register", 0};
  DynEntry<set_register_fn> set_register{*this, "set_register", 0};
  // The three byte-block entries answer 1 while unbound, but `control_cache` between them answers
  // 0. Keep the values apart when moving or adding lines here.
  DynEntry<read_bytes_fn> read_bytes{*this, "read_bytes", 1};
  DynEntry<control_cache_fn> control_cache{*this, "control_cache", 0};
  DynEntry<write_bytes_fn> write_bytes{*this, "write_bytes", 1};
  DynEntry<test_write_bytes_fn> test_write_bytes{*this, "test_write_bytes", 1};
  DynEntry<get_state_string_fn> get_state_string{*this, "get_state_string", 0};
  DynEntry<set_breakpoint_fn> set_breakpoint{*this, "set_breakpoint", 0};
  DynEntry<rem_breakpoint_fn> rem_breakpoint{*this, "rem_breakpoint", 0};
  DynEntry<internal_refresh_cpu_values_fn> internal_refresh_cpu_values{*this, "internal_refresh_cpu_values"};
  // The step, reset, halt and resume entries answer 0 while unbound, as does `target_running`, so
  // a missing library looks like a target that isn't running.
  DynEntry<target_step_fn> target_step{*this, "target_step", 0};
  DynEntry<target_reset_fn> target_reset{*this, "target_reset", 0};
  DynEntry<target_halt_fn> target_halt{*this, "target_halt", 0};
  DynEntry<target_running_fn> target_running{*this, "target_running", 0};
  DynEntry<target_resume_fn> target_resume{*this, "target_resume", 0};
  DynEntry<get_cycles_fn> get_cycles{*this, "get_cycles", 0};
  // The only entry in this table that answers 9, which sets the unbound case apart from the 0 that
  // most of its neighbours give.
  DynEntry<get_target_state_fn> get_target_state{*this, "get_target_state", 9};
  DynEntry<init_interface_fn> init_interface{*this, "init_interface", 0};
  // Has an answer, unlike `prog_close_interface` below, so the two can't be treated alike by code
  // that looks at the result.
  DynEntry<close_interface_fn> close_interface{*this, "close_interface", 0};
  DynEntry<save_connection_information_to_ini_fn> save_connection_information_to_ini{
      *this, "save_connection_information_to_ini"};
  DynEntry<load_connection_information_from_ini_fn> load_connection_information_from_ini{
      *this, "load_connection_information_from_ini"};
  DynEntry<debug_add_low_level_menus_fn> debug_add_low_level_menus{*this, "debug_add_low_level_menus"};
  DynEntry<special_features_fn> special_features{*this, "special_features", 0};
};

// Bound only outside the simulation modes.
struct DialogBinding : DynTable {
  // Kept in a table of its own, so leaving it unbound doesn't affect the entries of
  // `DebugBindings`.
  DynEntry<show_communication_dialog_fn> show_communication_dialog{*this, "show_communication_dialog"};
};

// The debug library's entries whose absence is not worth a warning line.
bool debug_entry_is_optional(const char* name);

// The counterpart for the programming library. Its names carry a `prog_` prefix, which keeps them
// apart from debug entries such as `init_interface`. Only three entries have an unbound answer:
// init and special features give 0, and the command entry gives -1.
struct ProgBindings : DynTable {
  DynEntry<prog_init_interface_fn> prog_init_interface{*this, "prog_init_interface", 0};
  DynEntry<prog_special_features_fn> prog_special_features{*this, "prog_special_features", 0};
  DynEntry<prog_close_interface_fn> prog_close_interface{*this, "prog_close_interface"};
  DynEntry<prog_save_connection_information_to_ini_fn> prog_save_connection_information_to_ini{
      *this, "prog_save_connection_information_to_ini"};
  DynEntry<prog_load_connection_information_from_ini_fn> prog_load_connection_information_from_ini{
      *this, "prog_load_connection_information_from_ini"};
  DynEntry<prog_hide_main_window_fn> prog_hide_main_window{*this, "prog_hide_main_window"};
  DynEntry<prog_done_adding_bytes_to_storage_fn> prog_done_adding_bytes_to_storage{
      *this, "prog_done_adding_bytes_to_storage"};
  DynEntry<prog_show_main_window_fn> prog_show_main_window{*this, "prog_show_main_window"};
  // The same -1 as the debug library's `execute_command`, so one check for a command that didn't
  // run fits both tables.
  DynEntry<prog_execute_command_fn> prog_execute_command{*this, "prog_execute_command", -1};
  DynEntry<prog_clear_object_info_fn> prog_clear_object_info{*this, "prog_clear_object_info"};
  DynEntry<prog_clear_programming_error_fn> prog_clear_programming_error{*this,
                                                                         "prog_clear_programming_error"};
  // Has no unbound answer, nor does `prog_done_adding_bytes_to_storage`, so a caller can't learn
  // from these calls that the library is missing.
  DynEntry<prog_add_byte_to_data_storage_fn> prog_add_byte_to_data_storage{*this,
                                                                           "prog_add_byte_to_data_storage"};
  DynEntry<prog_add_low_level_menus_fn> prog_add_low_level_menus{*this, "prog_add_low_level_menus"};
};

}  // namespace kv::session
