// The back end against the emulated target through the product's own road:
// probe byte protocol → USB probe I/O → stand-in libusb → emulated USB probe
// → ARM shift engine → SW-DP or JTAG chain → MEM-AP → sparse memory.
#include <gtest/gtest.h>

#include "full_stack_target.h"
#include "kv/arm/arm_core_model.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/jtag_chain.h"
#include "kv/arm/shift_queue.h"
#include "kv/probe/probe_protocol.h"
#include "kv/transport/constdat.h"

namespace {

constexpr std::uint32_t kRam = 0x20000000;
// The identification register expected from the MEM-AP at AP 0, whichever protocol carries the
// read.
constexpr std::uint32_t kMemApIdr = 0x24770011;

class EndToEndTest : public ::testing::Test {
 protected:
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed open
  // therefore does not end the test, and the reference is still valid, since open() builds the
  // probe before its first failure return.
  kvemu::arm::EmulatedTarget& open_probe(std::uint8_t protocol,
                                         kvemu::arm::EmulatedTargetConfig config = {}) {
    kv::testing::FullStackConfig full;
    full.protocol = protocol;
    full.target = std::move(config);
    EXPECT_TRUE(stack.open(std::move(full)));
    return stack.target();
  }

  kv::testing::FullStackTarget stack;
};

// Shared by the SWD and JTAG tests, so both protocols have to give the same results. It expects
// debug power to be up already.
void check_identification_and_words(kvemu::arm::EmulatedTarget& target) {
  EXPECT_EQ(kv::arm::read_dp_register(kv::arm::kDpIdcode), target.debug_port().config().idcode);
  EXPECT_EQ(kv::arm::read_ap_register(0, kv::arm::kApIdr), kMemApIdr);

  target.memory().set_word(kRam + 0x10, 0x0BADC0DE);
  EXPECT_EQ(kv::arm::mem_ap_read_word(kRam + 0x10), 0x0BADC0DEu);
  for (std::uint32_t k = 0; k < 64; ++k) kv::arm::mem_ap_write_word(kRam + 0x100 + 4 * k, 0x01010101u * k);
  EXPECT_GT(kv::arm::queue_count(), 0);  // the writes wait in the queue
  // A read needs its answer at once, so it drives the queued writes out ahead of it. Only after
  // that can the loop below look for them in the target's memory. The last word, k = 63, holds
  // 0x3F3F3F3F.
  EXPECT_EQ(kv::arm::mem_ap_read_word(kRam + 0x100 + 4 * 63), 0x01010101u * 63);
  for (std::uint32_t k = 0; k < 64; ++k)
    EXPECT_EQ(target.memory().word(kRam + 0x100 + 4 * k), 0x01010101u * k);
  EXPECT_FALSE(kv::arm::memory_error_flag());
  EXPECT_TRUE(kv::probe::hs_error_good());
  EXPECT_TRUE(target.engine().errors().empty());
}

TEST_F(EndToEndTest, SwdReadsIdentificationAndMemApWords) {
  kvemu::arm::EmulatedTarget& target = open_probe(kv::arm::kDapProtocolSwd);
  ASSERT_TRUE(kv::arm::request_debug_power_up());
  EXPECT_EQ(kv::arm::read_dap_idcode(), target.debug_port().config().idcode);
  check_identification_and_words(target);
  // The connect made while opening has to last for the whole test; a silent reconnect would raise
  // the count.
  EXPECT_EQ(target.engine().swd_connects(), 1u);
}

TEST_F(EndToEndTest, JtagThroughAThreeTapDaisyChainFromTheSettings) {
  kvemu::arm::EmulatedTargetConfig config;
  // One TAP with a 5-bit instruction register sits towards TDO and one with 4 bits towards TDI.
  // The settings below describe the first: 5 bits and one TAP ahead of the target's own.
  config.taps_towards_tdo = {5};
  config.taps_towards_tdi = {4};
  kvemu::arm::EmulatedTarget& target = open_probe(kv::arm::kDapProtocolJtag, config);
  stack.host().set_setting("STARTUP", "user_specified_daisy_chain", "1");
  stack.host().set_setting("STARTUP", "jtag_numbits_pre_ir", "5");
  stack.host().set_setting("STARTUP", "jtag_tap_num", "1");
  // The settings were changed after the probe was opened, so they are loaded here, before the
  // first access that depends on the chain.
  kv::transport::load_daisy_chain_settings();
  ASSERT_TRUE(kv::arm::is_jtag_daisy_chain());
  ASSERT_TRUE(kv::arm::request_debug_power_up());
  // 5 + 4 + 4 bits, the middle 4 being the target's own TAP.
  EXPECT_EQ(kv::arm::jtag_ir_length(), 13u);
  EXPECT_EQ(kv::arm::jtag_chain_length(), 3u);
  check_identification_and_words(target);
  // Every IR scan left the other TAPs in BYPASS.
  for (const auto& tap : target.other_taps()) EXPECT_EQ(tap->instruction(), (1u << tap->ir_length()) - 1);
}

TEST_F(EndToEndTest, TheEntryAfterAFullQueueIsRefusedAndStopsTheProbe) {
  open_probe(kv::arm::kDapProtocolSwd);
  ASSERT_TRUE(kv::arm::request_debug_power_up());
  // Empties the queue first, so that the 80000 writes below fill it exactly and the one after them
  // is the first to be refused.
  kv::arm::flush_queue(kv::arm::kDecodeAll);
  for (std::int32_t i = 0; i < 80000; ++i) kv::arm::write_dp_register(kv::arm::kDpSelect, 0);
  EXPECT_TRUE(kv::probe::hs_error_good());
  kv::arm::write_dp_register(kv::arm::kDpSelect, 0);
  EXPECT_EQ(stack.output_lines_with("Queue has been exceeded"), 1);
  EXPECT_FALSE(kv::probe::hs_error_good());
  const std::size_t requests = stack.request_count();
  kv::arm::flush_queue(kv::arm::kDecodeAll);
  // With the probe error standing, even an explicit flush sends nothing, so the number of requests
  // stays the same.
  EXPECT_EQ(stack.request_count(), requests);
}

}  // namespace
