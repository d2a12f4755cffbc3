// VM, VR, UM, UR and SM on a classic module over a memory target: the
// verify against the image with its exceptions, the range checks, uploads
// that srec_info reads and srec_cmp finds equal to what was put in, and the
// hex listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kv/prog/algo/flash_block_lists.h"
#include "kv/prog/program/read_back_commands.h"
#include "kv/prog/program/srecord_writer.h"
#include "kv/prog/session_state.h"
#include "program_fixture.h"
#include "scripted_host.h"

namespace {

using namespace prog_program_test;
using kv::prog::program::srecord_line;

// A record's count covers address, data and checksum bytes, and the checksum is the ones'
// complement of the low byte of their sum. First case: count 0x13 is 2 + 16 + 1; 0x13 + 0x01 + 16
// * 0xFF gives 0x1004, low byte 04, so the record ends in FB. The type follows the address of the
// last byte, not the first: 0x00FFFFFF with two bytes ends at 0x01000000 and so needs the
// four-byte address of S3.
TEST(SRecordWriter, RecordTypeCountAndChecksum) {
  struct Case {
    std::uint32_t address;
    std::vector<std::uint8_t> data;
    std::string line;
  };
  const Case cases[] = {
      {0x0100, std::vector<std::uint8_t>(16, 0xFF), "S1130100" + std::string(32, 'F') + "FB"},
      {0x0000, {0x00}, "S104000000FB"},
      {0xFFFF, {0xAB, 0xCD}, "S20600FFFFABCD83"},  // the last byte lies above 0xFFFF
      {0x12345, {0x01}, "S2050123450190"},
      {0x00FFFFFF, {0x10, 0x20}, "S30700FFFFFF1020CB"},
      {0x80000000, {0x55}, "S306800000005524"},
  };
  for (const Case& c : cases) EXPECT_EQ(srecord_line(c.address, c.data), c.line) << std::hex << c.address;
}

// The tests use user addresses on the command line and module offsets in the target and in the
// algorithm's ranges; module_address() converts between them. Unless a test configures another
// layout, the module spans user addresses 0x10000 to 0x13FFF.
class ReadBackTest : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // The five commands under test have to be switched on here, before a test body calls run() on
    // them.
    for (std::uint16_t command : {kVM, kVR, kUM, kUR, kSM}) set_command_active(command, true);
    // The test's name is part of the folder name, so tests of this fixture that run at the same
    // time in separate processes do not overwrite each other's files.
    folder = std::filesystem::temp_directory_path() /
             ("read_back_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    // The list is reached through a free function and outlives the fixture. Blocks left in it
    // would turn bytes into zeroes in the uploads of later tests.
    kv::prog::algo::inaccessible_blocks().clear();
  }

  // The same bytes in the image and in the module.
  void programmed(std::uint32_t user, std::uint32_t count, std::uint8_t seed) {
    // The values wrap at 256. As 7 is odd, 256 consecutive bytes are all different, so a read from
    // a slightly wrong address gives a wrong value. Callers run load_image() afterwards, before
    // the first command.
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto value = static_cast<std::uint8_t>(seed + i * 7);
      add(user + i, value);
      target.store(module_address(user + i), value);
    }
  }

  std::string path(const std::string& name) const { return (folder / name).string(); }

  // Gives the status of std::system, where 0 means the tool ran and succeeded. A tool that is not
  // installed gives a non-zero status, so the test fails instead of passing silently.
  static int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

  // The line ends are stripped, and a file that cannot be opened gives an empty list.
  static std::vector<std::string> lines_of(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path folder;
};

