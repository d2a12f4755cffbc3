// Trim values, algorithm ranges and preserve settings from real algorithm
// files and the host's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "algorithm_lines.h"
#include "kv/session/option_fields.h"
#include "kv/session/trim_settings.h"
#include "options_fixture.h"

namespace kv::session {
namespace {

using testing::address_range_line;
using testing::trim_range_line;
using testing::zunfo_trim_line;

class TrimSettings : public ::testing::Test, public testing::OptionsFixture {};

TEST_F(TrimSettings, TrimRangeHighChoosesTheDivisor) {
  struct Case {
    const char* high;
    long double divisor;
    bool possible;
  };
  // Only the high end differs between the cases. The two accepted values each select a divisor;
  // another value leaves it at 1 and rules trimming out, even when it is just one above an
  // accepted one.
  for (const Case& c : {Case{"40000000", 1024, true}, Case{"20000000", 512, true}, Case{"30000000", 1, false},
                        Case{"40000001", 1, false}}) {
    SCOPED_TRACE(c.high);
    // Set again for each case, so that a refused range can be seen to clear it and an accepted one
    // to leave it alone.
    state.custom_trim = 1;
    write_algorithm({zunfo_trim_line("0000002A"), trim_range_line("  655360", c.high, "   32768")});
    Apply_Trim_Parameters(state);
    const AlgorithmSettings& s = algorithm_settings();
    EXPECT_EQ(s.divisor, c.divisor);
    // The form is noted even for a refused range: it tells which kind of line was read, not
    // whether its numbers can be used.
    EXPECT_TRUE(s.trim_range_form);
    EXPECT_EQ(trim_possible(state) != 0, c.possible);
    if (!c.possible) {
      EXPECT_EQ(s.trim_low, 0);
      EXPECT_EQ(s.trim_high, 0);
      EXPECT_EQ(state.custom_trim, 0);
      continue;
    }
    // The divisor scales both ends of the range but not the reference. With 1024 the low end is
    // 655360 / 1024 = 640 and the high end 40000000 / 1024 = 39062.5; with 512 they are 1280 and
    // again 39062.5.
    EXPECT_EQ(get_trim(state, TrimField::range_low), 655360 / c.divisor);
    EXPECT_EQ(get_trim(state, TrimField::range_high), std::stold(c.high) / c.divisor);
    EXPECT_EQ(get_trim(state, TrimField::reference), 32768);
    // The trim line's 0000002A is hexadecimal, 42. With divisor 1024 the value is 42 x 32768 /
    // 1024 = 1344, with 512 it is 2688.
    EXPECT_EQ(get_trim(state, TrimField::value), 42 * 32768 / c.divisor);
    EXPECT_EQ(state.custom_trim, 1);
  }
}

TEST_F(TrimSettings, TheValueToProgramFollowsTheFormOfTheLastRangeLine) {
  write_algorithm({zunfo_trim_line("0000002A"), trim_range_line("  655360", "40000000", "   32768")});
  Apply_Trim_Parameters(state);
  set_trim(state, TrimField::requested_frequency, 35000);
  Compute_Trim_Value(state);
  // 35000 x 1024 / 32768 = 1093.75, so the fraction must survive. Trim_Frequency_Of_Value applies
  // the inverse ratio: 1344 x 32768 / 1024 = 43008.
  EXPECT_EQ(get_trim(state, TrimField::value_to_program), 35000.0L * 1024 / 32768);
  EXPECT_EQ(Trim_Frequency_Of_Value(state, 1344), 1344.0L * 32768 / 1024);

  // An ICS line after it turns the trim range form off: tenths, no divisor.
  write_algorithm({zunfo_trim_line("0000002A"), trim_range_line("  655360", "40000000", "   32768"),
                   "ICS_RANGE=000320000/000400000/000000020"});
  Apply_Trim_Parameters(state);
  EXPECT_FALSE(algorithm_settings().trim_range_form);
  // 320000 tenths are 32000. The last field, 20, is 2 in the same unit, which turns the trim
  // line's 42 into 42 / 2 = 21.
  EXPECT_EQ(get_trim(state, TrimField::range_low), 32000);
  EXPECT_EQ(get_trim(state, TrimField::value), 21);
  Compute_Trim_Value(state);
  // The requested frequency was set before the second Apply_Trim_Parameters and is still held, so
  // the result is 35000 x 2 = 70000.
  EXPECT_EQ(get_trim(state, TrimField::value_to_program), 35000.0L * 2);
}

TEST_F(TrimSettings, NoFileOrNoUsableTrimMeansNoTrim) {
  // In order: no file at all, a range without a trim line, a range whose low end equals its high
  // end, a reference below one, and a range line spelled by hand instead of built by
  // trim_range_line. Each must end in the same state.
  const std::vector<std::vector<std::string>> files = {
      {},
      {trim_range_line("  655360", "40000000", "   32768")},
      {zunfo_trim_line("0000002A"), trim_range_line("40000000", "40000000", "   32768")},
      {zunfo_trim_line("0000002A"), trim_range_line("  655360", "40000000", "     0.5")},
      {zunfo_trim_line("0000002A"), "TRIM_RANGE=  655360 40000000    32768"},
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(i);
    // The file is removed rather than written empty, so the first pass covers a file that cannot
    // be opened.
    if (i == 0) {
      std::remove(dir.file("flash.alg").c_str());
    } else {
      write_algorithm(files[i]);
    }
    state.custom_trim = 1;
    // The 7 is a marker. Compute_Trim_Value must leave the field as it was when no trim is
    // possible, not store a zero or divide by an unset reference.
    set_trim(state, TrimField::value_to_program, 7);
    Apply_Trim_Parameters(state);
    Compute_Trim_Value(state);
    EXPECT_EQ(trim_possible(state), 0);
    EXPECT_EQ(state.custom_trim, 0);
    EXPECT_EQ(get_trim(state, TrimField::value_to_program), 7);
    EXPECT_EQ(Trim_Frequency_Of_Value(state, 1000), 0);
  }
}

TEST_F(TrimSettings, TheAlgorithmFileComesFromTheIndexOrTheUsersChoice) {
  // Slots count from 0 but the index counts from 1 for alternatives: index 2 reads slot 1 and
  // index 10 reads slot 9. Index 0 stands for the default file.
  assign(device.alternative_algorithms[1], "second.alg");
  assign(device.alternative_algorithms[9], "../outside.alg");
  write_algorithm({"NO_BASE_ADDRESS=00001000/"});
  // Each file has a base address of its own, so the base found after loading tells which file was
  // read.
  write_algorithm({"NO_BASE_ADDRESS=00002000/"}, "second.alg");
  const std::string own = dir.write_file("own/choice.alg", "NO_BASE_ADDRESS=00003000/\n");
  struct Case {
    std::uint8_t index;
    bool use_own;
    std::string own_path;
    std::uint32_t base;
  };
  // Index 15 has no slot and falls back to the default file, while index 10 names a path leading
  // out of the folder and loads nothing, leaving base 0. The user's own file wins over index 2,
  // but if it does not exist the indexed file is used.
  for (const Case& c : {Case{0, false, "", 0x1000}, Case{2, false, "", 0x2000}, Case{15, false, "", 0x1000},
                        Case{10, false, "", 0}, Case{2, true, own, 0x3000},
                        Case{0, true, dir.file("own/none.alg"), 0x1000}}) {
    SCOPED_TRACE(std::to_string(c.index) + " " + c.own_path);
    algorithm_index(state) = c.index;
    use_alternative_algorithm(state) = c.use_own;
    assign(alternative_algorithm_path(state), c.own_path);
    Load_Trim_Parameters(state);
    EXPECT_EQ(algorithm_settings().base_address, c.base);
  }
}

TEST_F(TrimSettings, HostSettingsOfTrimAndPreserveRanges) {
  // An index is never stored unchecked: 12 comes out as 2, and both a negative number and a text
  // that is no number become 0.
  for (const auto& [text, index] :
       {std::pair{"12", 2}, std::pair{"-3", 0}, std::pair{"7", 7}, std::pair{"x", 0}}) {
    sandbox.host.set_setting("KVDEBUG", "CURRENT_ALGORITHM_INDEX", text);
    sandbox.host.set_setting("KVDEBUG", "DOTRIM", "1");
    Read_Trim_Settings(state);
    EXPECT_EQ(algorithm_index(state), index) << text;
    EXPECT_EQ(state.do_trim, 1);
  }

  write_algorithm(
      {"NO_BASE_ADDRESS=10000000/", address_range_line("00000000", "0001FFFF", "00", "FFFFFC00", "0")});
  Load_Trim_Parameters(state);
  // Filled by hand because no PRESERVE2 keys are set; the checks at the end need values that a
  // default or a subtracted base would visibly change.
  range(2) = {0x100, 0x1FF, 1};
  sandbox.host.set_setting("KVDEBUG", "PRESERVE1_START", "$10001000");
  sandbox.host.set_setting("KVDEBUG", "PRESERVE1_END", "$10001FFF");
  sandbox.host.set_setting("KVDEBUG", "PRESERVE1_ACTIVE", "1");
  Read_Preserve_Settings(state);
  EXPECT_EQ(held(1).start, 0u) << "only for a GDB configuration";

  sandbox.host.set_setting("KVDEBUG", "IS_GDB_CONFIG", "1");
  Read_Preserve_Settings(state);
  // The settings hold absolute addresses and the ranges hold offsets from the algorithm's base:
  // 0x10001000 - 0x10000000 = 0x1000, and likewise 0x1FFF for the end.
  EXPECT_EQ(held(1).start, 0x1000u);
  EXPECT_EQ(held(1).end, 0x1FFFu);
  EXPECT_EQ(held(1).enabled, 1);
  // Absent keys keep what the range holds, base address or not.
  EXPECT_EQ(held(2).start, 0x100u);
  EXPECT_EQ(held(2).end, 0x1FFu);
  EXPECT_EQ(held(2).enabled, 1);
}

TEST_F(TrimSettings, RangesOfTheAlgorithmFile) {
  std::vector<std::string> lines = {"NO_BASE_ADDRESS=10000000/",
                                    address_range_line("00000000", "0001FFFF", "01", "FFFFFC00", "00000000"),
                                    "USER=PA Partition"};
  // With the line above this makes 33 range lines, and the list is expected to stop at
  // kMaxAlgorithmRanges.
  for (int i = 0; i < 32; ++i)
    lines.push_back(address_range_line("00100000", "001FFFFF", "00", "FFFFF000", "0"));
  write_algorithm(lines);
  Load_Trim_Parameters(state);
  // The reference is read again after the second load below, so loading has to update this one
  // object in place.
  const AlgorithmSettings& s = algorithm_settings();
  EXPECT_EQ(s.ranges.size(), kMaxAlgorithmRanges);
  // File addresses are relative: the base is added to both ends, 0x10000000 + 0x1FFFF =
  // 0x1001FFFF.
  EXPECT_EQ(s.ranges[0].start, 0x10000000u);
  EXPECT_EQ(s.ranges[0].end, 0x1001FFFFu);
  EXPECT_EQ(s.first_range_start, 0x10000000u);
  EXPECT_TRUE(s.partition_capable);
  EXPECT_TRUE(s.partition_supported);
  // Neither result carries the base address: 0 stays 0 although the first range is stored as
  // starting at 0x10000000.
  EXPECT_EQ(Default_Range_Address(0), 0u);
  EXPECT_EQ(Default_Range_Address(0x1234), 0x1234u);

  // This file has neither the 01 field, the partition line nor a base address. Capability and base
  // must follow the new file instead of lingering from the old one.
  write_algorithm({address_range_line("00000000", "0001FFFF", "00", "FFFFFC00", "0")});
  Load_Trim_Parameters(state);
  EXPECT_FALSE(s.partition_capable);
  EXPECT_TRUE(s.partition_supported) << "once supported, for the library's life";
  EXPECT_EQ(s.base_address, 0u);
}

TEST_F(TrimSettings, SnapToSector) {
  // The mask gives the sector size: FFFFFC00 means 0x400 bytes and FFFFF000 means 0x1000. The
  // second range starts off a sector border on purpose, and the last one has an empty final field.
  write_algorithm({address_range_line("00000000", "0001FFFF", "01", "FFFFFC00", "00000000"),
                   address_range_line("00020100", "0002FFFF", "00", "FFFFF000", "00000000"),
                   address_range_line("80000000", "8001FFFF", "00", "FFFFF000", "00000000"),
                   address_range_line("00040000", "0004FFFF", "00", "FFFFF000", "")});
  Load_Trim_Parameters(state);
  struct Case {
    std::uint32_t address;
    bool end;
    bool found;
    std::uint32_t snapped;
  };
  // A start snaps down and an end snaps up to the sector's last byte: 0x1234 gives 0x1000 and
  // 0x13FF. Masking 0x20123 gives 0x20000, which lies before its range, so the start is held at
  // 0x20100. The 0x8000xxxx cases fail if addresses are compared as signed. 0x30000 lies between
  // ranges, and 0x40010 is only covered by the line with the empty field, which does not count.
  for (const Case& c :
       {Case{0x1234, true, true, 0x13FF}, Case{0x1234, false, true, 0x1000}, Case{0, false, true, 0},
        Case{0, true, true, 0x3FF}, Case{0x20123, false, true, 0x20100}, Case{0x20123, true, true, 0x20FFF},
        Case{0x80001234, false, true, 0x80001000}, Case{0x8001FFFF, true, true, 0x8001FFFF},
        Case{0x30000, false, false, 0x30000}, Case{0x40010, false, false, 0x40010}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.address << (c.end ? " end" : " start"));
    std::uint32_t address = c.address;
    // The address is changed in place, and must keep its value when no sector is found.
    EXPECT_EQ(Snap_To_Sector(address, c.end), c.found);
    EXPECT_EQ(address, c.snapped);
  }
}

TEST(MergeRanges, RangeOneGrowsOverWhatItTouches) {
  struct Case {
    std::uint32_t s1, e1, s2, e2;
    bool overlap;
    std::uint32_t merged_start, merged_end;
  };
  // Ends are inclusive. 0x1FFF next to 0x2000 is adjacent but shares no byte, so nothing merges;
  // sharing the single byte 0x1FFF is enough. The last case crosses 0x90000000 and needs unsigned
  // comparison.
  for (const Case& c : {Case{0x1000, 0x1FFF, 0x1800, 0x2FFF, true, 0x1000, 0x2FFF},
                        Case{0x1800, 0x2FFF, 0x1000, 0x1FFF, true, 0x1000, 0x2FFF},
                        Case{0x1000, 0x4FFF, 0x2000, 0x2FFF, true, 0x1000, 0x4FFF},
                        Case{0x2000, 0x2FFF, 0x1000, 0x4FFF, true, 0x1000, 0x4FFF},
                        Case{0x1000, 0x1FFF, 0x2000, 0x2FFF, false, 0x1000, 0x1FFF},
                        Case{0x1000, 0x1FFF, 0x1FFF, 0x1FFF, true, 0x1000, 0x1FFF},
                        Case{0x90000000, 0x9000FFFF, 0x8FFF0000, 0x90000000, true, 0x8FFF0000, 0x9000FFFF}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.s1 << "-" << c.e1 << " " << c.s2 << "-" << c.e2);
    std::uint32_t start = c.s1, end = c.e1;
    EXPECT_EQ(Merge_Ranges(start, end, c.s2, c.e2), c.overlap);
    EXPECT_EQ(start, c.merged_start);
    EXPECT_EQ(end, c.merged_end);
  }
}

TEST_F(TrimSettings, DefaultsPutThePreserveRangesAtTheFirstRange) {
  write_algorithm({address_range_line("00008000", "0001FFFF", "00", "FFFFFC00", "0"),
                   zunfo_trim_line("0000002A"), trim_range_line("  655360", "40000000", "   32768")});
  // Differing, enabled ranges, so that each of the three has something to lose in the reset.
  for (int n = 1; n <= 3; ++n) range(n) = {0x100u * n, 0x1FFu * n, 1};
  range(4) = {0x5000, 0x6000, 1};
  // The test makes no load call of its own before this: the reset has to bring in the algorithm
  // file's values.
  Reset_Programming_Ranges(state);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(held(n).start, 0x8000u);
    // Start and end are equal and the range is disabled, so nothing is preserved until the user
    // sets a range. Range 4 is outside the reset and keeps its values.
    EXPECT_EQ(held(n).end, 0x8000u);
    EXPECT_EQ(held(n).enabled, 0);
  }
  EXPECT_EQ(held(4).start, 0x5000u);
  // The requested frequency starts as the file's own trim value, 42 x 32768 / 1024 = 1344.
  EXPECT_EQ(get_trim(state, TrimField::requested_frequency), 1344);
}

TEST(ExtendedFields, TenBytesAtTheirOffsetsReadBackEqual) {
  vesk_data_struct state{};
  const struct {
    TrimField field;
    std::size_t offset;
    long double value;
  } fields[] = {
      {TrimField::value, 364, 1.0L / 3},
      {TrimField::reference, 374, 32768.25L},
      {TrimField::range_high, 384, 39062.5L},
      {TrimField::range_low, 394, -0.0L},
      {TrimField::value_to_program, 404, 1e4000L},
      {TrimField::requested_frequency, 414, 0x1.fffffffffffffffep+16383L},
  };
  // All fields are written before any is read, so a write that spills over into its neighbour
  // shows up.
  for (const auto& f : fields) set_trim(state, f.field, f.value);
  for (const auto& f : fields) {
    SCOPED_TRACE(f.offset);
    long double stored = 0;
    std::memcpy(&stored, reinterpret_cast<const std::uint8_t*>(&state) + f.offset, 10);
    EXPECT_EQ(stored, f.value);
    EXPECT_EQ(get_trim(state, f.field), f.value);
    // Negative zero compares equal to zero, so only the sign bit shows whether it was kept.
    EXPECT_EQ(std::signbit(get_trim(state, f.field)), std::signbit(f.value));
  }
}

}  // namespace
}  // namespace kv::session
