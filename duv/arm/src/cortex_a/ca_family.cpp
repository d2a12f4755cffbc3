// The Cortex-A routines as the core family of cortex_A cores. The family has
// no watchpoints and no 64-bit accesses: those keep the defaults.
#include "kv/arm/core_family.h"
#include "kv/arm/cortex_a.h"

namespace kv::arm {
namespace {

// Holds no state of its own: each override forwards to a CA_ routine, which works on the current
// core and its cache.
class CortexAFamily final : public CoreFamily {
 public:
  bool test_for_freeze() override { return CA_test_for_freeze(); }
  bool go_to_background() override { return CA_go_to_background(); }
  bool check_halted_after_vector_catch() override { return CA_check_halted_after_vector_catch(); }
  void resume() override { CA_resume(); }
  void single_step() override { CA_single_step(); }
  bool wait_for_freeze() override { return CA_WAIT_FOR_FREEZE(); }
  bool enable_debug_module() override { return CA_enable_debug_module(); }
  bool force_background_mode() override { return CA_force_background_mode(); }
  void close_core() override { CA_close_core(); }
  // May have to fetch the CPSR from the core. If that read times out the value is 0, which counts
  // as A32 state.
  bool is_arm_instruction_state() override { return CA_is_arm_state(); }
  void enable_reset_vector_catch() override { CA_enable_reset_vector_catch(); }
  void disable_reset_vector_catch() override { CA_disable_reset_vector_catch(); }
  void check_sticky_errors() override { CA_check_sticky_aborts(); }

  // Also stores the result in current_pc.
  std::uint32_t read_pc() override { return CA_read_pc(); }
  // Takes its value from current_pc, so that must be set first. The value lands in the register
  // cache and reaches the core when the registers are restored.
  void write_pc() override { CA_write_pc(); }
  std::uint64_t read_core_register(std::uint32_t number) override { return CA_read_core_register(number); }
  // The core registers are 32 bits wide.
  void write_core_register(std::uint32_t number, std::uint64_t value) override {
    // The upper half is dropped: 0x100000004 is stored as 4. Only the cache changes here; the
    // entry is marked dirty for the restore.
    CA_write_core_register(number, static_cast<std::uint32_t>(value));
  }

  void set_hardware_breakpoint(std::uint32_t address, std::uint32_t unit) override {
    CA_set_hardware_breakpoint(address, unit);
  }
  void remove_hardware_breakpoint(std::uint32_t unit) override { CA_remove_hardware_breakpoint(unit); }

  // A misaligned address costs two aligned reads: $1002 joins the upper half of the word at $1000
  // with the lower half of the one at $1004.
  std::uint32_t read_data_long(std::uint32_t address) override { return CA_read_data_long(address); }
  std::uint16_t read_data_word(std::uint32_t address) override { return CA_read_data_word(address); }
  std::uint8_t read_data_byte(std::uint32_t address) override { return CA_read_data_byte(address); }
  void write_data_long(std::uint32_t address, std::uint32_t value) override {
    // At a misaligned address this reads and rewrites two words, so it also touches bytes next to
    // the target. A word whose read fails is left unwritten, and the other may still be written.
    CA_write_data_long_queued(address, value);
  }
  void write_data_word(std::uint32_t address, std::uint16_t value) override {
    CA_write_data_word(address, value);
  }
  void write_data_byte(std::uint32_t address, std::uint8_t value) override {
    CA_write_data_byte(address, value);
  }
  // Returns nothing; the word read is left as the DAP read value, where CA_read_data_word puts it.
  void read_prog_word(std::uint32_t address) override { CA_READ_PROG_WORD(address); }
  void write_prog_word(std::uint32_t address, std::uint16_t value) override {
    CA_WRITE_PROG_WORD(address, value);
  }
  std::uint32_t read_prog_long(std::uint32_t address) override { return CA_READ_PROG_LONG(address); }
  void put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    CA_put_data_byte_block(address, count, bytes);
  }
  bool get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                      std::uint8_t* bytes, std::uint8_t* error_flags) override {
    // The access_size is accepted for the common interface but has no effect here: address and
    // count decide how the block is split.
    return CA_get_data_block(address, count, access_size, bytes, error_flags);
  }
};

}  // namespace

CoreFamily& cortex_a_family() {
  // One shared instance is enough because the class has no data members; the returned reference
  // stays valid between calls.
  static CortexAFamily family;
  return family;
}

}  // namespace kv::arm
