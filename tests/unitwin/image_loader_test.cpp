// Program images into the emulated target through the USB probe: the write
// combiner's runs and edges, S-record fields and the loaders' failures.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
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
  const std::size_t first = target.commands().size();
  EXPECT_EQ(load_bin_file(file.c_str(), 0x2001), 1);
  EXPECT_EQ(memory(0x2000, 4), (std::vector<std::uint8_t>{original(0x2000), 0xAA, 0xBB, 0xCC}));
  const Commands expected{
      {0xE0, 0x20, 0x00},       {0xE0, 0x20, 0x01},       {0xC0, 0x20, 0x00, original(0x2000)},
      {0xC0, 0x20, 0x01, 0xAA}, {0xC0, 0x20, 0x02, 0xBB}, {0xC0, 0x20, 0x03, 0xCC}};
  EXPECT_EQ(memory_commands_since(first), expected) << "the long goes out after the third byte";
}

// Files of two outside tools, with every record length they choose: S1, S2
// and S3, gaps, and their headers and end records.
TEST_F(ImageLoaderTest, SRecordFilesOfOutsideToolsLoadAndReadBackEqual) {
  std::string first_part, second_part;
  for (int i = 0; i < 300; ++i) first_part.push_back(static_cast<char>(i * 7 + 1));
  for (int i = 0; i < 77; ++i) second_part.push_back(static_cast<char>(0xF0 - i * 3));
  const std::string a = support.write_file("a.bin", first_part);
  const std::string b = support.write_file("b.bin", second_part);
  struct Case {
    std::string_view name;
    std::string command;
  };
  const std::string out = support.file("out.srec");
  const Case cases[] = {
      {"srec_cat S1", "srec_cat '" + a + "' -binary -offset 0x1000 '" + b + "' -binary -offset 0x3001 -o '" +
                          out + "' -motorola -address-length=2"},
      {"srec_cat S2", "srec_cat '" + a + "' -binary -offset 0x1000 '" + b + "' -binary -offset 0x3001 -o '" +
                          out + "' -motorola -address-length=3"},
      {"srec_cat S3", "srec_cat '" + a + "' -binary -offset 0x1000 '" + b + "' -binary -offset 0x3001 -o '" +
                          out + "' -motorola -address-length=4"},
      {"objcopy S3", "objcopy -I binary -O srec --srec-forceS3 --change-addresses 0x1000 '" + a + "' '" +
                         out + "' && srec_cat '" + out + "' '" + b + "' -binary -offset 0x3001 -o '" + out +
                         ".both' -motorola -address-length=4 && mv '" + out + ".both' '" + out + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = kvemu::bdm::BdmTarget();
    ASSERT_EQ(std::system(c.command.c_str()), 0) << c.command;
    EXPECT_EQ(load_srec_file(out.c_str(), 0x100), 1);
    const std::vector<std::uint8_t> loaded_a = memory(0x1100, first_part.size());
    const std::vector<std::uint8_t> loaded_b = memory(0x3101, second_part.size());
    EXPECT_EQ(std::string(loaded_a.begin(), loaded_a.end()), first_part);
    EXPECT_EQ(std::string(loaded_b.begin(), loaded_b.end()), second_part);
    EXPECT_EQ(target.read(0x3100), original(0x3100)) << "the gap keeps its byte";
    EXPECT_EQ(target.read(0x1100 + 300), original(0x1100 + 300));
  }
}

TEST_F(ImageLoaderTest, SRecordsLoadAtTheirAddressPlusTheOffset) {
  const std::string file = support.write_file("image.s19",
                                              "S00600004844521B\n"
                                              "S1058000AABB15\r\n"
                                              "S1058002CCDDCF\n"
                                              "S206009000010266\n"
                                              "S3070000A000030451\n"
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

// A damaged or misplaced record writes none of its bytes; the records before
// it are in memory and the link stays good.
TEST_F(ImageLoaderTest, ABadRecordStopsTheLoadAfterTheFlush) {
  struct Case {
    std::string_view name;
    std::string bad_record;
    std::uint32_t offset;
    std::string_view message;
  };
  const Case cases[] = {
      {"bad digit", "S1058002CCZZCF", 0, "a malformed record"},
      {"signed field", "S1058002CC-1CF", 0, "a malformed record"},
      {"bad checksum", "S1058002CCDD00", 0, "a record with a bad checksum"},
      {"count too small", "S10280027B", 0, "a malformed record"},
      {"above 0xFFFF", "S20501000001F8", 0, "beyond the 64 KB target space"},
      {"running past 0xFFFF", "S105FFFF0102F9", 0, "beyond the 64 KB target space"},
      {"offset past 0xFFFF", "S1054000EEFFCD", 0xC000, "beyond the 64 KB target space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kv::testing::CapturingLogSink log;
    target = kvemu::bdm::BdmTarget();
    const std::string file =
        support.write_file("bad.s19", "S1057FFEAABB18\n" + c.bad_record + "\nS1054000EEFFCD\n");
    EXPECT_EQ(load_srec_file(file.c_str(), c.offset), 0);
    if (c.offset == 0) {
      EXPECT_EQ(memory(0x7FFE, 2), (std::vector<std::uint8_t>{0xAA, 0xBB}));
    }
    EXPECT_EQ(memory(0x8002, 2), (std::vector<std::uint8_t>{original(0x8002), original(0x8003)}));
    EXPECT_EQ(target.read(0x4000), original(0x4000)) << "nothing after the bad record";
    EXPECT_EQ(target.read(0x0000), original(0x0000)) << "nothing aliases into the low addresses";
    EXPECT_TRUE(logged(log.lines(), std::string(c.message)));
    EXPECT_EQ(check_cable_error(), 0);
  }
}

TEST_F(ImageLoaderTest, ABinaryImageBeyondTheTargetSpaceIsRefusedWhole) {
  const std::string file = support.write_file("four.bin", std::string("\x01\x02\x03\x04", 4));
  const std::size_t first = target.commands().size();
  EXPECT_EQ(load_bin_file(file.c_str(), 0xFFFD), 0);
  EXPECT_EQ(target.commands().size(), first);
  EXPECT_EQ(load_bin_file(file.c_str(), 0xFFFC), 1);
  EXPECT_EQ(memory(0xFFFC, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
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
