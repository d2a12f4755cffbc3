// The JTAG-AP's command engine against TAPs of known behaviour.
#include "kvemu/vector_core/jtag_ap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using kvemu::arm::TapState;
using kvemu::vector_core::JtagAp;

constexpr std::uint8_t kCsw = 0x00;
constexpr std::uint8_t kPortsel = 0x04;
constexpr std::uint8_t kFifo1 = 0x10;
constexpr std::uint8_t kFifo2 = 0x14;
constexpr std::uint8_t kFifo4 = 0x1C;

// A TAP with an 8-bit IR and a 32-bit DR that keeps what it was given.
class RecordingTap : public kvemu::arm::JtagTap {
 public:
  unsigned ir_length() const override { return 8; }
  void update_ir(std::uint64_t instruction) override { instructions.push_back(instruction); }
  unsigned dr_length() const override { return 32; }
  std::uint64_t capture_dr() override { return captured; }
  void update_dr(std::uint64_t value) override { updates.push_back(value); }
  void test_logic_reset() override { ++resets; }

  std::vector<std::uint64_t> instructions;
  std::vector<std::uint64_t> updates;
  // Four different bytes, so a wrong byte order or a shift of the wrong length shows in the
  // result.
  std::uint64_t captured = 0x89ABCDEF;
  int resets = 0;
};

// Connects one recording TAP to port 2 and selects it with the bit mask 1 << 2, which is 4. That
// write is the first entry of the access log in each test.
class JtagApTest : public ::testing::Test {
 protected:
  JtagApTest() {
    ap.connect(2, {tap});
    write(kPortsel, 1u << 2);
  }
  void write(std::uint8_t address, std::uint32_t value) {
    // A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ(ap.write(address, value), kvemu::arm::ApResult::ok);
  }
  std::uint32_t read(std::uint8_t address) {
    std::uint32_t value = 0;
    EXPECT_EQ(ap.read(address, value), kvemu::arm::ApResult::ok);
    return value;
  }
  void bytes(std::initializer_list<std::uint8_t> list) {
    // One write per byte, so each packet byte passes through the one-byte FIFO.
    for (std::uint8_t b : list) write(kFifo1, b);
  }

  std::shared_ptr<RecordingTap> tap = std::make_shared<RecordingTap>();
  JtagAp ap;
};

TEST_F(JtagApTest, TmsPacketsClockTheBitsBelowTheirMarker) {
  struct Case {
    std::uint8_t packet;
    TapState after;
  };
  // 0x3F clocks five ones, which reach reset from any state. 0x02 clocks a single 0 into idle.
  // 0x13 clocks 1, 1, 0, 0 through select-DR, select-IR and capture-IR into shift-IR. 0x05 clocks
  // 1, 0 through exit1-IR into pause-IR. 0x00 has no marker, so the state stays.
  const std::vector<Case> walk = {
      {0x3F, TapState::test_logic_reset}, {0x02, TapState::run_test_idle}, {0x13, TapState::shift_ir},
      {0x05, TapState::pause_ir},         {0x00, TapState::pause_ir},
  };
  for (const Case& c : walk) {
    write(kFifo1, c.packet);
    EXPECT_EQ(ap.port_state(2), c.after) << "after 0x" << std::hex << int{c.packet};
  }
  EXPECT_GE(tap->resets, 1);
}

TEST_F(JtagApTest, AnIrScanWithTmsOnTheLastBitIsUpdatedByTheClosingPacket) {
  bytes({0x3F, 0x02, 0x13});
  // The low byte goes first: header 0x88, then count 7 for 8 bits. TMS on the last bit leaves
  // shift-IR for exit1-IR, so the closing 0x05 passes update-IR and ends in idle.
  write(kFifo2, (7u << 8) | 0x88);
  bytes({0xA5, 0x05});
  EXPECT_EQ(tap->instructions, std::vector<std::uint64_t>{0xA5});
  EXPECT_EQ(ap.port_state(2), TapState::run_test_idle);
  EXPECT_EQ(ap.tdo_bytes_waiting(), 0u) << "0x88 returns no TDO";
}