TEST_F(ReadBackTest, VerifyPassesOnTheImageAndStopsAtTheFirstWrongByte) {
  programmed(0x10000, 0x300, 1);
  programmed(0x12000, 0x40, 9);
  add(0x20000, 0x11);  // outside the module: neither read nor compared
  load_image();
  EXPECT_EQ(run("VM"), 0);
  EXPECT_TRUE(shown("Verified."));

  // Flipping one bit guarantees a difference whatever the image holds. Here the image byte is 9 +
  // 16 * 7 = 0x79 and the module gets 0x78. The second wrong byte, at 0x12020, is there to show
  // that the verify does not go on to it.
  target.store(module_address(0x12010), static_cast<std::uint8_t>(image[0x12010] ^ 0x01));
  target.store(module_address(0x12020), 0x00);
  EXPECT_EQ(run("VM"), kv::prog::program::kVerifyMismatch);
  EXPECT_TRUE(shown("Verify error at address $00012010."));
  std::ostringstream byte_text;
  // The XOR already yields an int; int{} does the same for the plain image byte, since a
  // byte-sized type would be streamed as a character and not as hex digits.
  byte_text << "Byte in module is $" << std::uppercase << std::hex << (image[0x12010] ^ 0x01)
            << " and should be $" << int{image[0x12010]} << ".";
  EXPECT_TRUE(shown(byte_text.str())) << byte_text.str();
  EXPECT_FALSE(shown("$00012020")) << "the first mismatch ends the command";

  // The wrong bytes are at 0x12010 and 0x12020. The range 12011 to 1201F fits exactly between them
  // and passes; moving the end by one to 12020 fails, which shows that the end address is
  // included.
  EXPECT_EQ(run("VR 10000 11FFF"), 0) << "the wrong bytes lie outside the range";
  EXPECT_EQ(run("VR 12011 1201F"), 0);
  EXPECT_EQ(run("VR 12011 12020"), kv::prog::program::kVerifyMismatch);
}

TEST_F(ReadBackTest, PreservedAndKeptOutBytesAreNotCompared) {
  programmed(0x10000, 0x100, 3);
  load_image();
  // Both bytes differ from the image, which holds 0x73 and 0x83 there. The first VM has to fail on
  // 0x10080 alone, and the second passes only if the preserved byte at 0x10010 is skipped as well.
  target.store(module_address(0x10010), 0xEE);
  target.store(module_address(0x10080), 0xEE);
  AlgorithmOptions& options = loaded_algorithm().options;
  options.preserve_ranges.push_back({});
  // Preserve and keep-out ranges are module offsets with an inclusive end, so 0x10 to 0x10 is the
  // single byte at user address 0x10010.
  options.preserve_ranges.back().start = 0x10;
  options.preserve_ranges.back().end = 0x10;
  EXPECT_EQ(run("VM"), kv::prog::program::kVerifyMismatch);
  options.verify_keepout_ranges = {{0x80, 0x8F}};
  EXPECT_EQ(run("VM"), 0);
}

