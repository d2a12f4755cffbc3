// Block transfers: when the probe's block commands are used, how a transfer
// is cut into blocks on each kind of hardware, and that the bytes arrive.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "cable_fixture.h"
#include "kv/unitwin/bdc_commands.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/cable_options.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;

// The values count up from the seed and wrap after 255. A block of 1040 bytes is not a multiple of
// 256, so two neighbouring blocks that changed places would be noticed.
Bytes pattern(std::size_t n, std::uint8_t seed) {
  Bytes bytes(n);
  std::iota(bytes.begin(), bytes.end(), seed);
  return bytes;
}

// One line per probe packet: "W a n" / "R a n" for a block at address a,
// "w a" / "r a" for a single byte, "?" for any other.
std::vector<std::string> summary(const std::vector<Bytes>& packets) {
  std::vector<std::string> lines;
  for (const Bytes& p : packets) {
    // Block packets carry the address less one, high byte first: 0x0FFF stands for 4096. The mask
    // makes 0xFFFF come out as 0.
    const auto at = [&](std::size_t i) { return std::to_string(((p[i] << 8 | p[i + 1]) + 1) & 0xFFFF); };
    if (p.size() >= 4 && p[0] == 7 && p[1] == 4) {
      // The four bytes in front are the command and the address; what follows is data, so the
      // packet length gives the byte count.
      lines.push_back("W " + at(2) + " " + std::to_string(p.size() - 4));
    } else if (p.size() == 6 && p[0] == 7 && p[1] == 5) {
      lines.push_back("R " + at(2) + " " + std::to_string(p[4] << 8 | p[5]));
    } else if (p.size() > 7 && p[0] == 7 && p[1] == 29 && (p[3] == 0xE0 || p[3] == 0xC0)) {
      // In a byte script the address bytes sit at 5 and 7, each behind a 0. The size test above
      // keeps p[7] inside the packet.
      lines.push_back(std::string(p[3] == 0xE0 ? "r " : "w ") + std::to_string(p[5] << 8 | p[7]));
    } else {
      lines.push_back("?");
    }
  }
  return lines;
}

class UsbBlockTest : public UsbCableTest {
 protected:
  void SetUp() override {
    UsbCableTest::SetUp();
    set_interface_revision({4, 17});
    set_fast_block_capability(true);
    target.write(0xFFFE, 0xC0);  // a reset vector that does not read 0
    // Asked here so that the library has already read the vector. Its four byte reads are then
    // dropped with the rest and do not appear in the tests' summaries.
    reset_vector_reads_zero();
    take_packets();
  }
};

