// The Cortex-M routines as the dispatch's family table.
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"

namespace kv {
namespace {

std::uint64_t read_register(std::uint32_t number) { return CM_READ_CORE_REGISTER(number); }
void write_register(std::uint32_t number, std::uint64_t value) {
  CM_WRITE_CORE_REGISTER(number, static_cast<std::uint32_t>(value));
}

}  // namespace

void install_cortex_m_family() {
  CoreFamilyOps ops;
  ops.test_for_freeze = CM_TEST_FOR_FREEZE;
  ops.go_to_background = CM_GO_TO_BACKGROUND;
  ops.check_halted_after_vector_catch = CM_check_halted_after_vector_catch;
  ops.resume = CM_RESUME;
  ops.single_step = CM_SINGLE_STEP;
  ops.wait_for_freeze = CM_WAIT_FOR_FREEZE;
  ops.read_pc = CM_read_pc;
  ops.write_pc = CM_write_pc;
  ops.read_core_register = read_register;
  ops.write_core_register = write_register;
  ops.set_hardware_breakpoint = CM_set_hardware_breakpoint;
  ops.remove_hardware_breakpoint = CM_remove_hardware_breakpoint;
  ops.set_watchpoint = CM_set_watchpoint;
  ops.remove_watchpoint = CM_remove_watchpoint;
  ops.enable_debug_module = CM_enable_debug_module;
  ops.force_background_mode = CM_force_background_mode;
  ops.close_core = CM_close_core;
  ops.enable_reset_vector_catch = CM_enable_reset_vector_catch;
  ops.disable_reset_vector_catch = CM_disable_reset_vector_catch;
  ops.read_data_long = CM_read_data_long;
  ops.read_data_word = CM_read_data_word;
  ops.read_data_byte = CM_read_data_byte;
  ops.read_data_doublelong = CM_read_data_doublelong;
  ops.write_data_long = CM_write_data_long;
  ops.write_data_word = CM_write_data_word;
  ops.write_data_byte = CM_write_data_byte;
  ops.write_data_doublelong = CM_write_data_doublelong;
  ops.read_prog_word = CM_READ_PROG_WORD;
  ops.write_prog_word = CM_WRITE_PROG_WORD;
  ops.read_prog_long = CM_READ_PROG_LONG;
  ops.put_data_byte_block = CM_put_data_byte_block;
  ops.get_data_block = CM_get_data_block;
  install_core_family(CoreFamily::cortex_m, ops);
}

}  // namespace kv