// A start outside the module gives 6. An end outside it, or below the start, gives 7: the module
// ends at 0x13FFF, so 14000 is the first address too far. A missing end address gives 39.
TEST_F(ReadBackTest, RangeChecksOfTheReadBackCommands) {
  programmed(0x10000, 0x10, 0);
  load_image();
  struct Case {
    std::string line;
    std::int32_t code;
  };
  const std::string file = path("range.s19");
  const Case cases[] = {
      {"VR FFFF 10010", 6},
      {"VR 10000 14000", 7},
      {"VR 10010 1000F", 7},  // an end below the start is no range, not a pass
      {"VR 10000", 39},
      {"UR FFFF 10010 " + file, 6},
      {"UR 14000 14001 " + file, 6},
      {"UR 10010 1000F " + file, 7},
      {"UR 10000 14000 " + file, 7},
      {"SM FFFF 10000", 6},
      {"SM 10010 1000F", 7},
      {"SM 10000 14000", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.code) << c.line;
  // The refused uploads must not even create the file, so the range is checked before the file is
  // opened.
  EXPECT_FALSE(std::filesystem::exists(file));

  // The module now has a hole from offset 0x1000 to 0x1FFF. A range inside the first part passes,
  // while 10F00 to 12000 has both ends in the module but crosses the hole and gets 6.
  loaded_algorithm().options.address_ranges = {{0x0, 0xFFF}, {0x2000, 0x3FFF}};
  EXPECT_EQ(run("VR 10000 10FFF"), 0);
  EXPECT_EQ(run("VR 10F00 12000"), 6);
  EXPECT_TRUE(shown("Address range is not in module."));
}

// The two commands word their message differently by one "is", so neither text can be found by
// accident in the other's output. VM also leaves kSS as the current command.
TEST_F(ReadBackTest, VerifyNeedsAnImage) {
  EXPECT_EQ(run("VM"), 5);
  EXPECT_TRUE(shown("Error - S record file is not selected."));
  EXPECT_EQ(current_command(), kSS);
  EXPECT_EQ(run("VR 10000 10010"), 5);
  EXPECT_TRUE(shown("Error - S record file not selected."));
}

TEST_F(ReadBackTest, AnAbortRequestCancelsVerifyAndUpload) {
  programmed(0x10000, 0x20, 0);
  load_image();
  // The handler is called directly, because the test wants to see the exception itself. The
  // command line therefore has to be filled and parsed by hand, and the error code set to 0 so
  // that the cancel code can only come from this call.
  set_command_line_buffer("VM");
  parse_command_line();
  raise_abort_requests(1);
  set_programming_error_code(0);
  EXPECT_THROW(kv::prog::program::program_command_handlers().run(kVM), kv::CommandException);
  EXPECT_EQ(programming_error_code(), kv::prog::program::kVerifyCanceled);
  EXPECT_TRUE(shown(" Verify canceled by user."));

  const std::string file = path("canceled.s19");
  raise_abort_requests(1);
  set_programming_error_code(0);
  EXPECT_THROW(kv::prog::program::upload_range(0x10000, 0x1001F, file), kv::CommandException);
  EXPECT_EQ(programming_error_code(), kv::prog::program::kUploadCanceled);
  EXPECT_TRUE(shown("Upload canceled by user."));
  // A request still pending would cancel commands of a later test.
  clear_abort_requests();
}

TEST_F(ReadBackTest, UploadWritesWhatSrecCmpFindsEqualToTheModule) {
  // This module spans 0x8000 to 0x17FFF, so an upload can cross 0xFFFF. The first record ends at
  // 0xFFFF and stays S1; the second starts at 0x10000 and becomes S2 with count 0x14, which is 3 +
  // 16 + 1.
  configure(Layout{.base = 0x8000, .module_start = 0x0, .size = 0x10000});
  programmed(0xFFF0, 0x20, 5);
  load_image();
  const std::string file = path("up.s19");
  // The blanks around the file name must be dropped, or the file would not be found under its
  // plain path.
  ASSERT_EQ(run("UR FFF0 1000F   " + file + "  "), 0);
  EXPECT_TRUE(shown("Uploaded."));
  const std::vector<std::string> lines = lines_of(file);
  // Two lines for 32 bytes: the file holds data records only, with no header or end record.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 8), "S113FFF0");
  EXPECT_EQ(lines[1].substr(0, 10), "S214010000");

  std::ofstream expected(path("expected.bin"), std::ios::binary);
  // The raw file carries no addresses, so srec_cmp is told with -offset where its first byte
  // belongs.
  for (std::uint32_t a = 0xFFF0; a <= 0x1000F; ++a) expected.put(static_cast<char>(image[a]));
  expected.close();
  EXPECT_EQ(shell("srec_info " + file), 0);
  EXPECT_EQ(shell("srec_cmp " + file + " " + path("expected.bin") + " -binary -offset 0xFFF0"), 0);
}

TEST_F(ReadBackTest, UploadStartsAFreshRecordAfterAGapAndZeroesInaccessibleBlocks) {
  // Each byte holds the low byte of its own offset. No image is loaded, as an upload reads the
  // module only.
  for (std::uint32_t i = 0; i < 0x4000; ++i) target.store(i, static_cast<std::uint8_t>(i));
  loaded_algorithm().options.address_ranges = {{0x0, 0x17}, {0x20, 0x3F}};
  kv::prog::algo::inaccessible_blocks() = {{kv::prog::algo::kFlashAccessControlled, 0x30, 0x33}};
  const std::string file = path("gap.s19");
  ASSERT_EQ(run("UR 10000 1003F " + file), 0);
  // Bytes below zero_below are expected as 0. For the last record, 0x30 to 0x3F with 0x34 gives
  // four zeroes and then 34 to 3F.
  auto bytes = [](std::uint8_t from, std::uint8_t to, std::uint8_t zero_below) {
    std::vector<std::uint8_t> run;
    for (std::uint32_t b = from; b <= to; ++b)
      run.push_back(b < zero_below ? 0 : static_cast<std::uint8_t>(b));
    return run;
  };
  const std::vector<std::string> expected = {
      srecord_line(0x10000, bytes(0x00, 0x0F, 0)), srecord_line(0x10010, bytes(0x10, 0x17, 0)),
      srecord_line(0x10020, bytes(0x20, 0x2F, 0)), srecord_line(0x10030, bytes(0x30, 0x3F, 0x34))};
  EXPECT_EQ(lines_of(file), expected);
  EXPECT_EQ(expected[3].substr(0, 18), "S214010030" + std::string(8, '0'));
}

TEST_F(ReadBackTest, UploadOverwritesUnlessALiveUserSaysNo) {
  const std::string file = path("kept.s19");
  std::ofstream(file) << "old\n";
  EXPECT_EQ(run("UM " + file), 0) << "no host to ask: the upload overwrites";
  EXPECT_EQ(lines_of(file).size(), 0x4000u / 16);

  std::ofstream(file) << "old\n";
  hostlink_test::ScriptedHost user(sandbox.host);
  user.answer(hostlink_test::be16(128));
  // The user's 128 refuses and 64 agrees. After the refusal the old text is still there, so the
  // question comes before the file is opened for writing.
  EXPECT_EQ(run("UM " + file), kv::prog::program::kUploadCanceled);
  ASSERT_EQ(user.requests().size(), 1u);
  EXPECT_EQ(lines_of(file), std::vector<std::string>{"old"});
  user.answer(hostlink_test::be16(64));
  EXPECT_EQ(run("UM " + file), 0);
  EXPECT_EQ(lines_of(file).size(), 0x4000u / 16);
}

TEST_F(ReadBackTest, AnUnwritablePathIsRefusedWithCode8) {
  for (const std::string& name : {path("no/such/folder/x.s19"), folder.string(), std::string()}) {
    EXPECT_EQ(run("UM " + name), kv::prog::program::kUploadOpenFailed) << name;
    EXPECT_TRUE(shown("Unable to open file " + name + " for uploading.")) << name;
  }
}

TEST_F(ReadBackTest, ShowModuleListsSixteenBytesALine) {
  for (std::uint32_t i = 0; i < 0x20; ++i) target.store(i, static_cast<std::uint8_t>(0xA0 + i));
  // Only output added after this point is searched, and the "0001" filter keeps the rows whose
  // address starts with 0001.
  const std::size_t before = sandbox.host.output().size();
  EXPECT_EQ(run("SM 10000 1001F"), 0);
  std::vector<std::string> rows;
  for (std::size_t i = before; i < sandbox.host.output().size(); ++i)
    if (sandbox.host.output()[i].find("0001") != std::string::npos) rows.push_back(sandbox.host.output()[i]);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].find("00010000 A0 A1 A2"), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("00010010 B0 B1"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find("BF "), std::string::npos) << rows[1];
}

}  // namespace
