// The fixed-column reader of the trim, base-address, range and partition
// lines of a flash algorithm file.
#include <gtest/gtest.h>

#include <string>

#include "algorithm_lines.h"
#include "kv/session/algorithm_line.h"

namespace kv::session {
namespace {

using testing::address_range_line;
using testing::put_at;
using testing::trim_range_line;
using testing::zunfo_trim_line;

// Runs each table line through parse_algorithm_line and compares every field of the result, not
// only those the line is about. The case defaults are zero or empty, so a field left out of a row
// is checked to stay at that value. Most column-bound lines come from the builders in
// algorithm_lines.h, while the broken ones are written out by hand. A recognised kind and a
// problem can occur together, so the two are checked separately.
TEST(AlgorithmLine, FieldsAtTheirPositions) {
  using Kind = AlgorithmLineKind;
  struct Case {
    std::string line;
    Kind kind;
    std::uint32_t number = 0;
    AddressRange range{};
    long double low = 0, high = 0, reference = 0;
    // Only the presence of a problem text is compared. 09BIT_TRIM=00000102, with its digits right
    // after the key instead of at column 51, keeps the kind trim_value but gives number 0 and a
    // problem.
    bool problem = false;
  };
  // An address range with an empty last field is 11+8+1+8+1+2+1+8+1 = 41 characters long, so its
  // type and mask stay 0; one more digit makes 42 and both are read. ICS_RANGE values come out as
  // a tenth of their digits: 000320000 gives 32000.
  const Case cases[] = {
      {zunfo_trim_line("0000ABCD"), Kind::trim_value, 0xABCD},
      {put_at("09BIT_TRIM=", 51, "00000102"), Kind::trim_value, 0x102},
      {put_at("09QD4_TRIM=", 35, "7F"), Kind::trim_value, 0x7F},
      {"09BIT_TRIM=00000102", Kind::trim_value, 0, {}, 0, 0, 0, true},
      {"NO_BASE_ADDRESS=10000000/", Kind::base_address, 0x10000000},
      {"NO_BASE_ADDRESS=1000000/", Kind::other, 0, {}, 0, 0, 0, true},
      {"NO_BASE_ADDRESS", Kind::other, 0, {}, 0, 0, 0, true},
      {address_range_line("00000000", "0001FFFF", "01", "FFFFFC00", "00000007"),
       Kind::address_range,
       0,
       {0, 0x1FFFF, 1, 0xFFFFFC00, 7}},
      // Up to 41 characters a range has no type, mask or extra.
      {address_range_line("00000000", "0001FFFF", "01", "FFFFFC00", ""),
       Kind::address_range,
       0,
       {0, 0x1FFFF, 0, 0, 0}},
      {address_range_line("00000000", "0001FFFF", "01", "FFFFFC00", "0"),
       Kind::address_range,
       0,
       {0, 0x1FFFF, 1, 0xFFFFFC00, 0}},
      {"ADDR_RANGE=0000000G/0001FFFF/", Kind::address_range, 0, {0, 0x1FFFF}, 0, 0, 0, true},
      {"ADDR_RANGE=00000000/0001FFFF", Kind::other, 0, {}, 0, 0, 0, true},
      {"ADDR_RANGE=", Kind::other, 0, {}, 0, 0, 0, true},
      {trim_range_line("  655360", "40000000", "   32768"), Kind::trim_range, 0, {}, 655360, 40000000, 32768},
      {trim_range_line("   1.5e3", "20000000", "32768.25"),
       Kind::trim_range,
       0,
       {},
       1500,
       20000000,
       32768.25L},
      {trim_range_line("  12 34", "20000000", "x"), Kind::trim_range, 0, {}, 0, 20000000, 0, true},
      {"TRIM_RANGE=abc", Kind::other, 0, {}, 0, 0, 0, true},
      {"ICS_RANGE=000320000/000400000/000000020", Kind::ics_range, 0, {}, 32000, 40000, 2},
      {"ICS_RANGE=000320000/000400000/", Kind::ics_range, 0, {}, 32000, 40000, 0, true},
      {"  USER=PA Partition ; the device can partition", Kind::partition_support},
      {"; TRIM_RANGE=  655360/40000000/   32768", Kind::other},
      {"trim_range=  655360/40000000/   32768", Kind::other},
      {zunfo_trim_line("0000ABCD;") + "0001", Kind::trim_value, 0xABCD},
      {"", Kind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const AlgorithmLine line = parse_algorithm_line(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.number, c.number);
    EXPECT_EQ(line.range.start, c.range.start);
    EXPECT_EQ(line.range.end, c.range.end);
    EXPECT_EQ(line.range.type, c.range.type);
    EXPECT_EQ(line.range.sector_mask, c.range.sector_mask);
    EXPECT_EQ(line.range.extra, c.range.extra);
    // Exact comparison works for these floating-point fields because the expected values, 32768.25
    // included, have exact binary forms.
    EXPECT_EQ(line.low, c.low);
    EXPECT_EQ(line.high, c.high);
    EXPECT_EQ(line.reference, c.reference);
    EXPECT_EQ(!line.problem.empty(), c.problem) << line.problem;
  }
}

}  // namespace
}  // namespace kv::session
