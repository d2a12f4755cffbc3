// Program images into the emulated target through the USB probe: the write
// combiner's runs and edges, S-record fields and the loaders' failures.
#include <gtest/gtest.h>

#include "cable_fixture.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using Commands = std::vector<std::vector<std::uint8_t>>;

class ImageLoaderTest : public UsbCableTest {
 protected:
  // The target's memory commands from now on: (0xE0 | 0xC0, address high, low[, byte]).
  Commands memory_commands_since(std::size_t first) const {
    Commands found;
    for (std::size_t i = first; i < target.commands().size(); ++i) found.push_back(target.commands()[i]);
    return found;
  }
  std::vector<std::uint8_t> memory(std::uint16_t address, std::size_t n) const {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(target.read(static_cast<std::uint16_t>(address + i)));
    return bytes;
  }
  std::uint8_t original(std::uint16_t address) const { return kvemu::bdm::BdmTarget().read(address); }
};

TEST_F(ImageLoaderTest, FiveBinaryBytesWriteALongThenAWordThatKeepsTheNextByte) {
  const std::string file = support.write_file("five.bin", std::string("\x11\x22\x33\x44\x55", 5));
  const std::size_t first = target.commands().size();
  EXPECT_EQ(load_bin_file(file.c_str(), 0x1000), 1);
  EXPECT_EQ(memory(0x1000, 6), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, original(0x1005)}));
  const Commands expected{{0xC0, 0x10, 0x00, 0x11}, {0xC0, 0x10, 0x01, 0x22},
                          {0xC0, 0x10, 0x02, 0x33}, {0xC0, 0x10, 0x03, 0x44},
                          {0xE0, 0x10, 0x04},       {0xE0, 0x10, 0x05},
                          {0xC0, 0x10, 0x04, 0x55}, {0xC0, 0x10, 0x05, original(0x1005)}};
  EXPECT_EQ(memory_commands_since(first), expected);
}

TEST_F(ImageLoaderTest, ARunFromAnOddAddressKeepsTheByteBelowIt) {
  const std::string file = support.write_file("three.bin", std::string("\xAA\xBB\xCC", 3));
  EXPECT_EQ(load_bin_file(file.c_str(), 0x2001), 1);
  EXPECT_EQ(memory(0x2000, 4), (std::vector<std::uint8_t>{original(0x2000), 0xAA, 0xBB, 0xCC}));
}

TEST_F(ImageLoaderTest, SRecordsLoadAtTheirAddressPlusTheOffsetWhateverTheirChecksum) {
  const std::string file = support.write_file("image.s19",
                                              "S00600004844521B\n"
                                              "S1058000AABB00\r\n"
                                              "S1058002CCDDFF\n"
                                              "S2060090000102FF\n"
                                              "S3070000A0000304FF\n"
                                              "S9030000FC\n"
                                              "junk line\n"
                                              "S\n");
  EXPECT_EQ(load_srec_file(file.c_str(), 0x100), 1);
  EXPECT_EQ(memory(0x8100, 4), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(memory(0x9100, 2), (std::vector<std::uint8_t>{0x01, 0x02})) << "S2: 24-bit address";
  EXPECT_EQ(memory(0xA100, 2), (std::vector<std::uint8_t>{0x03, 0x04})) << "S3: 32-bit address";
  EXPECT_EQ(memory(0x0000, 2), (std::vector<std::uint8_t>{original(0), original(1)}))
      << "S0 and S9 carry no data";
}

TEST_F(ImageLoaderTest, ABadFieldEndsTheLoadWithWhatCameBeforeItWritten) {
  const std::string file = support.write_file("bad.s19", "S1058000AABB00\nS1058002CCZZ00\nS1054000EEFF00\n");
  EXPECT_EQ(load_srec_file(file.c_str(), 0), 0);
  EXPECT_EQ(memory(0x8000, 3), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(target.read(0x4000), original(0x4000));
  EXPECT_EQ(check_cable_error(), 0);
}

TEST_F(ImageLoaderTest, AFileThatCannotBeReadAnswersZeroAndLeavesTheLink) {
  const std::string missing = support.file("missing.bin");
  EXPECT_EQ(load_bin_file(missing.c_str(), 0x1000), 0);
  EXPECT_EQ(load_srec_file(missing.c_str(), 0), 0);
  EXPECT_EQ(load_srec_file(nullptr, 0), 0);
  EXPECT_EQ(check_cable_error(), 0);
  EXPECT_TRUE(take_packets().empty());
}

TEST_F(ImageLoaderTest, AFailedWriteAnswersZeroAndTheNextLoadStartsClean) {
  const std::string file = support.write_file("two.bin", std::string("\x01\x02", 2));
  device->ignore_requests(1);
  EXPECT_EQ(load_bin_file(file.c_str(), 0x5000), 0);
  EXPECT_EQ(check_cable_error(), 1);
  ASSERT_TRUE(open_cable_port(21));
  const std::string other = support.write_file("one.bin", std::string("\x7F", 1));
  EXPECT_EQ(load_bin_file(other.c_str(), 0x6000), 1);
  EXPECT_EQ(memory(0x6000, 2), (std::vector<std::uint8_t>{0x7F, original(0x6001)}));
}

}  // namespace
}  // namespace unitwintest
