// Program images into the emulated target through the USB probe: the write
// combiner's runs and edges, S-record fields and the loaders' failures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "cable_fixture.h"
#include "kv/testing/capture_log.h"
#include "kv/unitwin/cable_link.h"
#include "kv/unitwin/revb_cable.h"
#include "probeport.h"

namespace unitwintest {
namespace {

using namespace kv::unitwin;
using Commands = std::vector<std::vector<std::uint8_t>>;

// Loads files into the emulated target through the public loaders and checks both the resulting
// memory and, where it matters, the exact commands that produced it. The target's command record
// only grows during a load, so a test notes its length first and compares what follows. Bytes
// around an image are compared with a newly made target, which relies on every new target starting
// with the same contents. Link state is checked apart from the loader's answer, because a bad file
// must give 0 without failing the link.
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
    // The cast wraps the address at 64 KB, so a range may run over 0xFFFF without an index outside
    // the target.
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
  // Four bytes go out as one long without a read. The fifth fills half a word, so 0x1004 and
  // 0x1005 are read first and written back together with just the first one changed.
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
  // The run is widened down to 0x2000, whose word is read so that its first byte can be put back.
  // That byte and the three from the file make up the long from 0x2000 to 0x2003.
  const Commands expected{
      {0xE0, 0x20, 0x00},       {0xE0, 0x20, 0x01},       {0xC0, 0x20, 0x00, original(0x2000)},
      {0xC0, 0x20, 0x01, 0xAA}, {0xC0, 0x20, 0x02, 0xBB}, {0xC0, 0x20, 0x03, 0xCC}};
  EXPECT_EQ(memory_commands_since(first), expected) << "the long goes out after the third byte";
}

// Files of two outside tools, with every record length they choose: S1, S2
// and S3, gaps, and their headers and end records.
TEST_F(ImageLoaderTest, SRecordFilesOfOutsideToolsLoadAndReadBackEqual) {
  std::string first_part, second_part;
  // A record's count is a single byte, so 300 bytes cannot fit in one record and the loader has to
  // join several.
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
    // Fresh memory for each case; otherwise the bytes left by the tool before would satisfy the
    // checks even if nothing loaded.
    target = kvemu::bdm::BdmTarget();
    // Needs srec_cat and objcopy on the path of the shell; a nonzero status ends the test here.
    ASSERT_EQ(std::system(c.command.c_str()), 0) << c.command;
    // The offset moves both parts: 0x1000 to 0x1100, and 0x3001 to 0x3101, which stays odd. The
    // byte at 0x3100 therefore shares a word with the second part and must survive the merge.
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
  // In the first data record the count 05 covers two address bytes, two data bytes and the
  // checksum. 05+80+00+AA+BB is 0x1EA, and the complement of EA is the 15 at its end. That line
  // also ends in a carriage return, which must not spoil it.
  const std::string file = support.write_file("image.s19",
                                              "S00600004844521B\n"
                                              "S1058000AABB15\r\n"
                                              "S1058002CCDDCF\n"
                                              "S206009000010266\n"
                                              "S3070000A000030451\n"
                                              "S9030000FC\n"
                                              "junk line\n"
                                              "S\n");
  // The answer is 1 although the file ends in a junk line and a lone S: lines that are no records
  // are passed over, not treated as damage.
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
  // The three records outside the target space have correct checksums, so they are refused for
  // their address alone. S105FFFF starts inside but its second byte would land on 0x10000; 0x4000
  // plus 0xC000 gives 0x10000 as well. A count of 02 cannot even cover two address bytes and the
  // checksum. The signed field catches a number parser that would take -1 as a value.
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
    // With the offset 0xC000 the first record is already outside, as 0x7FFE becomes 0x13FFE, so
    // its bytes are not expected at 0x7FFE.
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
  // Four bytes from 0xFFFD would end on 0x10000, one too far. The unchanged record shows that the
  // size is judged before the first write; from 0xFFFC the same file ends exactly on 0xFFFF.
  EXPECT_EQ(load_bin_file(file.c_str(), 0xFFFD), 0);
  EXPECT_EQ(target.commands().size(), first);
  EXPECT_EQ(load_bin_file(file.c_str(), 0xFFFC), 1);
  EXPECT_EQ(memory(0xFFFC, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// The last byte of a run is kept whole: an image ending on 0xFFFF loads, and
// a run of three bytes from an even address keeps the byte after it.
TEST_F(ImageLoaderTest, RunsEndingAtTheTopOfMemoryOrMidWordLoadExactly) {
  struct Case {
    std::string_view name;
    bool srec;
    std::string content;
    std::uint32_t at;
    std::uint16_t first;
    std::vector<std::uint8_t> bytes;
  };
  // The starts are even and odd and the lengths two and three, so the last byte falls on either
  // half of a word. Three bytes from 0x3000 end on 0x3002, and 0x3003 is the neighbour that has to
  // be kept.
  const Case cases[] = {
      {"S1 record to 0xFFFF", true, "S105FFFE0102FA\n", 0, 0xFFFE, {0x01, 0x02}},
      {"odd S1 record to 0xFFFF", true, "S106FFFD010203F7\n", 0, 0xFFFD, {0x01, 0x02, 0x03}},
      {"binary to 0xFFFF", false, std::string("\x0A\x0B\x0C", 3), 0xFFFD, 0xFFFD, {0x0A, 0x0B, 0x0C}},
      {"three binary bytes", false, std::string("\x21\x22\x23", 3), 0x3000, 0x3000, {0x21, 0x22, 0x23}},
      {"three S1 bytes", true, "S106300031323333\n", 0, 0x3000, {0x31, 0x32, 0x33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target = kvemu::bdm::BdmTarget();
    const std::string file = support.write_file("edge.img", c.content);
    EXPECT_EQ(c.srec ? load_srec_file(file.c_str(), c.at) : load_bin_file(file.c_str(), c.at), 1);
    EXPECT_EQ(memory(c.first, c.bytes.size()), c.bytes);
    // Held in 32 bits so that 0xFFFE plus 2 stays 0x10000 instead of wrapping to 0. In that case
    // there is no byte after the run and the check is left out.
    const std::uint32_t after = c.first + c.bytes.size();
    if (after <= 0xFFFF) {
      EXPECT_EQ(target.read(static_cast<std::uint16_t>(after)), original(static_cast<std::uint16_t>(after)))
          << "the byte after the run";
    }
    EXPECT_EQ(target.read(static_cast<std::uint16_t>(c.first - 1)), original(static_cast<std::uint16_t>(c.first - 1)));
    EXPECT_EQ(check_cable_error(), 0);
  }
}

// Only regular files are read: a device, a FIFO or a folder answers 0 at once,
// before any command, and the link stays good.
TEST_F(ImageLoaderTest, APathThatIsNotARegularFileIsRefusedBeforeAnything) {
  // Nobody writes to this FIFO, so an ordinary blocking open for reading would hang the test;
  // /dev/zero in turn has no end to read to.
  const std::string fifo = support.file("image.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo, support.path()}) {
    SCOPED_TRACE(path);
    const std::size_t first = target.commands().size();
    EXPECT_EQ(load_bin_file(path.c_str(), 0x100), 0);
    EXPECT_EQ(load_srec_file(path.c_str(), 0), 0);
    EXPECT_EQ(target.commands().size(), first);
    // Stronger than the check above: the probe itself has received nothing, not merely the target.
    EXPECT_TRUE(take_packets().empty());
    EXPECT_EQ(check_cable_error(), 0);
  }
}

// A file whose size does not show (as a /proc file reads 0) still cannot
// carry an image past 0xFFFF: nothing is written.
TEST_F(ImageLoaderTest, ABinaryImageWhoseSizeDoesNotShowIsMeasuredByReading) {
  // Confirms the premise first, that stat reports 0 for this file; otherwise the test would
  // exercise the ordinary size check.
  struct stat st {};
  ASSERT_EQ(stat("/proc/self/maps", &st), 0);
  ASSERT_EQ(st.st_size, 0);
  const std::size_t first = target.commands().size();
  // From 0xFF00 there is room for 256 bytes, which the memory map of a running process exceeds.
  EXPECT_EQ(load_bin_file("/proc/self/maps", 0xFF00), 0);
  EXPECT_EQ(target.commands().size(), first);
  EXPECT_EQ(check_cable_error(), 0);
}

// The rest of a line beyond 255 characters is read past, never taken as a
// line of its own.
TEST_F(ImageLoaderTest, AnSRecordLineIsCutAt255CharactersAndItsRestSkipped) {
  const std::string record = "S1058000AABB15";
  const std::string hidden = "S1058002CCDDCF";
  // The record is 14 characters, so 241 spaces bring it to 255 and the hidden record starts just
  // past the cut. Taken as a line of its own, it would put CC DD at 0x8002.
  const std::string file = support.write_file(
      "long.s19", record + std::string(255 - record.size(), ' ') + hidden + "\nS1054000EEFFCD\n");
  EXPECT_EQ(load_srec_file(file.c_str(), 0), 1);
  EXPECT_EQ(memory(0x8000, 4), (std::vector<std::uint8_t>{0xAA, 0xBB, original(0x8002), original(0x8003)}));
  EXPECT_EQ(memory(0x4000, 2), (std::vector<std::uint8_t>{0xEE, 0xFF})) << "the next line loads";
}

// A 300 MiB file without a line end: one cut line, read without holding it.
TEST_F(ImageLoaderTest, AHugeLineIsReadInBoundedMemory) {
  const std::string path = support.file("huge.s19");
  support.write_file("huge.s19", "S1FF0000");
  // Growing the file fills it with zero bytes, so no line end follows the first eight characters.
  // The count FF asks for 255 bytes, or 510 digits, more than a line cut at 255 characters can
  // hold, hence the malformed record.
  std::filesystem::resize_file(path, 300ull << 20);
  // The load runs in a child so that its peak memory can be measured apart from the test process,
  // and so that the target and link here stay as they are.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit leaves without running the fixture's destructors or exit handlers, which belong to the
  // parent.
  if (child == 0) _exit(load_srec_file(path.c_str(), 0) == 0 && check_cable_error() == 0 ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a malformed cut record gives 0 with the link good";
  struct rusage usage {};
  // A child is counted here only after it has been waited for. Linux gives the peak in KiB, so the
  // bound is 64 MiB, far below the 300 MiB of the file.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident KiB of the loading process";
}

TEST_F(ImageLoaderTest, AFileThatCannotBeReadAnswersZeroAndLeavesTheLink) {
  const std::string missing = support.file("missing.bin");
  EXPECT_EQ(load_bin_file(missing.c_str(), 0x1000), 0);
  EXPECT_EQ(load_srec_file(missing.c_str(), 0), 0);
  // A null path is answered like a missing file instead of being opened.
  EXPECT_EQ(load_srec_file(nullptr, 0), 0);
  EXPECT_EQ(check_cable_error(), 0);
  EXPECT_TRUE(take_packets().empty());
}

TEST_F(ImageLoaderTest, AFailedWriteAnswersZeroAndTheNextLoadStartsClean) {
  const std::string file = support.write_file("two.bin", std::string("\x01\x02", 2));
  // The probe leaves the next request without a reply, so this time the link fails as well, unlike
  // with a bad file.
  device->ignore_requests(1);
  EXPECT_EQ(load_bin_file(file.c_str(), 0x5000), 0);
  EXPECT_EQ(check_cable_error(), 1);
  // The failed link stays failed until the port is opened again.
  ASSERT_TRUE(open_cable_port(21));
  const std::string other = support.write_file("one.bin", std::string("\x7F", 1));
  // A single byte goes through the read and merge of a word, so anything left over from the
  // abandoned load could show up beside it at 0x6001.
  EXPECT_EQ(load_bin_file(other.c_str(), 0x6000), 1);
  EXPECT_EQ(memory(0x6000, 2), (std::vector<std::uint8_t>{0x7F, original(0x6001)}));
}

}  // namespace
}  // namespace unitwintest