TEST_F(UsbBlockTest, FourKilobytesGoOutAndComeBackThroughTheBlockCommands) {
  const Bytes out = pattern(4096, 3);
  put_data_byte_block(0x1000, 4096, out.data());
  // Three full blocks of 1040 make 3120 bytes, which leaves 976 of the 4096 for the fourth.
  EXPECT_EQ(summary(take_packets()),
            (std::vector<std::string>{"W 4096 1040", "W 5136 1040", "W 6176 1040", "W 7216 976"}))
      << "the freeze test is not asked on the USB probe";
  Bytes back(4096);
  get_data_byte_block(0x1000, 4096, back.data());
  EXPECT_EQ(back, out);
  const auto reads = summary(take_packets());
  // One packet for the freeze test and eight blocks: seven of 528 make 3696, and the last takes
  // the remaining 400 at 4096 + 3696 = 7792.
  EXPECT_EQ(reads.size(), 1u + 8u);
  EXPECT_EQ(reads.back(), "R 7792 400");
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

TEST_F(UsbBlockTest, TheMethodAndTheBlocksFollowAddressLengthAndFirmware) {
  struct Case {
    const char* name;
    bool write;
    std::uint32_t address, count;
    InterfaceRevision revision;
    std::vector<std::string> transfers;  // the freeze test and vector checks left out
  };
  // The cases probe the edges. Writes that touch 16 to 79 go byte by byte, so 80 and 14..15 are
  // the nearest addresses still sent as blocks. Firmware 4 sends the odd last byte alone, before
  // the block: 3 bytes at 80 become byte 82, then 80 and 81. Firmware 5 puts all three in one
  // block.
  const Case cases[] = {
      {"odd write, firmware 4: the last byte first", true, 0x50, 3, {4, 17}, {"w 82", "W 80 2"}},
      {"odd write, firmware 5: all in the block", true, 0x50, 3, {5, 0}, {"W 80 3"}},
      {"a write over 0x40..0x60 goes byte by byte", true, 0x40, 3, {5, 0}, {"w 64", "w 65", "w 66"}},
      {"a write just above 79", true, 80, 2, {5, 0}, {"W 80 2"}},
      {"a write ending at 15", true, 14, 2, {5, 0}, {"W 14 2"}},
      {"1041 bytes on firmware 5", true, 0x2000, 1041, {5, 0}, {"W 8192 1040", "W 9232 1"}},
      {"1100 bytes read: 528, 528, 44",
       false,
       0x2000,
       1100,
       {4, 17},
       {"R 8192 528", "R 8720 528", "R 9248 44"}},
      {"an odd read takes its last byte first", false, 0x2000, 529, {4, 17}, {"r 8720", "R 8192 528"}},
      {"reads may touch 16..79", false, 0x40, 2, {4, 17}, {"R 64 2"}},
  };
  for (const Case& c : cases) {
    set_interface_revision(c.revision);
    const Bytes out = pattern(c.count, 0x21);
    Bytes back(c.count);
    if (c.write)
      put_data_byte_block(c.address, c.count, out.data());
    else
      get_data_byte_block(c.address, c.count, back.data());
    std::vector<std::string> transfers;
    for (const std::string& line : summary(take_packets()))
      if (line != "?") transfers.push_back(line);
    EXPECT_EQ(transfers, c.transfers) << c.name;
    // The loop condition includes the direction, so of the two loops just the one that fits the
    // case runs. A read is compared with whatever the target's memory holds.
    for (std::uint32_t i = 0; c.write && i < c.count; ++i)
      ASSERT_EQ(target.read(static_cast<std::uint16_t>(c.address + i)), out[i]) << c.name << " byte " << i;
    for (std::uint32_t i = 0; !c.write && i < c.count; ++i)
      ASSERT_EQ(back[i], target.read(static_cast<std::uint16_t>(c.address + i))) << c.name << " byte " << i;
  }
}

TEST_F(UsbBlockTest, WithoutTheCapabilityOrWithAResetVectorOfZeroTheBytesGoOneByOne) {
  set_fast_block_capability(false);
  const Bytes out = pattern(2, 1);
  put_data_byte_block(0x1000, 2, out.data());
  EXPECT_EQ(summary(take_packets()), (std::vector<std::string>{"w 4096", "w 4097"}));

  set_fast_block_capability(true);
  // Clears 0xFFFC to 0xFFFF and with it the reset vector. The library still holds its earlier
  // answer until the target has run, hence the resume and stop below.
  write_data_long(0xFFFC, 0);
  resume();  // the target ran: the vector is read again
  go_to_background();
  take_packets();
  // The vector is read before the first block, found to be 0, and the bytes go singly. The second
  // call must do the same without reading it again.
  put_data_byte_block(0x1000, 2, out.data());
  EXPECT_EQ(summary(take_packets()),
            (std::vector<std::string>{"r 65532", "r 65533", "r 65534", "r 65535", "w 4096", "w 4097"}));
  put_data_byte_block(0x1000, 2, out.data());
  EXPECT_EQ(summary(take_packets()), (std::vector<std::string>{"w 4096", "w 4097"})) << "read once per run";
}

TEST_F(UsbBlockTest, AShortBlockReplyFailsTheCallAndTheMissingBytesStayAsTheyWere) {
  // Filled with 0xAA so that bytes the reply did not deliver can be told from bytes that arrived.
  Bytes back(528, 0xAA);
  usb_side->cut_replies(1, 1);  // the freeze test's reply is whole
  get_data_byte_block(0x1000, 528, back.data());
  EXPECT_EQ(check_cable_error(), 1);
  // Everything before the incomplete last word is kept; that word, 526 and 527, is not stored at
  // all, not even in part.
  EXPECT_EQ(back[525], target.read(0x1000 + 525));
  EXPECT_EQ(back[526], 0xAA) << "not the word before";
  EXPECT_EQ(back[527], 0xAA);
}

TEST_F(ProgrammerCableTest, TheProgrammerTakesBlocksOf240AndGives96) {
  set_interface_revision({4, 17});
  set_fast_block_capability(true);
  const Bytes out = pattern(500, 9);
  put_data_byte_block(0x1000, 500, out.data());
  Bytes back(200);
  // 200 bytes come as 96, 96 and 8, while the 500 written above went as 240, 240 and 20: the
  // limits differ by direction.
  get_data_byte_block(0x1000, 200, back.data());
  EXPECT_EQ(back, Bytes(out.begin(), out.begin() + 200));
  std::vector<Bytes> packets;
  for (const auto& e : take_exchanges()) packets.push_back(e.packet);
  std::vector<std::string> transfers;
  for (const std::string& line : summary(packets))
    if (line != "?") transfers.push_back(line);
  EXPECT_EQ(transfers,
            (std::vector<std::string>{"r 65532", "r 65533", "r 65534", "r 65535", "W 4096 240", "W 4336 240",
                                      "W 4576 20", "R 4096 96", "R 4192 96", "R 4288 8"}))
      << "the reset vector is read once, before the first block";
}

TEST_F(RevBCableTest, TheCableWalksHxItselfAndPutsItBack) {
  set_interface_revision({4, 17});
  set_fast_block_capability(true);
  // The cable uses HX as its address pointer during a block, so a recognisable value shows whether
  // the library saved it and put it back.
  target.registers().hx = 0xBEEF;
  target.write(0xFFFE, 0xC0);
  const Bytes out = pattern(101, 0x40);
  put_data_byte_block(0x1000, 101, out.data());
  Bytes back(101);
  get_data_byte_block(0x1000, 101, back.data());
  EXPECT_EQ(back, out);
  EXPECT_EQ(target.registers().hx, 0xBEEF);
  std::vector<Bytes> blocks;
  // Block commands start with 7; the bare BDC commands around them, such as those for the odd
  // byte, are left out.
  for (const Bytes& command : cable.commands())
    if (!command.empty() && command[0] == 7) blocks.push_back(command);
  EXPECT_EQ(blocks, (std::vector<Bytes>{{7, 4}, {7, 4}, {7, 5, 0, 96}, {7, 5, 0, 4}}))
      << "the odd byte alone, then 96 + 4 each way";
  EXPECT_EQ(HS_ERROR(), kHandshakeFull);
}

}  // namespace
}  // namespace unitwintest
