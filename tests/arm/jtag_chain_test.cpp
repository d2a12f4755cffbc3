/*
 * Drives the JTAG chain code against an emulated target or a recording sink and checks the
 * measured chain lengths, the TDI bits of IR scans, the override hooks, raw hex shifts and idle
 * clocks. A packet sink has to be in scope before connect(), because the preset upload and the
 * reset both talk to the probe, and the reset is what measures the chain. Later IR scans depend on
 * that measurement. The shift queue, device settings and overrides are global, so tests flush what
 * connecting queued before they look at entries by index.
 */
#include "kv/arm/jtag_chain.h"
#include "arm_fixture.h"
#include "kv/arm/shift_queue.h"
#include "kv/transport/transport_hooks.h"

using namespace kv::arm;
using namespace kv::transport;

namespace kv::testing {
namespace {

using kvemu::arm::EmulatedTarget;
using kvemu::arm::EmulatedTargetConfig;

// TDI bits of the IR scan's shift entries (after the 4-clock walk into Shift-IR), first bit first.
std::vector<int> ir_bits_shifted(std::int32_t first, std::int32_t end) {
  std::vector<int> bits;
  // The entry at `first` is the walk and the one at end - 1 follows the data, so the data entries
  // run from first + 1 to end - 2.
  for (std::int32_t i = first + 1; i < end - 1; ++i) {
    const data_xchng_data_type& e = shift_queue_entry(i);
    // Bits leave from the low end: tdi_bits 0b1010 with bit_count 4 gives 0, 1, 0, 1.
    for (unsigned k = 0; k < e.bit_count; ++k) bits.push_back((e.tdi_bits >> k) & 1);
  }
  return bits;
}

class JtagChainTest : public ArmTest {
 protected:
  JtagChainTest() { use_jtag(); }
  // Presets first: the emulated probe knows none until they are uploaded.
  static void connect() {
    send_shift_pattern_table();
    RESET_JTAG_STATE_MACHINE_QUEUED();
  }
};

TEST_F(JtagChainTest, ResetMeasuresTheChainAndReadsTheIdcode) {
  struct Case {
    const char* what;
    std::vector<unsigned> towards_tdo, towards_tdi;
    std::uint32_t ir_length, chain_length;
  };
  // The expected IR length includes the DP's own 4 bits: 5 + 4 + 4 = 13 for three TAPs, 7 + 8 + 9
  // + 30 + 4 = 58 for five.
  const Case cases[] = {
      {"single JTAG-DP", {}, {}, 4, 1},
      {"three TAPs", {5}, {4}, 13, 3},
      {"long chain", {7, 8, 9}, {30}, 58, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    use_jtag();
    EmulatedTargetConfig config;
    config.taps_towards_tdo = c.towards_tdo;
    config.taps_towards_tdi = c.towards_tdi;
    EmulatedTarget target(config);
    EmulatorSink sink(target);
    ScopedShiftPacketSink use(sink);
    connect();
    EXPECT_EQ(jtag_ir_length(), c.ir_length);
    EXPECT_EQ(jtag_chain_length(), c.chain_length);
    EXPECT_TRUE(target.engine().errors().empty());
    // With TAPs between the DP and TDO their bits would come out ahead of the IDCODE, so it is
    // compared only where there are none.
    if (c.towards_tdo.empty()) {
      EXPECT_EQ(read_dap_idcode(), target.debug_port().config().idcode);
    }
  }
}

TEST_F(JtagChainTest, AChainThatNeverAnswersMeasuresZeroAndIrScansQueueNothing) {
  RecordingSink silent;
  ScopedShiftPacketSink use(silent);
  RESET_JTAG_STATE_MACHINE_QUEUED();
  EXPECT_EQ(jtag_ir_length(), 0u);
  EXPECT_EQ(jtag_chain_length(), 0u);
  // Empties the queue first, so that a count of 0 below shows that the IR scan itself added
  // nothing.
  flush_queue(kDecodeAll);
  queue_jtag_ir_shift(kJtagApacc);
  EXPECT_EQ(queue_count(), 0);
}

TEST_F(JtagChainTest, IrScansPutTheInstructionBehindThePreIrBits) {
  struct Case {
    const char* what;
    bool device_daisy;
    bool override_on;
    std::uint32_t device_pre_ir, override_pre_ir;
    std::uint8_t instruction;
    std::vector<int> bits;
  };
  // The 4-bit DP and a 5-bit TAP make nine bits, and those outside the instruction are ones
  // (BYPASS). APACC goes out as 1, 1, 0, 1: at positions 5 to 8 with five pre-IR bits, at 0 to 3
  // with none. The override's count is used when the override is on, else the device's if it
  // declares a daisy chain, else 0.
  const Case cases[] = {
      {"plain DPACC", false, false, 0, 0, kJtagDpacc, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
      {"device daisy APACC", true, false, 5, 0, kJtagApacc, {1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {"override wins", true, true, 2, 5, kJtagApacc, {1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {"override without device daisy", false, true, 0, 5, kJtagApacc, {1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {"device value ignored without daisy", false, false, 5, 0, kJtagApacc, {1, 1, 0, 1, 1, 1, 1, 1, 1}},
  };
  EmulatedTarget target({{}, {}, {5}, {}});
  EmulatorSink sink(target);
  ScopedShiftPacketSink use(sink);
  connect();
  ASSERT_EQ(jtag_ir_length(), 9u);
  flush_queue(kDecodeAll);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arm_device_settings().uses_daisy_chain = c.device_daisy;
    arm_device_settings().jtag_numbits_pre_ir = c.device_pre_ir;
    set_jtag_chain_override(c.override_on);
    set_jtag_numbits_pre_ir_override(c.override_pre_ir);
    const std::int32_t first = queue_count();
    queue_jtag_ir_shift(c.instruction);
    const std::int32_t end = queue_count();
    EXPECT_EQ(ir_bits_shifted(first, end), c.bits);
    // The exit to Exit1-IR falls on the very last bit.
    EXPECT_EQ(shift_queue_entry(end - 2).tms_bits, 1u << (shift_queue_entry(end - 2).bit_count - 1));
    flush_queue(kDecodeAll);
  }
  // The last case left both the device flag and the override off.
  EXPECT_FALSE(is_jtag_daisy_chain());
}

TEST_F(JtagChainTest, SingleDpIrScanShiftsExactlyFourBits) {
  EmulatedTarget target;
  EmulatorSink sink(target);
  ScopedShiftPacketSink use(sink);
  connect();
  flush_queue(kDecodeAll);
  const std::int32_t first = queue_count();
  queue_jtag_ir_shift(kJtagDpacc);
  EXPECT_EQ(ir_bits_shifted(first, queue_count()), (std::vector<int>{0, 1, 0, 1}));
  flush_queue(kDecodeAll);
  EXPECT_EQ(target.jtag_dp().instruction(), kvemu::arm::JtagDp::kDpacc);
}

TEST_F(JtagChainTest, TheChainSettingsHooksSetTheOverrides) {
  const JtagChainHooks& hooks = jtag_chain_hooks();
  hooks.set_user_daisy_chain(true);
  hooks.set_numbits_pre_ir(5);
  hooks.set_tap_num(1);
  EXPECT_TRUE(get_jtag_chain_override());
  EXPECT_EQ(get_jtag_numbits_pre_ir(), 5u);
  EXPECT_EQ(get_jtag_tap_num(), 1u);
  install_jtag_chain_hooks({});
}

TEST_F(JtagChainTest, RawDrShiftReturnsOneDigitPerFourBits) {
  // A lone TAP whose selected register is BYPASS: the text comes back one bit late.
  EmulatedTarget target;
  EmulatorSink sink(target);
  ScopedShiftPacketSink use(sink);
  connect();
  flush_queue(kDecodeAll);
  EXPECT_TRUE(arm_begin_raw_jtag_mode());
  jtag_shift_ir_hex(4, "F");
  EXPECT_EQ(target.jtag_dp().instruction(), 0xF);
  sink.exchanges.clear();
  // BYPASS is one flip-flop that captures 0, so the text comes back shifted up by one: 0x3FF in
  // ten bits gives 0x3FE, and 0xA5 in eight gives 0x4A.
  EXPECT_EQ(jtag_shift_dr_hex(10, "3FF"), "3FE");
  ASSERT_EQ(sink.exchanges.size(), 1u);
  // Digit entries of 4, 4 and 2 bits, the last leaving Shift-DR on its last clock.
  std::vector<std::pair<unsigned, unsigned>> digits;
  // The shift has already been flushed; a flush resets the count but leaves the entries readable
  // until new ones overwrite them.
  for (std::int32_t i = 1; i <= 3; ++i)
    digits.emplace_back(shift_queue_entry(i).bit_count, shift_queue_entry(i).tms_bits);
  EXPECT_EQ(digits, (std::vector<std::pair<unsigned, unsigned>>{{4, 0}, {4, 0}, {2, 0x2}}));
  EXPECT_EQ(jtag_shift_dr_hex(8, "A5"), "4A");

  // With IDCODE selected the first eight bits are its low byte.
  jtag_shift_ir_hex(4, "E");
  EXPECT_EQ(jtag_shift_dr_hex(8, "00"), "77");
  EXPECT_TRUE(arm_end_raw_jtag_mode());
  EXPECT_EQ(queue_count(), 1);
}

TEST_F(JtagChainTest, IdleClocksGoInSixteensAndZeroOnlyFlushes) {
  RecordingSink sink;
  ScopedShiftPacketSink use(sink);
  jtag_idle_clocks(0);
  EXPECT_TRUE(sink.exchanges.empty());
  jtag_idle_clocks(37);
  ASSERT_EQ(sink.exchanges.size(), 1u);
  // 37 clocks are 16 + 16 + 5, so the third entry holds 5.
  EXPECT_EQ(last_flush_count(), 3);
  EXPECT_EQ(shift_queue_entry(2).bit_count, 5);
}

}  // namespace
}  // namespace kv::testing
