// Hand-built location expressions against the emulated Cortex-M4 halted at
// the firmware's BKPT inside kvfw_breakpoint, called from main: registers
// and stack through the debug library's whole stack, the CFA from the
// firmware's own ".debug_frame", and a deref in a fault hole that fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "emulated_m4_firmware.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/current_core.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/dwarf_location.h"
#include "kv/elf/elf_module.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"

namespace kv::elf {
namespace {

using kvemu::cortex_m::CortexMCore;
using Bytes = std::vector<std::uint8_t>;

// Start of 256 bytes of RAM addresses that the emulated core refuses to read.
constexpr std::uint32_t kFaultHole = 0x20008000;

class HaltedFirmware : public ::testing::Test {
 protected:
  // Brings the target to a known halt: build the core with its hole, connect the debug stack, load
  // the debug information, then let the firmware run into its breakpoint. The tests compare
  // against the registers and stack of that moment.
  void SetUp() override {
    kvemu::cortex_m::CoreConfig core_config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    // Has to be in the configuration before the core is built from it. Both ends belong to the
    // hole.
    core_config.fault_holes.push_back({kFaultHole, kFaultHole + 0xFF});
    core_ = std::make_shared<CortexMCore>(core_config);
    // A failed ASSERT inside the helper returns from the helper alone. This wrapper makes it end
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(testing::open_halted_firmware(stack_, core_, core_config));
    kv::arm::arm_device_settings().soft_reset = kv::arm::soft_reset_aircr;

    dbinfo::set_load_file_name(KVFW_M4_ELF);
    open_elf_file();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0);
    read_elf_debug_information();
    ASSERT_EQ(dbinfo::get_load_error_code(), 0);
    // The file can be closed at this point because the tests work from what the read has stored.
    close_elf_file();
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);

    kv::arm::arm_resume();
    for (int access = 0; access < 5; ++access) kv::arm::arm_read_data_long(KVFW_M4_COUNTER);
    // Writing the flag while the core runs sends the firmware to its BKPT.
    kv::arm::arm_write_data_long(KVFW_M4_BREAK_FLAG, 1);
    bool halted = false;
    // The wait is bounded, so firmware that does not reach the breakpoint fails the test instead
    // of hanging it.
    for (int wait = 0; wait < 20 && !halted; ++wait) halted = kv::arm::arm_wait_for_freeze();
    ASSERT_TRUE(halted);
    // A halt anywhere else would make the leaf-function assumptions about the stack wrong.
    ASSERT_EQ(core_->core_register(15), KVFW_M4_BREAKPOINT);
  }

  // Reads straight from the emulated core, not through the debug library, so the expected values
  // do not depend on the path under test.
  std::uint32_t peek_word(std::uint32_t address) const {
    std::uint8_t b[4] = {};
    EXPECT_TRUE(core_->peek(address, b));
    // The top byte is widened first, since shifting an int into its sign bit is best avoided.
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }
  std::uint32_t reg(unsigned n) const { return core_->core_register(n); }

  kv::testing::FullStackTarget stack_;
  std::shared_ptr<CortexMCore> core_;
};

// Builds addr, the four address bytes least significant first, then deref. For 0x20008010 that is
// 03 10 80 00 20 06.
Bytes deref_of(std::uint32_t address) {
  Bytes bytes = {0x03};
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  bytes.push_back(0x06);
  return bytes;
}

// Uses 4-byte addresses and pushes no initial value. A frame base of 0 stands for none.
ExpressionResult run(const Bytes& bytes, std::uint32_t frame_base = 0) {
  return evaluate_dwarf_expression(bytes, 4, frame_base, false, 0);
}

TEST_F(HaltedFirmware, ExpressionsReadTheHaltedCoresRegistersAndStack) {
  const std::uint32_t sp = reg(13);
  // kvfw_breakpoint is a leaf: its CFA is the stack pointer, below which main
  // pushed {r3, lr} on entry.
  const std::uint32_t cfa = sp;
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t value;
    std::uint32_t frame_base = 0;
  };
  // A register operation ends the expression with the register's value: in "reg0" the lit1 and
  // plus behind it have no effect. A breg pushes register plus offset and goes on. Register 31 is
  // read as the stack pointer, and its operand 0x7c is -4.
  const std::vector<Case> cases = {
      {"reg0", {0x50, 0x31, 0x22}, reg(0)},
      {"reg14", {0x5e}, reg(14)},
      {"regx 13", {0x90, 13}, sp},
      {"breg13 4 deref: main's saved lr", {0x7d, 4, 0x06}, peek_word(sp + 4)},
      {"breg13 0 deref_size 2", {0x7d, 0, 0x94, 2}, peek_word(sp) & 0xFFFF},
      {"bregx 31: the stack pointer", {0x92, 31, 0x7c}, sp - 4},
      {"breg1 plus breg2", {0x71, 0, 0x72, 0, 0x22}, reg(1) + reg(2)},
      {"breg0 minus breg1, shifted", {0x70, 0, 0x71, 0, 0x1c, 0x31, 0x24}, (reg(0) - reg(1)) << 1},
      {"call_frame_cfa", {0x9c}, cfa},
      {"fbreg 4 against the CFA, deref", {0x91, 4, 0x06}, peek_word(cfa + 4), cfa},
      {"addr deref: the counter", deref_of(KVFW_M4_COUNTER), peek_word(KVFW_M4_COUNTER)},
  };
  for (const Case& c : cases) {
    const ExpressionResult r = run(c.bytes, c.frame_base);
    EXPECT_TRUE(r.ok()) << c.name << ": " << describe_expression_failure(r.failure);
    EXPECT_EQ(r.value, c.value) << c.name;
  }
  // The direct call must agree with the value the call_frame_cfa expression gave.
  EXPECT_EQ(get_frame_cfa(reg(15)), cfa);
}

TEST_F(HaltedFirmware, ADerefInAFaultHoleFails) {
  EXPECT_EQ(run(deref_of(kFaultHole + 0x10)).failure, ExpressionFailure::unreadable_memory);
  // const4u of 0x20008010 and a one-byte deref_size, so the narrower read is seen to fail as well.
  const Bytes byte_in_hole = {0x0c, 0x10, 0x80, 0x00, 0x20, 0x94, 1};
  EXPECT_EQ(run(byte_in_hole).failure, ExpressionFailure::unreadable_memory);
  // The four bytes end at 0x20007FFF, directly below the hole, so the failures above come from the
  // hole and not from the region.
  EXPECT_TRUE(run(deref_of(kFaultHole - 4)).ok()) << "the word before the hole reads";
}

TEST_F(HaltedFirmware, APcOutsideEveryFdeHasNoCfa) {
  // The expression carries no PC, so the CFA lookup takes it from the halted core. Moving the
  // core's PC is enough to leave it without a frame description.
  kv::arm::arm_write_core_register(15, 0x10000000);
  EXPECT_EQ(run({0x9c}).failure, ExpressionFailure::no_frame_address) << "a PC outside every FDE";
}

}  // namespace
}  // namespace kv::elf
