// The vector core routines as the core family of vector cores.
#include "kv/arm/core_family.h"
#include "kv/arm/vector_core.h"

namespace kv::arm {
namespace {

// Holds no data, so one object serves all cores: the scans go to the core that is current at the
// call. Most methods only pass their arguments on; the comments below name the places where order,
// width or failure handling differs.
class VectorCoreFamily final : public CoreFamily {
 public:
  bool test_for_freeze() override { return CORVU_TEST_FOR_FREEZE(); }
  bool go_to_background() override { return CORVU_GO_TO_BACKGROUND(); }
  bool check_halted_after_vector_catch() override { return CORVU_check_halted_after_vector_catch(); }
  void resume() override { CORVU_RESUME(); }
  void single_step() override { CORVU_SINGLE_STEP(); }
  bool wait_for_freeze() override { return CORVU_WAIT_FOR_FREEZE(); }
  bool enable_debug_module() override { return CORVU_ENABLE_DEBUG_MODULE(); }
  bool force_background_mode() override { return CORVU_force_background_mode(); }

  std::uint32_t read_pc() override { return CORVU_read_pc(); }
  void write_pc() override { CORVU_write_pc(); }
  // A number the core refuses reads 0 and writes nothing; the routines report it.
  std::uint64_t read_core_register(std::uint32_t number) override {
    std::uint32_t value = 0;
    CORVU_read_register(number, value);
    return value;
  }
  void write_core_register(std::uint32_t number, std::uint64_t value) override {
    // Registers are written as 32 bits, so the upper half of value is dropped: 0x100000005 writes
    // 5.
    CORVU_write_register(number, static_cast<std::uint32_t>(value));
  }

  void set_hardware_breakpoint(std::uint32_t address, std::uint32_t comparator) override {
    CORVU_SET_BREAKPOINT(address, comparator);
  }
  void remove_hardware_breakpoint(std::uint32_t comparator) override {
    // Not the plain CORVU_REMOVE_BREAKPOINT, which would also take away the watchpoint of the same
    // number.
    corvu_remove_hardware_breakpoint(comparator);
  }
  // The core watches one word: the end of the range is not used.
  void set_watchpoint(std::uint32_t start, std::uint32_t /*end*/, std::uint32_t access_kind,
                      std::uint32_t comparator) override {
    // The routine takes the access kind before the comparator, the reverse of no other call here;
    // both are plain integers, so a swap would compile.
    CORVU_SET_WATCHPOINT(start, access_kind, comparator);
  }
  bool remove_watchpoint(std::uint32_t comparator) override { return corvu_remove_watchpoint(comparator); }

  // The reads accept unaligned addresses. A failed one still returns a value, so the caller has to
  // look at memory_error_flag.
  std::uint32_t read_data_long(std::uint32_t address) override { return CORVU_read_data_long(address); }
  std::uint16_t read_data_word(std::uint32_t address) override { return CORVU_read_data_word(address); }
  std::uint8_t read_data_byte(std::uint32_t address) override { return CORVU_read_data_byte(address); }
  std::uint64_t read_data_doublelong(std::uint32_t address) override {
    return CORVU_read_data_doublelong(address);
  }
  void write_data_long(std::uint32_t address, std::uint32_t value) override {
    // The write may still be in the queue on return, and an unaligned one is dropped when the
    // words it merges into could not be read.
    CORVU_WRITE_DATA_LONG_QUEUED(address, value);
  }
  void write_data_word(std::uint32_t address, std::uint16_t value) override {
    CORVU_write_data_word(address, value);
  }
  void write_data_byte(std::uint32_t address, std::uint8_t value) override {
    CORVU_write_data_byte(address, value);
  }
  void write_data_doublelong(std::uint32_t address, std::uint64_t value) override {
    CORVU_write_data_doublelong(address, value);
  }
  // Returns nothing; the word read is left in dap_read_value.
  void read_prog_word(std::uint32_t address) override { CORVU_READ_PROG_WORD(address); }
  void write_prog_word(std::uint32_t address, std::uint16_t value) override {
    // Program memory is written through the same path as data memory.
    CORVU_WRITE_PROG_WORD(address, value);
  }
  std::uint32_t read_prog_long(std::uint32_t address) override { return CORVU_READ_PROG_LONG(address); }
  void put_data_byte_block(std::uint32_t address, std::uint32_t count, const std::uint8_t* bytes) override {
    CORVU_put_data_byte_block(address, count, bytes);
  }
  bool get_data_block(std::uint32_t address, std::uint32_t count, std::uint32_t access_kind,
                      std::uint8_t* bytes, std::uint8_t* error_flags) override {
    // The routine ignores the access kind and accepts a null error_flags, but returns false for a
    // null buffer or a count of 0.
    return CORVU_get_data_block(address, count, access_kind, bytes, error_flags);
  }
};

}  // namespace

CoreFamily& vector_core_family() {
  // Created on the first call and kept until the program ends, so callers hold a reference and
  // never own it.
  static VectorCoreFamily family;
  return family;
}

}  // namespace kv::arm
