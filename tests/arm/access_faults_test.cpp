// Target access when the target answers WAIT or the link goes away, through
// the whole stack (probe byte protocol, USB probe, stand-in libusb, emulated
// probe, DP, MEM-AP) against the emulated Cortex-M4, over SWD, over JTAG
// with the probe's block commands and over JTAG through the queue. Every
// access gives the right data or fails with its error flags; a byte whose
// flag is clear always holds what the target holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/transport/constdat.h"
#include "kvemu/arm/link_cut.h"
#include "kvemu/cortex_m/cortex_m_core.h"

namespace {

using kvemu::arm::LinkCut;
using kvemu::arm::WaitInjection;
using kvemu::cortex_m::CortexMCore;

constexpr std::uint32_t kRam = 0x20000000;
// The block spans 0x20001000 to 0x200013FF. The write tests use kRam + 0x10 and kRam + 0x2000,
// both outside it, so an earlier write case can't change the pattern that a later read case
// expects.
constexpr std::uint32_t kBlock = kRam + 0x1000;
constexpr std::uint32_t kBlockSize = 0x400;
constexpr std::uint8_t kDrw = 0x0C;
// DCRSR in the AP's bank 1 (BD1), where a register save writes the register numbers.
constexpr std::uint8_t kBankedDcrsr = 0x14;

struct Link {
  const char* name;
  std::uint8_t protocol;
  bool queue_blocks;  // JTAG: the daisy-chain setting keeps the probe's block commands off
};
void PrintTo(const Link& link, std::ostream* out) { *out << link.name; }

// i * 13 taken to a byte repeats after 256 bytes; the (i >> 7) term breaks that cycle, so data
// displaced by 256 bytes is noticed. With seed 0x31, byte 0 is 0x31, while byte 256 is 0x31 + 0 +
// 2 = 0x33.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 7));
  return bytes;
}

enum class Access { word_read, word_write, block_read, block_write, register_read };

// One row of the WAIT table: a trace label, the access to run and where WAIT strikes it. In
// `wait`, the second value is true in the read cases and false in the write cases, and the last is
// the number of WAITs, 3 in the three-WAIT case.
struct WaitCase {
  const char* what;
  Access access;
  WaitInjection wait;
};

class AccessFaultsTest : public ::testing::TestWithParam<Link> {
 protected:
  // Brings the target to a halted core with known memory and registers. A fatal assertion here
  // makes gtest skip the test body, so no test runs on a half-opened stack.
  void SetUp() override {
    kvemu::cortex_m::CoreConfig core_config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
    core_config.instructions_per_access = 0;
    // Read once, while the core is being configured, so a derived fixture has to set the member
    // before it calls this SetUp.
    core_config.register_transfer_delay = register_transfer_delay;
    core = std::make_shared<CortexMCore>(core_config);
    ASSERT_TRUE(core->load(kBlock, pattern(kBlockSize, 0x31)));
    kv::testing::FullStackConfig config;
    config.protocol = GetParam().protocol;
    config.target.bus = core;
    config.target.device = core;
    config.target.mem_ap = kvemu::cortex_m::mem_ap_config_for(core_config.type);
    ASSERT_TRUE(stack.open(std::move(config)));
    // The settings go through the stack's host, so this comes after open(). The assertion at the
    // end proves that the probe's block commands are off; without it the queue run could silently
    // repeat the JtagProbeBlocks run.
    if (GetParam().queue_blocks) {
      stack.host().set_setting("STARTUP", "user_specified_daisy_chain", "1");
      stack.host().set_setting("STARTUP", "jtag_numbits_pre_ir", "0");
      stack.host().set_setting("STARTUP", "jtag_tap_num", "0");
      kv::transport::load_daisy_chain_settings();
      ASSERT_FALSE(kv::arm::CM_use_probe_block_commands());
    }
    // Device and core settings are in place before the first debug request. Power-up, enabling the
    // debug module and halting follow in that order, because a Cortex-M transfers core registers
    // through DCRSR only while halted.
    kv::arm::armDeviceSettingsType& device = kv::arm::arm_device_settings();
    device.low_power_support = kv::arm::kvlp_unsupported;
    device.mdm_exists = false;
    kv::arm::current_core_settings().core_type = kv::arm::cortex_M4;
    ASSERT_TRUE(kv::arm::request_debug_power_up());
    ASSERT_TRUE(kv::arm::arm_enable_debug_module());
    ASSERT_TRUE(kv::arm::arm_halt());
    // Registers then go to and come from the core, not the saved copy.
    kv::arm::invalidate_saved_registers();
    // Each register gets its own number in the low bits, R5 for example 0x5EED0005, so a value
    // fetched from the wrong register can't pass. The check asks the core model directly, not the
    // debug path under test.
    for (unsigned r = 0; r <= 12; ++r) {
      kv::arm::arm_write_core_register(r, 0x5EED0000u + r);
      ASSERT_EQ(core->core_register(r), 0x5EED0000u + r) << r;
    }
    // Starting with a clear flag ties a later error to the fault the test injects, not to the
    // setup.
    ASSERT_FALSE(kv::arm::memory_error_flag());
  }

