// The keyword header of an algorithm file read line by line: each keyword's
// columns and separators, the error flag that stops later number fields,
// range merging, table capacities, the version rule and the code lines'
// algorithm address.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kv/prog/algo/header_reader.h"
#include "kv/testing/shared_sandbox.h"

namespace {

using kv::prog::algo::AlgorithmOptions;
using kv::prog::algo::HeaderRead;
using kv::prog::algo::read_header_line;

// One HeaderRead goes through all the lines, so the error flag, the tables and the script build up
// and the order of the lines matters.
HeaderRead read_lines(const std::vector<std::string>& lines) {
  HeaderRead read;
  for (const std::string& line : lines) read_header_line(line, read);
  return read;
}

// An S-record line with its checksum.
std::string s_record(char type, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  // The type digit gives the address width: S1 has 2 bytes, S2 has 3 and S3 has 4.
  const int address_bytes = type - '0' + 1;
  // The count covers the address, the data and the checksum byte itself. It must fit one byte,
  // which leaves an S3 line at most 250 data bytes.
  const auto count = static_cast<std::uint8_t>(address_bytes + data.size() + 1);
  // The checksum includes the count byte, so the sum starts from it rather than from 0.
  std::uint8_t sum = count;
  // Two hex digits and the terminating null.
  char buffer[3];
  std::string line = std::string("S") + type;
  auto put = [&](std::uint8_t byte) {
    std::snprintf(buffer, sizeof buffer, "%02X", byte);
    line += buffer;
  };
  put(count);
  // Address bytes go out most significant first.
  for (int i = address_bytes - 1; i >= 0; --i) {
    const auto byte = static_cast<std::uint8_t>(address >> (8 * i));
    put(byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  for (std::uint8_t byte : data) {
    put(byte);
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  // The checksum is the complement of the sum's low byte. For S3, address 0x20000000 and data {3},
  // the count is 6, the sum 0x06 + 0x20 + 0x03 = 0x29 and the last byte D6, giving
  // S3062000000003D6.
  put(static_cast<std::uint8_t>(~sum));
  return line;
}

// The lines are read in order into one fresh HeaderRead; `error` is the flag expected after the
// last of them, and `check` then looks at what was stored.
struct KeywordCase {
  const char* name;
  std::vector<std::string> lines;
  bool error;
  std::function<void(const HeaderRead&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeywordCase; without it a failure would print the raw bytes of the case.
void PrintTo(const KeywordCase& c, std::ostream* out) { *out << c.name; }

class KeywordTest : public ::testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordTest, SetsItsOptionAtItsColumns) {
  const KeywordCase& c = GetParam();
  const HeaderRead read = read_lines(c.lines);
  // An EXPECT and not an ASSERT, so the stored options are still checked when the flag is wrong.
  EXPECT_EQ(read.error, c.error);
  c.check(read);
}

// The untouched defaults, for cases that expect a line to change nothing.
const AlgorithmOptions kStart{};

// Each case has its own HeaderRead, so none depends on its neighbours. Where a version is refused,
// the error flag stays false: the refusal shows only in `required_version`. In the section mask
// case the first code line gives 0x20000400 & 0x0000FFFF = 0x400, and the second code line does
// not replace it.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordTest,
    ::testing::Values(
        KeywordCase{"flags",
                    {"RUNNING_ALGORITHM", "NO_BYTE_WRITES", "NO_CRC and more text", "NO_SERIALIZE",
                     "NO_BUFFERING", "USE_TABLE_KEY", "SHORT_TABLE", "NO_TIMING_TEST"},
                    false,
                    [](const HeaderRead& r) {
                      EXPECT_TRUE(r.options.running_algorithm);
                      EXPECT_TRUE(r.options.no_byte_writes);
                      EXPECT_FALSE(r.options.crc_allowed) << "the keyword is a prefix of the line";
                      EXPECT_FALSE(r.options.serialize_allowed);
                      EXPECT_FALSE(r.options.buffering);
                      EXPECT_TRUE(r.options.use_table_key);
                      EXPECT_TRUE(r.options.short_table);
                      EXPECT_TRUE(r.options.no_timing_test);
                      // No line names this option; it shows that the other NO_ keywords leave it
                      // alone.
                      EXPECT_FALSE(r.options.no_individual_writes);
                    }},
        KeywordCase{"keywords are case-sensitive",
                    {"running_algorithm", "No_Crc"},
                    false,
                    [](const HeaderRead& r) {
                      // A line that matches no keyword is passed over without raising the error
                      // flag.
                      EXPECT_FALSE(r.options.running_algorithm);
                      EXPECT_TRUE(r.options.crc_allowed);
                    }},
        KeywordCase{"running time-out in seconds",
                    {"RUNNING_TIMEOUT_IN_SEC=00000005/"},
                    false,
                    [](const HeaderRead& r) { EXPECT_EQ(r.options.running_timeout_us, 5'000'000u); }},
        KeywordCase{"a time-out that does not read",
                    {"ERASE_TIMEOUT_IN_SEC=0000000X/"},
                    true,
                    [](const HeaderRead& r) { EXPECT_EQ(r.options.erase_timeout_us, 10'000'000u); }},
        KeywordCase{"a misplaced separator does nothing",
                    {"RUNNING_TIMEOUT_IN_SEC=0000005/", "DELAY=10/"},
                    false,
                    [](const HeaderRead& r) {
                      // Seven digits put the slash one column early. The line is then skipped,
                      // with the default kept and no error, unlike a bad digit between well placed
                      // separators.
                      EXPECT_EQ(r.options.running_timeout_us, kStart.running_timeout_us);
                      // DELAY takes four digits, so two leave its slash out of place and no step
                      // is added.
                      EXPECT_TRUE(r.script.empty());
                    }},
        KeywordCase{"the base address from the file",
                    {"NO_BASE_ADDRESS=00010000/"},
                    false,
                    [](const HeaderRead& r) {
                      EXPECT_TRUE(r.options.no_base_address);
                      EXPECT_EQ(r.options.file_base_address, 0x10000u);
                    }},
        KeywordCase{"address moves in field order",
                    {"MOVE_ADDRESSES=00001000/00001FFF/20000000/"},
                    false,
                    [](const HeaderRead& r) {
                      // An ASSERT, because the lines below index the table.
                      ASSERT_EQ(r.options.moves.size(), 1u);
                      EXPECT_EQ(r.options.moves[0].start, 0x1000u);
                      EXPECT_EQ(r.options.moves[0].end, 0x1FFFu);
                      EXPECT_EQ(r.options.moves[0].new_base, 0x20000000u);
                    }},
        KeywordCase{"blocking mask without and with its range",
                    {"BLOCKING_MASK=000000FF/", "BLOCKING_MASK=00000FFF/00010000/0001FFFF/"},
                    false,
                    [](const HeaderRead& r) {
                      ASSERT_EQ(r.options.blocking_masks.size(), 2u);
                      // Without a range the entry covers the whole 32-bit address space.
                      EXPECT_EQ(r.options.blocking_masks[0],
                                (kv::prog::algo::BlockingMaskRange{0xFF, 0, 0xFFFFFFFF}));
                      EXPECT_EQ(r.options.blocking_masks[1],
                                (kv::prog::algo::BlockingMaskRange{0xFFF, 0x10000, 0x1FFFF}));
                      EXPECT_TRUE(r.options.blocking_table_given);
                      // Address 0x10004 lies in both entries. The first spans everything, so the
                      // narrower second one is not reached: a specific range must come before a
                      // general one in the file.
                      EXPECT_EQ(blocking_mask_for_address(r.options, 0, 0x10004), 0xFFu)
                          << "the first entry wins";
                    }},
        KeywordCase{"paging stores the mask, its complement and the value",
                    {"ADDRESS_PAGING=FFFF0000/00008000/"},
                    false,
                    [](const HeaderRead& r) {
                      EXPECT_TRUE(r.options.paging.on);
                      EXPECT_EQ(r.options.paging.select_mask, 0xFFFF0000u);
                      // Derived from the first field, ~0xFFFF0000; the line's second field is the
                      // page offset and not this mask.
                      EXPECT_EQ(r.options.paging.offset_mask, 0x0000FFFFu);
                      EXPECT_EQ(r.options.paging.page_offset, 0x8000u);
                    }},
        KeywordCase{"forced entries 1 to 24 only",
                    {"FORCE_TABLE_ADDR=0000000F/20000101/", "FORCE_TABLE_ADDR=0000001A/20000201/",
                     "FORCE_TABLE_ADDR=00000019/20000301/"},
                    false,
                    [](const HeaderRead& r) {
                      // The entry number is hexadecimal and counts from 1: 0F is entry 15, stored
                      // at index 14. 1A is 26 and 19 is 25, both past the last entry 24, and they
                      // are dropped without an error.
                      EXPECT_TRUE(r.options.forced_table);
                      EXPECT_EQ(r.options.forced_entries[14], 0x20000101u);
                      // Walks the whole table, so an out-of-range number that landed in some other
                      // entry would show.
                      for (std::size_t i = 0; i < r.options.forced_entries.size(); ++i) {
                        if (i != 14) {
                          EXPECT_EQ(r.options.forced_entries[i], 0u) << "entry " << i + 1;
                        }
                      }
                    }},
        KeywordCase{"the first PARAM= of a word wins; a bad value marks nothing",
                    {"PARAM=3/00000011/", "PARAM=3/00000022/", "PARAM=5/0000XX00/", "PARAM=8/00000001/"},
                    false,
                    [](const HeaderRead& r) {
                      // The second PARAM=3 is read without an error but does not overwrite 0x11.
                      EXPECT_EQ(r.options.parameter_words[3], 0x11u);
                      // The word stays empty rather than 0, so it can be told from a parameter
                      // given as 0. Unlike a time-out that does not read, the bad value leaves the
                      // error flag clear.
                      EXPECT_FALSE(r.options.parameter_words[5].has_value());
                    }},
        KeywordCase{"acting keywords go into the script in file order",
                    {"WRITE_LONG=12345678/40048000/", "DELAY=0250/", "WRITE_BYTE=5A/40048004/",
                     "WRITE_WORD=BEEF/40048006/", "PUT_REGFILE=0D/20001000/", "SET_PC_AND_RUN=20000101/",
                     "WAIT_VALUE_TIMEOUT=w/40048008/0000FF00/00000100/00000050/", "WAIT_VALUE_TIMEOUT=Q/"},
                    false,
                    [](const HeaderRead& r) {
                      using namespace kv::prog::algo;
                      // Eight lines make seven steps: the last, WAIT_VALUE_TIMEOUT=Q/, adds none
                      // and raises no error.
                      ASSERT_EQ(r.script.size(), 7u);
                      // std::get throws when the step holds another type, so each of these reads
                      // also checks the kind of step at that position.
                      const auto& long_write = std::get<WriteMemoryStep>(r.script[0]);
                      EXPECT_EQ(long_write.width, 4);
                      EXPECT_EQ(long_write.value, 0x12345678u);
                      EXPECT_EQ(long_write.address, 0x40048000u);
                      // The delay is decimal: 0250 is 250 ms, where hexadecimal would give 592.
                      EXPECT_EQ(std::get<DelayStep>(r.script[1]).milliseconds, 250);
                      EXPECT_EQ(std::get<WriteMemoryStep>(r.script[2]).value, 0x5Au);
                      EXPECT_EQ(std::get<WriteMemoryStep>(r.script[3]).address, 0x40048006u);
                      // The register number is hexadecimal, 0D being 13.
                      EXPECT_EQ(std::get<PutRegisterStep>(r.script[4]).number, 13);
                      EXPECT_EQ(std::get<SetPcAndRunStep>(r.script[5]).address, 0x20000101u);
                      const auto& wait = std::get<WaitValueStep>(r.script[6]);
                      // The file has a lower-case w; the width letter is stored in upper case,
                      // although keywords themselves are case-sensitive.
                      EXPECT_EQ(wait.width, 'W');
                      EXPECT_EQ(wait.mask, 0xFF00u);
                      // Decimal, while the address, mask and value fields of the same line are
                      // hexadecimal.
                      EXPECT_EQ(wait.timeout_ms, 50);
                    }},
        KeywordCase{"the error flag stops later number fields but not later flags",
                    {"BOUNDARY_MASK=0000Z0FF/", "SET_TIMING=04/", "NO_CRC", "DELAY=0010/"},
                    true,
                    [](const HeaderRead& r) {
                      // The Z makes the field unreadable, so the mask does not count as given and
                      // the error flag goes up.
                      EXPECT_FALSE(r.options.boundary_mask_given);
                      EXPECT_EQ(r.options.set_timing_count, 0) << "read after the error: left as it was";
                      // A keyword without a number field has nothing to read, so it still takes
                      // effect after the error.
                      EXPECT_FALSE(r.options.crc_allowed);
                      // The DELAY line is well formed but comes after the error, so its number is
                      // not read and no step is made.
                      EXPECT_TRUE(r.script.empty());
                      EXPECT_EQ(r.invalid_line, "BOUNDARY_MASK=0000Z0FF/") << "only the first bad line";
                    }},
        KeywordCase{"a test value record",
                    {"TEST_VALUE=01/0000040C/000000FF/000000FE/03/003/002/  Secure the part? /"},
                    false,
                    [](const HeaderRead& r) {
                      ASSERT_EQ(r.options.test_values.size(), 1u);
                      const auto& t = r.options.test_values[0];
                      EXPECT_EQ(t.kind, 1);
                      EXPECT_EQ(t.address, 0x40C);
                      EXPECT_EQ(t.value, 0xFE);
                      EXPECT_EQ(t.dialog_type, 3);
                      // Buttons are a set of bits: 003 is bits 0 and 1 together.
                      EXPECT_EQ(t.buttons, 3);
                      EXPECT_EQ(t.answer, 2);
                      // The text is taken by its stored length, here 16. The blanks around it are
                      // trimmed and those between the words stay.
                      EXPECT_EQ(std::string(t.message, t.message_length), "Secure the part?");
                    }},
        KeywordCase{"test value limits: an empty button set is OK, odd answers and dialogs 0",
                    {"TEST_VALUE=00/00000400/000000FF/000000FE/07/000/00B/text/"},
                    false,
                    [](const HeaderRead& r) {
                      ASSERT_EQ(r.options.test_values.size(), 1u);
                      // An empty set, 000, turns into bit 2 alone, which is the OK button.
                      EXPECT_EQ(r.options.test_values[0].buttons, 1u << 2);
                      // Answer 00B and dialog 07 fall back to 0 without an error, whereas an
                      // unknown kind, in the next case, rejects the whole record.
                      EXPECT_EQ(r.options.test_values[0].answer, 0);
                      EXPECT_EQ(r.options.test_values[0].dialog_type, 0);
                    }},
        KeywordCase{"a test value of an unknown kind",
                    {"TEST_VALUE=02/00000400/000000FF/000000FE/01/004/000/x/"},
                    true,
                    [](const HeaderRead& r) { EXPECT_TRUE(r.options.test_values.empty()); }},
        KeywordCase{"the version text needs its point",
                    {"REQUIRES_PROG_VERSION=6-90/"},
                    true,
                    [](const HeaderRead& r) { EXPECT_FALSE(r.required_version.has_value()); }},
        KeywordCase{"a newer engine version is refused",
                    {"REQUIRES_PROG_VERSION=6.90/"},
                    false,
                    [](const HeaderRead& r) { EXPECT_EQ(r.required_version, "6.90"); }},
        KeywordCase{"older versions load",
                    {"REQUIRES_PROG_VERSION=6.83/", "REQUIRES_PROG_VERSION=5.10/"},
                    false,
                    [](const HeaderRead& r) { EXPECT_FALSE(r.required_version.has_value()); }},
        KeywordCase{"the first code line is the algorithm address, masked by an earlier section mask",
                    {"SRECORD_SECTION_MASK=0000FFFF/", s_record('3', 0x20000400, {1, 2}),
                     s_record('3', 0x20000000, {3})},
                    false,
                    [](const HeaderRead& r) { EXPECT_EQ(r.algorithm_address, 0x400u); }},
        KeywordCase{
            "a code line whose checksum fails", {"S3090000000001020304FF"}, true, [](const HeaderRead& r) {
              // The bytes 09, 01, 02, 03 and 04 add up to 0x13, so the checksum would have to be
              // EC and not FF. The rejected line must not leave its address behind.
              EXPECT_FALSE(r.algorithm_address.has_value());
            }}));

// Ranges join when one ends right before the other starts. 0x2000 extends the first range upwards,
// then 0x800 to 0xFFF extends it downwards, and 0x8000 touches nothing and gets its own entry.
TEST(RangeMerging, JoinsNeighboursOnEitherSide) {
  const HeaderRead read =
      read_lines({"PRESERVE_RANGE=00001000/00001FFF/", "PRESERVE_RANGE=00002000/00002FFF/",
                  "PRESERVE_RANGE=00000800/00000FFF/", "PRESERVE_RANGE=00008000/00008FFF/"});
  ASSERT_EQ(read.options.preserve_ranges.size(), 2u);
  // The joined range keeps its place in the table; only its bounds move.
  EXPECT_EQ(read.options.preserve_ranges[0].start, 0x800u);
  EXPECT_EQ(read.options.preserve_ranges[0].end, 0x2FFFu);
  EXPECT_EQ(read.options.preserve_ranges[1].start, 0x8000u);
}

// The verify keepout lines and the ADDR_RANGE lines hold the same two neighbouring ranges, so the
// difference in the result comes from the keyword alone.
TEST(RangeMerging, KeepoutTablesMergeButAddressRangesDoNot) {
  const HeaderRead read =
      read_lines({"VERIFY_KEEPOUT_RANGE=00000000/000000FF/", "VERIFY_KEEPOUT_RANGE=00000100/000001FF/",
                  "CRC_KEEPOUT_RANGE=00000010/0000001F/", "ADDR_RANGE=00000000/000000FF/",
                  "ADDR_RANGE=00000100/000001FF/"});
  ASSERT_EQ(read.options.verify_keepout_ranges.size(), 1u);
  EXPECT_EQ(read.options.verify_keepout_ranges[0].end, 0x1FFu);
  // Each keepout keyword has its own table: the verify ranges do not turn up here.
  EXPECT_EQ(read.options.crc_keepout_ranges.size(), 1u);
  EXPECT_EQ(read.options.address_ranges.size(), 2u);
}

TEST(RangeMerging, PreserveRangesAreLeftAloneWhileKept) {
  HeaderRead read;
  // Has to be set before the line is read, as it decides what reading the line does.
  read.keep_preserved = true;
  read_header_line("PRESERVE_RANGE=00001000/00001FFF/", read);
  EXPECT_TRUE(read.options.preserve_ranges.empty());
}

// One line per table beyond its capacity is an invalid line, never a write past the table.
TEST(TableCapacity, ALineBeyondACapacityIsInvalid) {
  // Plain function pointers, which only lambdas without captures convert to; the lines therefore
  // take their helper from a static and not from a capture.
  struct Table {
    std::string (*line)(int i);
    std::size_t capacity;
    std::size_t (*size)(const HeaderRead&);
  };
  // Turns i into the eight hex digits of i * 0x100, so 3 gives 00000300; the ninth character is
  // the null.
  auto hex8 = [](int i) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(i) * 0x100u);
    return std::string(text);
  };
  // Static storage lets the lambdas below use it without capturing it.
  static std::function<std::string(int)> h = hex8;
  // The preserve ranges are single addresses 0x200 apart. If they touched, they would merge into
  // one entry and the table would never fill.
  const Table tables[] = {
      {[](int i) { return "PRESERVE_RANGE=" + h(2 * i) + "/" + h(2 * i) + "/"; }, 15,
       [](const HeaderRead& r) { return r.options.preserve_ranges.size(); }},
      {[](int i) { return "MOVE_ADDRESSES=" + h(i) + "/" + h(i) + "/" + h(i) + "/"; }, 16,
       [](const HeaderRead& r) { return r.options.moves.size(); }},
      {[](int i) { return "BLOCKING_MASK=" + h(i) + "/"; }, 16,
       [](const HeaderRead& r) { return r.options.blocking_masks.size(); }},
      {[](int i) { return "ADDR_RANGE=" + h(i) + "/" + h(i) + "/"; }, 32,
       [](const HeaderRead& r) { return r.options.address_ranges.size(); }},
      {[](int i) { return "TEST_VALUE=00/" + h(i) + "/000000FF/00000000/01/004/000/m/"; }, 24,
       [](const HeaderRead& r) { return r.options.test_values.size(); }},
  };
  for (const Table& table : tables) {
    HeaderRead read;
    // Fills the table exactly, so the check after it proves that the last slot can still be used.
    for (std::size_t i = 0; i < table.capacity; ++i) read_header_line(table.line(static_cast<int>(i)), read);
    EXPECT_FALSE(read.error) << table.line(0);
    // Lines count from 0, so this is the first one that finds no room.
    const std::string extra = table.line(static_cast<int>(table.capacity));
    read_header_line(extra, read);
    EXPECT_TRUE(read.error) << extra;
    EXPECT_EQ(read.invalid_line, extra);
    // The refused line neither grows the table nor pushes an entry out.
    EXPECT_EQ(table.size(read), table.capacity) << extra;
  }
}

// Every table must live in the HeaderRead. One kept in static storage would still hold the first
// pass's entries, and the second pass would come out longer.
TEST(HeaderRead, ReadingTheSameFileTwiceGivesTheSameTables) {
  const std::vector<std::string> file = {"PRESERVE_RANGE=00001000/00001FFF/", "ADDR_RANGE=00000000/000000FF/",
                                         "MOVE_ADDRESSES=00000000/000000FF/00001000/",
                                         "BLOCKING_MASK=000000FF/"};
  const HeaderRead first = read_lines(file);
  const HeaderRead second = read_lines(file);
  EXPECT_EQ(first.options.address_ranges, second.options.address_ranges);
  EXPECT_EQ(first.options.blocking_masks, second.options.blocking_masks);
  EXPECT_EQ(first.options.preserve_ranges.size(), second.options.preserve_ranges.size());
  EXPECT_EQ(first.options.moves.size(), second.options.moves.size());
}

// The major number is compared as a number, so 10.0 is newer although its text sorts before 6. A
// single minor digit counts as tenths: 6.9 ranks as 6.90 and is newer than 6.83, while 6.8 ranks
// as 6.80 and is not.
TEST(VersionRule, ComparesMajorAndMinorAsNumbers) {
  struct Case {
    const char* text;
    // Empty means the text is not a version at all, for want of a number before the point (x.83)
    // or of the point itself (683).
    std::optional<bool> newer;
  };
  for (const Case& c :
       {Case{"6.90", true}, Case{"6.83", false}, Case{"5.10", false}, Case{"10.0", true}, Case{"6.9", true},
        Case{"7.00", true}, Case{"6.8", false}, Case{"x.83", std::nullopt}, Case{"683", std::nullopt}}) {
    EXPECT_EQ(kv::prog::algo::version_newer_than_engine(c.text), c.newer) << c.text;
  }
}

}  // namespace
