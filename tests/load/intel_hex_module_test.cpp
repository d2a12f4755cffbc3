// Format module 5 through the front end: records, address bases and checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/dbinfo/per_core.h"
#include "kv/load/load_front_end.h"
#include "load_fixture.h"

namespace kv::load::testing {
namespace {

using IntelHexModule = LoadFixture;

// The record type, the byte after the address. A segment record gives a base in units of 16 bytes,
// a linear record the upper 16 bits of the address.
constexpr std::uint8_t kData = 0x00;
constexpr std::uint8_t kEnd = 0x01;
constexpr std::uint8_t kSegment = 0x02;
constexpr std::uint8_t kStartSegment = 0x03;
constexpr std::uint8_t kLinear = 0x04;
constexpr std::uint8_t kStartLinear = 0x05;

// Segment 0x1000 gives 0x1000 * 16 + 0x10 = 0x10010. The linear base 0x0800 then replaces it
// instead of adding to it: 0x08000000 + 0x100. The last record starts at 0x0800FFF8 and runs on to
// 0x08010007, so addresses do not wrap at 64 KB.
TEST_F(IntelHexModule, SegmentAndLinearBasesAreAddedToTheRecordAddress) {
  const std::string path = write("bases.hex", lines({
                                                  intel_hex(kData, 0x0020, {0x11}),
                                                  intel_hex(kSegment, 0, {0x10, 0x00}),
                                                  intel_hex(kData, 0x0010, {0x22}),
                                                  intel_hex(kLinear, 0, {0x08, 0x00}),
                                                  intel_hex(kData, 0x0100, pattern(16)),
                                                  intel_hex(kData, 0xFFF8, pattern(16, 3)),
                                                  intel_hex_end(),
                                              }));
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  // merge() keeps the byte already present when an address occurs twice, so the ranges put
  // together here must not overlap.
  Image expected = image_of(0x0020, {0x11});
  expected.merge(image_of(0x10010, {0x22}));
  expected.merge(image_of(0x08000100, pattern(16)));
  expected.merge(image_of(0x0800FFF8, pattern(16, 3)));
  EXPECT_EQ(object_image(), expected);
  EXPECT_TRUE(output_has(path + " detected as file type 'Intel HEX'."));
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::INTELHEX);
}

// The total of 5 is 2 + 2 + 1 bytes: the empty record adds none, and the one after the end record
// counts. The blank lines at the end must not be taken for bad text.
TEST_F(IntelHexModule, AnEmptyDataRecordStagesNothingAndReadingGoesOn) {
  const std::string path = write("empty_record.hex", lines({
                                                         intel_hex(kData, 0x0000, {1, 2}),
                                                         intel_hex(kData, 0x0010, {}),
                                                         intel_hex(kData, 0x0020, {3, 4}),
                                                         intel_hex_end(),
                                                         intel_hex(kData, 0x0030, {5}),
                                                         "",
                                                         "  ",
                                                     }));
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  Image expected = image_of(0x0000, {1, 2});
  expected.merge(image_of(0x0020, {3, 4}));
  expected.merge(image_of(0x0030, {5}));
  EXPECT_EQ(object_image(), expected) << "records after the end record are read as well";
  EXPECT_TRUE(output_has("5 object bytes loaded."));
}

// Neither start record changes the bytes or the base: the data stays at 0x0040, and the load
// succeeds with two warnings.
TEST_F(IntelHexModule, StartAddressRecordsAreReportedAndPassedOver) {
  const std::string path = write("start.hex", lines({
                                                  intel_hex(kStartSegment, 0, {0, 0, 0x12, 0x34}),
                                                  intel_hex(kData, 0x0040, {7}),
                                                  intel_hex(kStartLinear, 0, {0x20, 0, 0, 0x01}),
                                                  intel_hex_end(),
                                              }));
  ASSERT_TRUE(load_file(path, load_type::Load_All)) << output_text();
  EXPECT_TRUE(output_has("Warning - Start Segment Address Record ignored"));
  EXPECT_TRUE(output_has("Warning - Start Linear Address Record ignored"));
  EXPECT_EQ(object_image(), image_of(0x0040, {7}));
}

TEST_F(IntelHexModule, BlanksAnywhereAndLeadingEmptyLinesAreAccepted) {
  const std::string record = intel_hex(kData, 0x1234, {0xAB, 0xCD});  // :021234 00 ABCD ..
  // The cuts give "  :02 1234", a tab, then type, data and checksum, and a blank with a carriage
  // return at the end. No pair of digits is split.
  const std::string spaced =
      "  " + record.substr(0, 3) + " " + record.substr(3, 4) + "\t" + record.substr(7) + " \r";
  ASSERT_TRUE(load_file(write("blank.hex", "\n\r\n" + spaced + "\n"), load_type::Load_All)) << output_text();
  EXPECT_EQ(object_image(), image_of(0x1234, {0xAB, 0xCD}));
}

TEST_F(IntelHexModule, TheNameWithTheExtensionHexIsTriedWhenTheGivenOneIsMissing) {
  write("prog.hex", lines({intel_hex(kData, 0x0000, {9}), intel_hex_end()}));
  // The missing prog.s19 leads to prog.hex, so the extension is replaced, not appended.
  ASSERT_TRUE(load_file(files.file("prog.s19"), load_type::Load_All)) << output_text();
  EXPECT_EQ(object_image(), image_of(0x0000, {9}));
}

// The empty first line is passed over and "not a record" decides, although a good record follows.
// The same kind of text after a good record is a load error instead, as the "garbage" case below
// shows.
TEST_F(IntelHexModule, AFileWhoseFirstTextIsNoRecordIsNotIntelHex) {
  const std::string path = write("text.hex", "\nnot a record\n" + intel_hex(kData, 0, {1}) + "\n");
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_TRUE(output_has("Error (" + path + ") : File not found -or- Unknown file type."));
}

// One faulty line with the start of the message it must cause. The path follows that start and is
// checked separately, because it is not known when the table is built.
struct BadRecord {
  const char* what;
  std::string line;
  const char* error;
};
// GoogleTest finds this by argument-dependent lookup and prints the short description in place of
// the raw bytes of the struct.
void PrintTo(const BadRecord& c, std::ostream* out) { *out << c.what; }

// Changes its own copy of the text, so `good` stays intact for the other cases; `at` must lie
// inside the text.
std::string replace_at(std::string text, std::size_t at, char c) {
  text[at] = c;
  return text;
}

std::vector<BadRecord> bad_records() {
  // The checksum brings the sum of all bytes to 0 modulo 256: 03 + 01 + 00 + 00 + 01 + 02 + 03 =
  // 0A, and 100 - 0A = F6. Index 9 is the first digit of the data, column 10 when counted from 1.
  // Cutting four characters drops the checksum and the last data byte, and this must be reported
  // as a short line, not as a wrong checksum.
  const std::string good = intel_hex(kData, 0x0100, {1, 2, 3});  // :03010000010203F6
  return {
      {"a letter that is no digit", replace_at(good, 9, 'Z'),
       "ERROR - Bad record in line 3 (character 'Z' in column 10 is not a hexadecimal digit) of "},
      {"a line shorter than its count", good.substr(0, good.size() - 4),
       "ERROR - Bad record in line 3 (the line is shorter than its byte count) of "},
      {"a line longer than its count", good + "FF",
       "ERROR - Bad record in line 3 (the line is longer than its byte count) of "},
      {"a wrong checksum", intel_hex(kData, 0x0100, {1, 2, 3}, 0x00),
       "ERROR - Bad record in line 3 (the checksum is 00, it should be F6) of "},
      {"a segment record of three bytes", intel_hex(kSegment, 0, {1, 2, 3}),
       "ERROR - Bad record in line 3 (a record of type 02 carries 2 data bytes, not 3) of "},
      {"an unknown record type", intel_hex(0x06, 0, {1}), "ERROR - Unknown record type 06 in line 3 of "},
      {"text in the middle", "garbage", "ERROR - Unexpected text in file "},
  };
}

class IntelHexBadRecord : public IntelHexModule, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(IntelHexBadRecord, FailsTheLoadNamingLineAndFileAndKeepsTheBlocksBefore) {
  const std::string path = write("bad.hex", lines({intel_hex(kData, 0x0000, {0xAA}), "", GetParam().line,
                                                   intel_hex(kData, 0x0200, {0xBB}), intel_hex_end()}));
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_TRUE(output_has(GetParam().error)) << output_text();
  EXPECT_TRUE(output_has(path)) << output_text();
  EXPECT_TRUE(output_has("Error during load."));
  EXPECT_FALSE(output_has("File loaded properly."));
  // Blocks staged before the error stay in the database even though the load fails.
  EXPECT_EQ(object_image(), image_of(0x0000, {0xAA}));
}

// ValuesIn copies the cases, so the temporary vector may end with this statement.
INSTANTIATE_TEST_SUITE_P(Checks, IntelHexBadRecord, ::testing::ValuesIn(bad_records()));

TEST_F(IntelHexModule, DataPastTheTopOfTheAddressSpaceFails) {
  // The data starts at 0xFFFF0000 + 0xFFF0 = 0xFFFFFFF0, where only 16 bytes are left. The record
  // has 32, so it must fail rather than wrap to address 0.
  const std::string path = write("top.hex", lines({intel_hex(kLinear, 0, {0xFF, 0xFF}),
                                                   intel_hex(kData, 0xFFF0, pattern(32)), intel_hex_end()}));
  EXPECT_FALSE(load_file(path, load_type::Load_All));
  EXPECT_TRUE(
      output_has("ERROR - Bad record in line 2 (the data runs past address FFFFFFFF) of " + path + "."))
      << output_text();
}

}  // namespace
}  // namespace kv::load::testing