  kvemu::arm::DebugPort& port() { return stack.target().debug_port(); }

  // Peeks into the core without using the link, so the expected value stays right even while the
  // link is stalled or cut. Bytes are joined little-endian: 78 56 34 12 gives 0x12345678.
  std::uint32_t word_at(std::uint32_t address) const {
    std::vector<std::uint8_t> b(4);
    EXPECT_TRUE(core->peek(address, b));
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }

  // Reads the block; the bytes whose flags are clear must be the target's.
  // Returns the read's result.
  bool read_block_checked(std::vector<std::uint8_t>& flags) {
    std::vector<std::uint8_t> bytes(kBlockSize);
    // 0xEE is neither of the two permitted flag values, so a byte whose flag the read never wrote
    // fails the check below.
    flags.assign(kBlockSize, 0xEE);
    const bool read = kv::arm::arm_get_data_block(kBlock, kBlockSize, 4, bytes.data(), flags.data());
    std::vector<std::uint8_t> held(kBlockSize);
    EXPECT_TRUE(core->peek(kBlock, held));
    // Runs whatever the read returned: a failed read may leave bytes unread, but it may not pass a
    // wrong byte as good.
    for (std::uint32_t i = 0; i < kBlockSize; ++i) {
      EXPECT_TRUE(flags[i] == 0 || flags[i] == 1) << i;
      if (flags[i] == 0) {
        EXPECT_EQ(bytes[i], held[i]) << "byte " << i << " passed as good";
      }
    }
    return read;
  }

  // Runs `access`; FALSE when it reported a failure.
  bool run_access(Access access) {
    switch (access) {
      case Access::word_read: {
        const std::uint32_t value = kv::arm::arm_read_data_long(kBlock + 0x40);
        EXPECT_EQ(value, word_at(kBlock + 0x40));
        break;
      }
      case Access::word_write:
        kv::arm::arm_write_data_long(kRam + 0x10, 0xDEADBEEF);
        EXPECT_EQ(word_at(kRam + 0x10), 0xDEADBEEFu);
        // With the address register stepping on by itself, a write sent again after WAIT could
        // land one word further on, at kRam + 0x14. That word has to stay zero.
        EXPECT_EQ(word_at(kRam + 0x14), 0u) << "the write landed beside its address";
        break;
      case Access::block_read: {
        std::vector<std::uint8_t> flags;
        // A refused read leaves here, since its flags may rightly be set. A read that reports
        // success must have cleared the flag of every one of the 0x400 bytes.
        if (!read_block_checked(flags)) return false;
        EXPECT_EQ(flags, std::vector<std::uint8_t>(kBlockSize, 0));
        break;
      }
      case Access::block_write: {
        const std::vector<std::uint8_t> written = pattern(kBlockSize, 0x77);
        // The call's own outcome isn't looked at here; a failure shows in the peeked memory or in
        // the error flag.
        kv::arm::arm_put_data_byte_block(kRam + 0x2000, kBlockSize, written.data());
        std::vector<std::uint8_t> held(kBlockSize);
        EXPECT_TRUE(core->peek(kRam + 0x2000, held));
        EXPECT_EQ(held, written);
        break;
      }
      case Access::register_read:
        EXPECT_EQ(kv::arm::arm_read_core_register(5), core->core_register(5));
        break;
    }
    return !kv::arm::memory_error_flag();
  }

