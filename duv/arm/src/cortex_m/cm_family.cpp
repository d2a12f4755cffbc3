// The Cortex-M routines as the core family of Cortex-M cores.
#include "kv/arm/core_family.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"

namespace kv::arm {
namespace {

// Lets code that knows only CoreFamily drive a Cortex-M core. The class holds no state and checks
// nothing: each override passes its arguments on, so the limits and side effects are those of the
// routine it calls.
class CortexMFamily final : public CoreFamily {
 public:
  bool test_for_freeze() override { return CM_TEST_FOR_FREEZE(); }
  bool go_to_background() override { return CM_GO_TO_BACKGROUND(); }
  bool check_halted_after_vector_catch() override { return CM_check_halted_after_vector_catch(); }
  void resume() override { CM_RESUME(); }
  void single_step() override { CM_SINGLE_STEP(); }
  bool wait_for_freeze() override { return CM_WAIT_FOR_FREEZE(); }
  bool enable_debug_module() override { return CM_enable_debug_module(); }
  bool force_background_mode() override { return CM_force_background_mode(); }
  void close_core() override { CM_close_core(); }
  void enable_reset_vector_catch() override { CM_enable_reset_vector_catch(); }
  void disable_reset_vector_catch() override { CM_disable_reset_vector_catch(); }
  // Sticky errors are flags of the debug port, not of the core, which is why this override goes to
  // a DAP routine instead of a CM_ one.
  void check_sticky_errors() override { queue_sticky_error_check(); }

  std::uint32_t read_pc() override { return CM_read_pc(); }
  // Takes no address, so the caller cannot pass the new PC here, unlike write_core_register().
  void write_pc() override { CM_write_pc(); }
  std::uint64_t read_core_register(std::uint32_t number) override { return CM_READ_CORE_REGISTER(number); }
  // The core registers are 32 bits wide.
  void write_core_register(std::uint32_t number, std::uint64_t value) override {
    // The upper half is dropped without a message: 0x100000005 is written as 5.
    CM_WRITE_CORE_REGISTER(number, static_cast<std::uint32_t>(value));
  }

  // Comparators count from 1. A refused address or comparator is only reported to the host, so the
  // caller gets no sign of it, and an accepted one takes effect with the next flush.
  void set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) override {
    CM_set_hardware_breakpoint(address, comparator);
  }
  // Also only queued: the breakpoint stays active in the core until the queue is flushed.
  void remove_hardware_breakpoint(std::uint32_t comparator) override {
    CM_remove_hardware_breakpoint(comparator);
  }
  // The end is inclusive, so a 4-byte variable at 0x20000000 is watched with end 0x20000003. The
  // range must be a power of two in length and aligned to it, or the request is refused.
  void set_watchpoint(std::uint32_t start, std::uint32_t end, std::uint32_t access_kind,
                      std::uint32_t comparator) override {
    CM_set_watchpoint(start, end, access_kind, comparator);
  }
  // Returns whether the watchpoint had matched, so false is no sign of a failed removal.
  bool remove_watchpoint(std::uint32_t comparator) override { return CM_remove_watchpoint(comparator); }

  std::uint32_t read_data_long(std::uint32_t address) override { return CM_read_data_long(address); }
  std::uint16_t read_data_word(std::uint32_t address) override { return CM_read_data_word(address); }
  std::uint8_t read_data_byte(std::uint32_t address) override { return CM_read_data_byte(address); }
  std::uint64_t read_data_doublelong(std::uint32_t address) override {
    return CM_read_data_doublelong(address);
  }
  void write_data_long(std::uint32_t address, std::uint32_t value) override {
    CM_write_data_long(address, value);
  }
  void write_data_word(std::uint32_t address, std::uint16_t value) override {
    CM_write_data_word(address, value);
  }
  void write_data_byte(std::uint32_t address, std::uint8_t value) override {
    CM_write_data_byte(address, value);
  }
  void write_data_doublelong(std::uint32_t address, std::uint64_t value) override {
    CM_write_data_doublelong(address, value);
  }
  // Unlike read_prog_long(), this returns no value, so the caller cannot take the word from the
  // call itself.
  void read_prog_word(std::uint32_t address) override { CM_READ_PROG_WORD(address); }
  void write_prog_word(std::uint32_t address, std::uint16_t value) override {
    CM_WRITE_PROG_WORD(address, value);
  }
  std::uint32_t read_prog_long(std::uint32_t address) override { return CM_READ_PROG_LONG(address); }
  void put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    CM_put_data_byte_block(address, count, bytes);
  }
  bool get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_size,
                      std::uint8_t* bytes, std::uint8_t* error_flags) override {
    return CM_get_data_block(address, count, access_size, bytes, error_flags);
  }
};

}  // namespace

// The object is built on the first call and lives until the program ends. Every call gives the
// same instance, so callers must not delete it, and sharing it between cores is harmless because
// it has no members.
CoreFamily& cortex_m_family() {
  static CortexMFamily family;
  return family;
}

}  // namespace kv::arm
