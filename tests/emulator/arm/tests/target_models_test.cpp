/*
 * Exercises the debug-access models one register transfer at a time, beneath the level of probe
 * commands. The MEM-AP tests drive an AP directly over a sparse memory, while the SW-DP and
 * JTAG-DP tests go through an EmulatedTarget, whose debug port, MEM-AP and memory they use to
 * inject waits and faults and to see the effects. State carries over between steps, so CSW and TAR
 * must be set before DRW is used, and a read result often arrives with a later transfer. The last
 * test checks an oscillator model that sits in front of another bus.
 */
#include <gtest/gtest.h>

#include "kvemu/arm/emulated_target.h"
#include "kvemu/arm/trimmed_oscillator.h"

namespace kvemu::arm {
namespace {

// Byte offsets within the AP. The request and scan helpers below take address bits 3:2 instead, so
// DRW, 0x0C, is passed to them as 3.
constexpr std::uint8_t kCsw = 0x00, kTar = 0x04, kDrw = 0x0C;

TEST(MemApModel, AutoIncrementWrapsInsideOneKibibyteAndNarrowAccessesUseTheirLanes) {
  auto memory = std::make_shared<SparseMemory>();
  MemAp ap(memory);
  std::uint32_t v = 0;
  ap.write(kCsw, 0x23000012);  // word, single increment
  // The last word of a 1 KiB block. The increment changes just the low ten address bits, so the
  // second write goes to 0x20000000, not 0x20000400, and leaves TAR at 0x20000004.
  ap.write(kTar, 0x200003FC);
  ap.write(kDrw, 0x11111111);
  ap.write(kDrw, 0x22222222);
  EXPECT_EQ(ap.tar(), 0x20000004u);
  EXPECT_EQ(memory->word(0x200003FC), 0x11111111u);
  EXPECT_EQ(memory->word(0x20000000), 0x22222222u);

  ap.write(kCsw, 0x23000011);  // halfword, increment
  ap.write(kTar, 0x20000102);
  // Address 0x20000102 has bit 1 set, so the halfword travels in bits 16 to 31 of DRW; the lower
  // half is not stored.
  ap.write(kDrw, 0xBEEF0000);  // lane of address bit 1
  EXPECT_EQ(memory->word(0x20000100), 0xBEEF0000u);
  // The write moved TAR on by two, so it is set again to read the same halfword back.
  ap.write(kTar, 0x20000102);
  ap.read(kDrw, v);
  EXPECT_EQ(v, 0xBEEF0000u);
  ap.write(kCsw, 0x23000000);  // byte, no increment
  ap.write(kTar, 0x20000103);
  ap.read(kDrw, v);
  // Byte 3 of the word is 0xBE and stays in its own lane, bits 24 to 31, with the other lanes
  // zero.
  EXPECT_EQ(v, 0xBE000000u);
  EXPECT_EQ(ap.tar(), 0x20000103u);
  ap.read(kCsw, v);
  EXPECT_EQ(v & 0xC0u, 0x40u);  // device enable stays the AP's own

  memory->add_fault_range(0x30000000, 0x3000000F);
  ap.write(kTar, 0x3000000C);
  EXPECT_EQ(ap.read(kDrw, v), ApResult::bus_fault);
  EXPECT_EQ(ap.tar(), 0x3000000Cu);
}

// Builds the request byte: bit 7 set, even parity of the header in bit 5, address bits 3:2 in bits
// 4 and 3, read in bit 2, AP in bit 1. Bit 0 carries the data parity of a write and is 0 for a
// read. A DPIDR read has header 2 and parity 1, giving 0xA4. a32 must stay within 0 to 3 or it
// would run into the parity bit.
std::uint8_t request(bool ap, bool read, std::uint8_t a32, std::uint32_t data) {
  const unsigned header = (ap ? 1u : 0u) | (read ? 2u : 0u) | (a32 << 2);
  const unsigned parity = __builtin_popcount(header) & 1u;
  return static_cast<std::uint8_t>(0x80u | (parity << 5) | (header << 1) |
                                   (read ? 0u : __builtin_popcount(data) & 1u));
}

TEST(SwDpModel, AnswersOnlyDpidrAfterLineResetAndFaultsApAccessWhileSticky) {
  EmulatedTarget target;
  SwDp& dp = target.sw_dp();
  EXPECT_EQ(dp.transfer(request(false, true, 0, 0), 0).ack, SwdAck::none);  // no line reset yet
  dp.line_reset();
  // A line reset alone is not enough: CTRL/STAT stays unanswered until DPIDR has been read.
  EXPECT_EQ(dp.transfer(request(false, true, 1, 0), 0).ack, SwdAck::none);
  const SwdReply id = dp.transfer(request(false, true, 0, 0), 0);
  EXPECT_EQ(id.ack, SwdAck::ok);
  EXPECT_EQ(id.data, target.debug_port().config().idcode);
  // A DPIDR read without its parity bit, 0x84 instead of 0xA4, gets no acknowledge, as if nothing
  // had been sent.
  EXPECT_EQ(dp.transfer(0x80 | 0x04, 0).ack, SwdAck::none);  // header parity wrong

  // Posted AP reads: the value comes with the next AP read or RDBUFF.
  target.memory().set_word(0x100, 0xAABBCCDD);
  dp.transfer(request(true, false, 0, 0x23000002), 0x23000002);
  dp.transfer(request(true, false, 1, 0x100), 0x100);
  // This read starts the bus access but returns the previous result, still 0. RDBUFF then delivers
  // the word without starting another access.
  EXPECT_EQ(dp.transfer(request(true, true, 3, 0), 0).data, 0u);
  EXPECT_EQ(dp.transfer(request(false, true, 3, 0), 0).data, 0xAABBCCDDu);

  target.memory().add_fault_range(0x200, 0x203);
  dp.transfer(request(true, false, 1, 0x200), 0x200);
  dp.transfer(request(true, true, 3, 0), 0);
  EXPECT_TRUE(target.debug_port().sticky_error());
  // The fault of the posted read shows on the next AP access. ABORT is a DP write and is still
  // accepted; 0x1E sets its four sticky-clear bits.
  EXPECT_EQ(dp.transfer(request(true, true, 3, 0), 0).ack, SwdAck::fault);
  dp.transfer(request(false, false, 0, 0x1E), 0x1E);  // ABORT
  EXPECT_FALSE(target.debug_port().sticky_error());

  // A write whose parity bit is wrong is not done.
  dp.transfer(static_cast<std::uint8_t>(request(false, false, 2, 0x01000000) ^ 1u), 0x01000000);
  // 0x01000000 has one set bit, so its parity bit should be 1 and the flipped one is 0. SELECT
  // keeps its old value and the mismatch is counted.
  EXPECT_EQ(target.debug_port().select(), 0u);
  EXPECT_EQ(dp.parity_errors(), 1u);
}

// A connected SW-DP with the MEM-AP on a word at 0x100.
SwDp& connected_sw_dp(EmulatedTarget& target) {
  SwDp& dp = target.sw_dp();
  dp.line_reset();
  dp.transfer(request(false, true, 0, 0), 0);
  target.memory().set_word(0x100, 0xAABBCCDD);
  // Without increment, repeated DRW reads in the tests keep hitting the word at 0x100.
  dp.transfer(request(true, false, 0, 0x23000002), 0x23000002);
  dp.transfer(request(true, false, 1, 0x100), 0x100);
  return dp;
}

TEST(SwDpModel, AStalledAccessAnswersWaitWithTheApAndRdbuffUntilItEnds) {
  EmulatedTarget target;
  SwDp& dp = connected_sw_dp(target);
  // AP, read, DRW, one matching access let through, then three WAIT answers.
  target.debug_port().inject_wait({true, true, kDrw, 1, 3});
  EXPECT_EQ(dp.transfer(request(true, true, 3, 0), 0).ack, SwdAck::ok) << "skipped";
  EXPECT_EQ(dp.transfer(request(true, true, 3, 0), 0).ack, SwdAck::wait);
  EXPECT_EQ(dp.transfer(request(false, true, 3, 0), 0).ack, SwdAck::wait) << "RDBUFF waits with the AP";
  const SwdReply ctrl_stat = dp.transfer(request(false, true, 1, 0), 0);
  EXPECT_EQ(ctrl_stat.ack, SwdAck::ok) << "other DP registers answer";
  EXPECT_EQ(dp.transfer(request(true, false, 1, 0x200), 0x200).ack, SwdAck::wait);
  EXPECT_EQ(target.mem_ap().tar(), 0x100u) << "a waited TAR write is not made";
  // The DRW read, RDBUFF and the TAR write each used up one of the three waits; CTRL/STAT used
  // none, so the next RDBUFF read succeeds.
  EXPECT_EQ(target.debug_port().waits_answered(), 3);
  EXPECT_EQ(dp.transfer(request(false, true, 3, 0), 0).ack, SwdAck::ok);

  target.debug_port().inject_wait({true, true, kDrw, 0, 1000});
  EXPECT_EQ(dp.transfer(request(true, true, 3, 0), 0).ack, SwdAck::wait);
  // Bit 0 of ABORT drops the stalled access at once, leaving the rest of the 1000 waits unused.
  dp.transfer(request(false, false, 0, 1), 1);  // DAPABORT
  EXPECT_EQ(dp.transfer(request(true, true, 3, 0), 0).ack, SwdAck::ok);
}

TEST(JtagDpModel, TheScansAfterAStalledTransferWaitAndAreIgnored) {
  EmulatedTarget target;
  JtagDp& dp = target.jtag_dp();
  target.memory().set_word(0x100, 0x12345678);
  dp.update_ir(JtagDp::kApacc);
  // One scan captures before it updates, so the returned value answers the previous scan, not the
  // request being sent. The request has read in bit 0, address bits 3:2 in bits 1 and 2, and data
  // from bit 3 up.
  auto scan = [&](bool read, std::uint8_t a32, std::uint32_t data) {
    const std::uint64_t capture = dp.capture_dr();
    dp.update_dr((read ? 1u : 0u) | (std::uint64_t{a32} << 1) | (std::uint64_t{data} << 3));
    return capture;
  };
  scan(false, 0, 0x23000002);  // CSW: word, no increment
  scan(false, 1, 0x100);       // TAR
  target.debug_port().inject_wait({true, true, kDrw, 0, 2});
  scan(true, 3, 0);  // the stalled DRW read: made
  // In JTAG the acknowledge 0b001 means WAIT and 0b010 means OK. The two injected waits fall on
  // this scan and the next; the third gets the data.
  EXPECT_EQ(scan(false, 1, 0x200) & 7u, 0b001u);
  EXPECT_EQ(target.mem_ap().tar(), 0x100u) << "a waited TAR write is ignored";
  EXPECT_EQ(scan(true, 3, 0) & 7u, 0b001u);
  const std::uint64_t answered = scan(true, 3, 0);
  EXPECT_EQ(answered & 7u, 0b010u);
  EXPECT_EQ(static_cast<std::uint32_t>(answered >> 3), 0x12345678u) << "the stalled read's data";
}

TEST(MemApModel, AClosedGateFaultsTheDataRegistersOnly) {
  // The gate starts closed. The AP consults it on each data access, so flipping the shared flag
  // later takes effect without another set_gate.
  struct Gate : BusAccessGate {
    bool open = false;
    bool bus_open() const override { return open; }
  };
  auto memory = std::make_shared<SparseMemory>();
  memory->set_word(0x100, 0x55AA55AA);
  auto gate = std::make_shared<Gate>();
  MemAp ap(memory);
  ap.set_gate(gate);
  std::uint32_t v = 0;
  ap.write(kCsw, 0x23000002);  // word, no increment
  EXPECT_EQ(ap.write(kTar, 0x100), ApResult::ok);
  EXPECT_EQ(ap.read(kDrw, v), ApResult::bus_fault);
  EXPECT_EQ(ap.write(kDrw, 1), ApResult::bus_fault);
  EXPECT_EQ(ap.read(0x10, v), ApResult::bus_fault) << "BD0";
  EXPECT_EQ(memory->word(0x100), 0x55AA55AAu);
  gate->open = true;
  // TAR was accepted while the gate was closed, so the read now works without setting the address
  // again.
  EXPECT_EQ(ap.read(kDrw, v), ApResult::ok);
  EXPECT_EQ(v, 0x55AA55AAu);
}

TEST(TapChainModel, JtagDpCaptureReturnsThePreviousReadBehindItsAcknowledge) {
  EmulatedTarget target;
  JtagDp& dp = target.jtag_dp();
  dp.update_ir(JtagDp::kDpacc);
  // Bit 28 requests debug power; the model reports the matching acknowledge in bit 29, so
  // 0x30000000 is read back.
  target.debug_port().write_ctrl_stat(0x10000000, true);
  dp.update_dr(1u | (1u << 1));  // read CTRL/STAT
  const std::uint64_t capture = dp.capture_dr();
  EXPECT_EQ(capture & 7u, 0b010u);
  EXPECT_EQ(static_cast<std::uint32_t>(capture >> 3), 0x30000000u);

  // Run-Test/Idle, then the walk into Shift-IR that the tables give: TMS 1, 1, 0, 0.
  TapChain& chain = target.chain();
  // Five clocks with TMS high reach Test-Logic-Reset from any TAP state, so the walk does not
  // depend on where the chain was.
  for (int k = 0; k < 5; ++k) chain.clock(true, false);
  chain.clock(false, false);
  EXPECT_EQ(chain.state(), TapState::run_test_idle);
  for (bool tms : {true, true, false, false}) chain.clock(tms, false);
  EXPECT_EQ(chain.state(), TapState::shift_ir);
  // Capture-IR loaded 0b0001: it leaves first.
  EXPECT_TRUE(chain.clock(false, false));
  EXPECT_FALSE(chain.clock(false, false));
}

// The trim registers answer at their bytes (zeros in the other lanes of
// their word), the frequency follows the 9-bit trim, other accesses pass on.
TEST(TrimmedOscillatorModel, FrequencyFollowsTheTrimRegistersAndOtherAccessesPassOn) {
  auto memory = std::make_shared<SparseMemory>();
  OscillatorConfig config;
  config.trim_address = 0x40048000;
  config.fine_trim_address = 0x40048001;
  config.fine_trim_mask = 0x01;
  config.trim = 0x80;
  // A straight line makes the frequency reveal the trim exactly: coarse 0x80 doubled plus fine bit
  // 0 is 256, giving 744.
  config.curve = [](std::uint16_t trim9) { return 1000.0 - trim9; };
  TrimmedOscillator oscillator(config);
  oscillator.set_inner(memory);
  EXPECT_DOUBLE_EQ(oscillator.megahertz(), 1000.0 - 256);

  EXPECT_TRUE(oscillator.write(0x40048000, 1, 0x42));
  EXPECT_TRUE(oscillator.write(0x40048001, 1, 0xFF));
  EXPECT_EQ(oscillator.trim9(), 0x42 * 2 + 1) << "only the mask bits are the fine trim";
  std::uint32_t value = 0;
  EXPECT_TRUE(oscillator.read(0x40048000, 4, value));
  // The fine-trim register reads back all of 0xFF, although only its mask bit affects the
  // frequency.
  EXPECT_EQ(value, 0xFF42u);
  // A halfword covers both registers: coarse 0x10 and fine 0 give a trim of 0x20.
  EXPECT_TRUE(oscillator.write(0x40048000, 2, 0x0010));
  EXPECT_EQ(oscillator.trim9(), 0x10 * 2);
  EXPECT_EQ(oscillator.trim_writes(), 2u);

  EXPECT_TRUE(oscillator.write(0x20000000, 4, 0xCAFEF00D));
  EXPECT_EQ(memory->word(0x20000000), 0xCAFEF00Du);
  EXPECT_TRUE(oscillator.read(0x20000000, 4, value));
  EXPECT_EQ(value, 0xCAFEF00Du);
}

}  // namespace
}  // namespace kvemu::arm