  // The link goes away a hundred transfers into a block read.
  void cut_during_block_read(LinkCut::How how) {
    // The block is 0x400 / 4 = 256 words, more than the 100 transfers allowed, so the cut falls
    // before its end.
    stack.target().link().after(100, how);
    std::vector<std::uint8_t> flags;
    EXPECT_FALSE(read_block_checked(flags));
    // Shows that the cut really happened; otherwise a read failing for another reason would
    // satisfy the test.
    EXPECT_TRUE(stack.target().link().cut());
    EXPECT_TRUE(kv::arm::memory_error_flag());
    // The last byte lies beyond the cut and can't have arrived, so its flag must be set.
    EXPECT_EQ(flags.back(), 1);
  }

  unsigned register_transfer_delay = 0;
  kv::testing::FullStackTarget stack;
  std::shared_ptr<CortexMCore> core;
};

TEST_P(AccessFaultsTest, OneWaitGivesTheRightData) {
  const WaitCase cases[] = {
      {"word read", Access::word_read, {true, true, kDrw, 0, 1}},
      {"word write", Access::word_write, {true, false, kDrw, 0, 1}},
      {"block read, WAIT in the stream", Access::block_read, {true, true, kDrw, 40, 1}},
      {"block write, WAIT in the stream", Access::block_write, {true, false, kDrw, 40, 1}},
      {"register read, WAIT on the DCRSR write", Access::register_read, {true, false, kDrw, 0, 1}},
      {"register read, WAIT on the DCRDR read", Access::register_read, {true, true, kDrw, 1, 1}},
      {"word read, WAIT on the TAR write", Access::word_read, {true, false, 0x04, 0, 1}},
      {"word read, three WAITs", Access::word_read, {true, true, kDrw, 0, 3}},
  };
  // The cases share one open stack. The error flag is therefore cleared for each, and the WAIT
  // counter is compared with its value before the case instead of with zero.
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    kv::arm::set_memory_error_flag(false);
    const int waits_before = port().waits_answered();
    port().inject_wait(c.wait);
    EXPECT_TRUE(run_access(c.access));
    // Without this check, a case whose injection matched no transfer would pass as an ordinary
    // access.
    EXPECT_GT(port().waits_answered(), waits_before) << "the target never answered WAIT";
    EXPECT_FALSE(kv::arm::last_flush_failed());
  }
}

TEST_P(AccessFaultsTest, WaitBeyondTheBoundIsAbortedAndReported) {
  // 1000 WAITs go far past the 8 after which the access is given up. Had the abort not ended the
  // stall, hundreds would remain and the second read below would fail too.
  port().inject_wait({true, true, kDrw, 0, 1000});
  // The returned value is dropped, since a failed read promises nothing about it; the flags, the
  // abort and the message are what count.
  kv::arm::arm_read_data_long(kBlock);
  EXPECT_TRUE(kv::arm::memory_error_flag());
  EXPECT_TRUE(kv::arm::last_flush_failed());
  EXPECT_EQ(port().last_abort() & 1u, 1u) << "no DAPABORT";
  EXPECT_EQ(stack.output_lines_with("the target answered WAIT 8 times"), 1);
  // DAPABORT ended the stall: the next access goes through.
  EXPECT_EQ(kv::arm::arm_read_data_long(kBlock), word_at(kBlock));
  EXPECT_FALSE(kv::arm::memory_error_flag());

  // A block is read again access by access after its failed stream: the
  // bytes read then count, and the block still reports the failure.
  port().inject_wait({true, true, kDrw, 40, 1000});
  std::vector<std::uint8_t> flags;
  EXPECT_FALSE(read_block_checked(flags));
}