TEST_F(JtagApTest, ADrReadReturnsEachTdoByteAsItsTdiByteArrives) {
  // 0x09 clocks 1, 0, 0, from idle through capture-DR into shift-DR.
  bytes({0x3F, 0x02, 0x09});
  write(kFifo2, (31u << 8) | 0x8C);
  std::uint32_t read_back = 0;
  for (unsigned k = 0; k < 4; ++k) {
    // TDI bytes 0x10 to 0x13 enter lowest first and become 0x13121110. Each is answered by one TDO
    // byte, so reading after every write never meets an empty queue.
    write(kFifo1, 0x10 + k);
    read_back |= read(kFifo1) << (8 * k);
  }
  write(kFifo1, 0x05);
  EXPECT_EQ(read_back, 0x89ABCDEFu);
  EXPECT_EQ(tap->updates, std::vector<std::uint64_t>{0x13121110});
  EXPECT_EQ(ap.underruns(), 0u);
}

TEST_F(JtagApTest, WideFifosMoveSeveralBytesAtOnceLeastSignificantFirst) {
  bytes({0x3F, 0x02, 0x09});
  write(kFifo2, (15u << 8) | 0x8C);
  write(kFifo2, 0xBEEF);
  EXPECT_EQ(read(kFifo2), 0xCDEFu) << "a 16-bit shift of the 32-bit register gives its low half";
  write(kFifo1, 0x05);
  // After 16 shifts the captured upper half 0x89AB has moved down and 0xBEEF fills the top.
  EXPECT_EQ(tap->updates, std::vector<std::uint64_t>{0xBEEF89AB});
  EXPECT_EQ(read(kFifo4), 0u);
  EXPECT_EQ(ap.underruns(), 4u);
}

TEST_F(JtagApTest, UnknownHeadersAreCountedAndDropped) {
  // 0x90 sets bit 0x10, which is no header flag. No bit count is awaited afterwards and no clock
  // is sent, so the TAP stays in shift-DR.
  bytes({0x3F, 0x02, 0x09, 0x90});
  EXPECT_EQ(ap.malformed_packets(), 1u);
  EXPECT_EQ(ap.port_state(2), TapState::shift_dr);
}

TEST_F(JtagApTest, NothingIsClockedUnlessExactlyOneConnectedPortIsSelected) {
  // No port, the unconnected port 0, and ports 0 and 2 together. Port 2 is never clocked, so it
  // still shows its reset state.
  for (std::uint32_t portsel : {0u, 1u, 0x05u}) {
    write(kPortsel, portsel);
    bytes({0x3F, 0x02, 0x09});
    EXPECT_EQ(ap.port_state(2), TapState::test_logic_reset) << portsel;
  }
  write(kPortsel, 1u);
  // The shift runs without a chain: eight high TDO bits queue as 0xFF.
  write(kFifo2, (7u << 8) | 0x8C);
  write(kFifo1, 0);
  EXPECT_EQ(read(kFifo1), 0xFFu) << "TDO of an unconnected port reads high";
}

TEST_F(JtagApTest, RegistersKeepWhatIsWrittenAndEveryAccessIsRecorded) {
  write(kCsw, 0x80000000);
  EXPECT_EQ(read(kCsw), 0x80000000u);
  EXPECT_EQ(read(kPortsel), 1u << 2);
  EXPECT_EQ(read(0xFC), 0x04760010u);
  // The first entry is the PORTSEL write from the fixture's constructor; reads are logged with the
  // value they returned.
  const std::vector<JtagAp::Access> expected = {{false, kPortsel, 4},
                                                {false, kCsw, 0x80000000},
                                                {true, kCsw, 0x80000000},
                                                {true, kPortsel, 4},
                                                {true, 0xFC, 0x04760010}};
  EXPECT_EQ(ap.accesses(), expected);
}

}  // namespace
