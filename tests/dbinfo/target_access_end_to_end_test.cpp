// The evaluators' target access against the emulated Cortex-M4 through the
// whole stack (the debug library as its assembly puts it together, USB probe,
// SWD), with the test firmware halted at its BKPT in the loop, right after
// it stored kvfw_float_result: registers by DWARF number as the core holds
// them, memory through the default seam, and a fault hole that reads 256.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/dap_access.h"
#include "kv/dbinfo/debug_target_access.h"
#include "kv/dbinfo/per_core.h"
#include "kvemu/cortex_m/cortex_m_core.h"
#include "kvfw/firmware.h"

namespace kv::dbinfo {
namespace {

using kvemu::cortex_m::CortexMCore;

// Both bounds belong to the hole, which makes it 256 bytes long; the memory test reads one byte
// beyond either end.
constexpr std::uint32_t kFaultHoleFirst = 0x20008000;
constexpr std::uint32_t kFaultHoleLast = 0x200080FF;
// The emulated core's own index for the status register, which the debug side reads as number 128.
constexpr unsigned kXpsr = 16;
// The core's index of S0. It equals the debug side's number for S0, and the singles follow one by
// one up to 95.
constexpr unsigned kFirstSingle = 64;

// A file that cannot be opened gives an empty vector, which SetUp turns into a failure.
std::vector<std::uint8_t> firmware_image() {
  std::ifstream file(KVFW_M4_BIN, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Brings up the complete stack for each test and leaves the core halted at a known instruction, so
// that registers and memory hold still while they are compared. Expected values come straight from
// core_, past the probe and the library under test.
class TargetAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    kvemu::cortex_m::CoreConfig core_config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    // The hole has to be in the configuration before the core is built from it.
    core_config.fault_holes.push_back({kFaultHoleFirst, kFaultHoleLast});
    core_ = std::make_shared<CortexMCore>(core_config);
    kv::testing::FullStackConfig config;
    // One core serves as both bus and device, and the fixture keeps a share of it to look inside
    // later.
    config.target.bus = core_;
    config.target.device = core_;
    config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    ASSERT_TRUE(stack_.open(std::move(config)));
    kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
    device.hard_reset = kv::arm::hard_reset_low_during_debug_entry;
    device.low_power_support = kv::arm::kvlp_unsupported;
    device.soft_reset = kv::arm::soft_reset_aircr;
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;

    // Debug power comes first, then the debug module, and only then the image at address 0 and the
    // halt.
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    image_ = firmware_image();
    ASSERT_FALSE(image_.empty());
    kv::arm::arm_put_data_byte_block(0, static_cast<std::uint32_t>(image_.size()), image_.data());
    ASSERT_TRUE(kv::arm::force_background_mode());
    // An ASSERT inside the helper leaves only the helper; this wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(run_to_the_breakpoint());
    set_debug_file_format(debug_file_format::ELFDWARF);
  }

  // Lets the loop run a while, then raises the flag that makes it call kvfw_breakpoint.
  void run_to_the_breakpoint() {
    kv::arm::arm_resume();
    for (int access = 0; access < 5; ++access) kv::arm::arm_read_data_long(KVFW_M4_COUNTER);
    kv::arm::arm_write_data_long(KVFW_M4_BREAK_FLAG, 1);
    bool halted = false;
    // Waits up to 20 times and stops at the first halt, so a core that never halts fails the test
    // without hanging it.
    for (int wait = 0; wait < 20 && !halted; ++wait) halted = kv::arm::arm_wait_for_freeze();
    ASSERT_TRUE(halted);
    ASSERT_EQ(core_->core_register(15), KVFW_M4_BREAKPOINT) << "halted at the BKPT";
  }

  // Reads the core directly and puts the bytes together with the lowest first. The top byte is
  // widened before the shift, because 0x80 shifted by 24 does not fit a signed int.
  std::uint32_t peek_word(std::uint32_t address) const {
    std::uint8_t b[4] = {};
    EXPECT_TRUE(core_->peek(address, b));
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  kv::testing::FullStackTarget stack_;
  std::shared_ptr<CortexMCore> core_;
  std::vector<std::uint8_t> image_;
};

// Compares numbers 0 to 20, the aliases 31 and 128, and the floating-point banks with the core's
// own registers.
TEST_F(TargetAccess, RegistersReadAsTheCoreHoldsThem) {
  for (std::uint32_t n = 0; n <= 20; ++n)
    EXPECT_EQ(read_debug_register(n), core_->core_register(n)) << "R" << n;
  EXPECT_EQ(read_debug_register(31), core_->core_register(13)) << "the stack pointer";
  EXPECT_EQ(read_debug_stack_pointer(), core_->core_register(13));
  EXPECT_EQ(read_debug_register(128), core_->core_register(kXpsr)) << "the status register";
  EXPECT_EQ(read_debug_pc(), KVFW_M4_BREAKPOINT);

  for (std::uint32_t s = 0; s < 32; ++s) {
    EXPECT_EQ(read_debug_register(64 + s), core_->core_register(kFirstSingle + s)) << "S" << s;
  }
  for (std::uint32_t d = 0; d < 16; ++d) {
    // D n is made of two singles with the even one as the low half: D1 has S3 above S2. Reading a
    // D number as 32 bits gives that low half.
    const std::uint64_t expected = std::uint64_t{core_->core_register(kFirstSingle + 2 * d + 1)} << 32 |
                                   core_->core_register(kFirstSingle + 2 * d);
    EXPECT_EQ(read_debug_register64(256 + d), expected) << "D" << d;
    EXPECT_EQ(read_debug_register(256 + d), static_cast<std::uint32_t>(expected)) << "D" << d << ", low half";
  }
  // The 32 singles fill D0 to D15, so the upper sixteen numbers have no register behind them and
  // read as 0.
  for (std::uint32_t d = 16; d < 32; ++d) EXPECT_EQ(read_debug_register64(256 + d), 0u) << "D" << d;

  // kvfw_float_result = kvfw_scale((float)kvfw_counter): the result is still in S0.
  const std::uint32_t counter = peek_word(KVFW_M4_COUNTER);
  // With a counter of 0 the result would be 0.25 whatever the factor, so the loop must have run.
  ASSERT_GT(counter, 0u);
  const float result = static_cast<float>(counter) * 1.5f + 0.25f;
  // Compares bit patterns, not float values; a counter of 3 would give 4.75, which a float holds
  // exactly.
  EXPECT_EQ(read_debug_register(64), std::bit_cast<std::uint32_t>(result));
  EXPECT_EQ(read_debug_register(64), peek_word(KVFW_M4_FLOAT_RESULT));

  // S31 is number 95, so 96 is the first one past the singles.
  EXPECT_EQ(read_debug_register(96), 0u) << "no such register";
  EXPECT_EQ(read_debug_register(200), 0u);
  // The register numbers belong to the DWARF format; under this one even R0 and the status
  // register read as 0.
  set_debug_file_format(debug_file_format::IEEE695);
  for (std::uint32_t n : {0u, 13u, 64u, 128u, 256u}) EXPECT_EQ(read_debug_register(n), 0u) << n;
}

TEST_F(TargetAccess, MemoryReadsThroughTheBackEndAndAFaultHoleReads256) {
  // A step of 7 meets all four alignments: 0, 7, 14 and 21 leave 0, 3, 2 and 1 when divided by 4.
  for (std::uint32_t a = 0; a < image_.size(); a += 7) EXPECT_EQ(read_debug_byte(a), image_[a]) << a;
  EXPECT_EQ(read_debug_long(KVFW_M4_INITIALISED), 0x5EED1234u);
  // The long lies in memory as 34 12 ED 5E, so offset 2 gives 0x5EED and offset 1 gives 0xED12.
  EXPECT_EQ(read_debug_word(KVFW_M4_INITIALISED + 2), 0x5EEDu);
  EXPECT_EQ(read_debug_word(KVFW_M4_INITIALISED + 1), 0xED12u) << "unaligned";
  EXPECT_EQ(read_debug_long(KVFW_M4_COUNTER), peek_word(KVFW_M4_COUNTER));

  for (std::uint32_t a : {kFaultHoleFirst, kFaultHoleFirst + 0x10, kFaultHoleLast}) {
    // A byte read returns 256 for a failure, a value no byte can have. Words and longs have no
    // such spare value and return 0, so 0 alone does not tell a failed read from a stored zero.
    EXPECT_EQ(read_debug_byte(a), 256) << std::hex << a;
    EXPECT_EQ(read_debug_word(a & ~1u), 0u) << std::hex << a;
    // Masking aligns the address and keeps the access in the hole: 0x200080FF becomes 0x200080FC.
    EXPECT_EQ(read_debug_long(a & ~3u), 0u) << std::hex << a;
  }
  EXPECT_LT(read_debug_byte(kFaultHoleFirst - 1), 256) << "the byte before the hole reads";
  EXPECT_LT(read_debug_byte(kFaultHoleLast + 1), 256) << "the byte after the hole reads";
}

}  // namespace
}  // namespace kv::dbinfo