TEST_P(AccessFaultsTest, ALinkCutInTheMiddleOfABlockReadFailsTheRead) {
  cut_during_block_read(LinkCut::How::short_reply);
}

TEST_P(AccessFaultsTest, AProbeThatStopsAnsweringInABlockReadFailsTheRead) {
  cut_during_block_read(LinkCut::How::no_reply);
}

TEST_P(AccessFaultsTest, ALinkCutInTheMiddleOfARegisterSaveKeepsNothing) {
  stack.target().link().after(20, LinkCut::How::no_reply);
  kv::arm::CM_SAVE_ALL_CORE_REGISTERS();
  EXPECT_TRUE(stack.target().link().cut());
  EXPECT_TRUE(kv::arm::memory_error_flag());
  // Registers fetched before the cut must not stay valid either, or a later read could mix saved
  // values from a broken save with fresh ones.
  for (std::uint32_t n = 0; n <= 20; ++n) EXPECT_FALSE(kv::arm::core_registers(1).core[n].valid) << n;
}

TEST_P(AccessFaultsTest, AWaitInARegisterSaveIsSentAgain) {
  port().inject_wait({true, false, kBankedDcrsr, 5, 2});
  kv::arm::CM_SAVE_ALL_CORE_REGISTERS();
  EXPECT_FALSE(kv::arm::memory_error_flag());
  EXPECT_GT(port().waits_answered(), 0);
  // Stops at R12 because SetUp gave known values to R0 to R12; the other saved registers have no
  // expected value here.
  for (std::uint32_t n = 0; n <= 12; ++n) {
    const kv::arm::cached_register& r = kv::arm::core_registers(1).core[n];
    EXPECT_TRUE(r.valid) << n;
    EXPECT_EQ(r.value, 0x5EED0000u + n) << n;
  }
}

// The same fixture with a core that needs time for each register transfer. The base class's tests
// aren't inherited; this suite runs just its own.
class SlowRegisterTransfersTest : public AccessFaultsTest {
 protected:
  void SetUp() override {
    // Must precede the base SetUp, which builds the core from this value.
    register_transfer_delay = 3;
    AccessFaultsTest::SetUp();
  }
};

// A read that fetched the data register before the transfer ended would return what an earlier
// transfer left there, not for example 0x5EED0007 for R7.
TEST_P(SlowRegisterTransfersTest, RegisterReadWaitsForTheTransfer) {
  for (unsigned r : {0u, 7u, 12u}) {
    SCOPED_TRACE(r);
    kv::arm::set_memory_error_flag(false);
    EXPECT_EQ(kv::arm::arm_read_core_register(r), 0x5EED0000u + r);
    EXPECT_FALSE(kv::arm::memory_error_flag());
  }
}

// The names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
const Link kLinks[] = {
    {"Swd", kv::arm::kDapProtocolSwd, false},
    {"JtagProbeBlocks", kv::arm::kDapProtocolJtag, false},
    {"JtagQueue", kv::arm::kDapProtocolJtag, true},
};

std::string link_name(const ::testing::TestParamInfo<Link>& info) { return info.param.name; }

// Runs each AccessFaultsTest once per link, with names such as
// Links/AccessFaultsTest.OneWaitGivesTheRightData/Swd.
INSTANTIATE_TEST_SUITE_P(Links, AccessFaultsTest, ::testing::ValuesIn(kLinks), link_name);
// The derived suite needs its own instantiation; the one above doesn't cover it.
INSTANTIATE_TEST_SUITE_P(Links, SlowRegisterTransfersTest, ::testing::ValuesIn(kLinks), link_name);

}  // namespace
