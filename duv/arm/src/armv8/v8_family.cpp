// The ARMv8 routines as the core family of cortex_A57 and cortex_A53 cores.
// The family has no watchpoints: those keep the defaults.
#include "kv/arm/armv8.h"
#include "kv/arm/core_family.h"

namespace kv::arm {
namespace {

// Holds no state of its own: each override forwards to a free routine that works on the current
// core, so one object serves all ARMv8 cores.
class Armv8Family final : public CoreFamily {
 public:
  bool test_for_freeze() override { return CA5x_test_for_freeze(); }
  bool go_to_background() override { return CA5x_go_to_background(); }
  bool check_halted_after_vector_catch() override { return CA5x_check_halted_after_vector_catch(); }
  void resume() override { CA5x_resume(); }
  void single_step() override { CA5x_single_step(); }
  bool wait_for_freeze() override { return ARMV8_WAIT_FOR_FREEZE(); }
  bool enable_debug_module() override { return CA5x_enable_debug_module(); }
  bool force_background_mode() override { return CA5x_force_background_mode(); }
  // Goes to CA5x_close, which releases the core first and then closes the target link;
  // CA5x_release_core alone would leave the link open.
  void close_core() override { CA5x_close(); }
  bool is_arm_instruction_state() override { return CA5x_is_a32_state(); }
  void enable_reset_vector_catch() override { CA5x_enable_reset_catch(); }
  void disable_reset_vector_catch() override { CA5x_disable_reset_catch(); }
  // Overwrites memory_error_flag with EDSCR.ERR and then clears the sticky error, so a failure
  // noted earlier must be saved before this call.
  void check_sticky_errors() override { CA5x_check_sticky_aborts(); }

  // Keeps the low 32 bits only: a PC of 0x100001000 is returned as 0x1000.
  std::uint32_t read_pc() override { return static_cast<std::uint32_t>(CA5x_read_pc()); }
  void write_pc() override { CA5x_write_pc(); }
  std::uint64_t read_core_register(std::uint32_t number) override { return CA5x_read_core_register(number); }
  void write_core_register(std::uint32_t number, std::uint64_t value) override {
    CA5x_write_core_register(number, value);
  }
  bool read_core_register64(std::uint32_t number, std::uint64_t& value) override {
    return CA5x_read_core_register64(static_cast<std::int32_t>(number), value);
  }
  bool write_core_register64(std::uint32_t number, std::uint64_t value) override {
    return CA5x_write_core_register64(static_cast<std::int32_t>(number), value);
  }

  // Comparators count from 1. One that does not exist is ignored, and the caller is not told.
  void set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) override {
    CA5x_set_hardware_breakpoint(address, comparator);
  }
  void remove_hardware_breakpoint(std::uint32_t comparator) override {
    CA5x_remove_hardware_breakpoint(comparator);
  }

  // Accepts a misaligned address: 0x1001 is put together from the words at 0x1000 and 0x1004,
  // shifted right by 8 and left by 24.
  std::uint32_t read_data_long(std::uint32_t address) override { return CA5x_read_data_long(address); }
  std::uint16_t read_data_word(std::uint32_t address) override { return CA5x_read_data_word(address); }
  std::uint8_t read_data_byte(std::uint32_t address) override { return CA5x_read_data_byte(address); }
  std::uint64_t read_data_doublelong(std::uint32_t address) override {
    return CA5x_read_data_doublelong(address);
  }
  // A misaligned write reads and rewrites the two words around it. If one of those reads fails,
  // that word is skipped and the other may still be written, with memory_error_flag raised.
  void write_data_long(std::uint32_t address, std::uint32_t value) override {
    CA5x_write_data_long(address, value);
  }
  // Unlike the long form, a halfword is not split: the address goes to the core's store as given.
  void write_data_word(std::uint32_t address, std::uint16_t value) override {
    CA5x_write_data_word(address, value);
  }
  void write_data_byte(std::uint32_t address, std::uint8_t value) override {
    CA5x_write_data_byte(address, value);
  }
  void write_data_doublelong(std::uint32_t address, std::uint64_t value) override {
    CA5x_write_data_doublelong(address, value);
  }
  // Returns nothing; the halfword read is left behind through set_dap_read_value.
  void read_prog_word(std::uint32_t address) override { CA5x_read_prog_word(address); }
  void write_prog_word(std::uint32_t address, std::uint16_t value) override {
    CA5x_write_prog_word(address, value);
  }
  std::uint32_t read_prog_long(std::uint32_t address) override { return CA5x_read_prog_long(address); }
  // count is in bytes. The block part needs a halted core; otherwise it writes nothing and raises
  // memory_error_flag.
  void put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    CA5x_put_data_byte_block(address, count, bytes);
  }
  // access_size is accepted for the interface, but the ARMv8 routine ignores it and chooses its
  // accesses from address and count.
  bool get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                      std::uint8_t* bytes, std::uint8_t* error_flags) override {
    return CA5x_get_data_block(address, count, access_size, bytes, error_flags);
  }
};

}  // namespace

// The same object on every call, living until the program ends, so its address can stay in the
// dispatch table.
CoreFamily& armv8_family() {
  static Armv8Family family;
  return family;
}

}  // namespace kv::arm
