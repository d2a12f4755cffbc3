// Bit fields read and written by their place in the bytes that hold them, in
// both byte orders; and the place a watch of a member takes from its type.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kv/command/bit_field_value.h"
#include "kv/command/watch_expression.h"
#include "kv/dbinfo/per_core.h"
#include "kv/dbinfo/record_trees.h"
#include "kv/dbinfo/type_lookup.h"
#include "kv/testing/shared_sandbox.h"
#include "symbol_database.h"

namespace kv::command {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// One row of the table below, checked in both directions: held is what reading kBytes at place
// must give, and after is the whole array once written has gone in, so a stray change to a
// neighbouring bit shows too.
struct FieldCase {
  BitFieldPlace place;
  std::uint64_t held;     // what the field holds in kBytes
  std::uint64_t written;  // the value written
  Bytes after;            // kBytes with it written
};

constexpr Bytes kBytes = {0xA5, 0x3C, 0x0F, 0xF0};

// Little-endian places count bits from the lowest bit of the first byte, big-endian ones from its
// highest. The place 3+4 in 0xA5 (1010 0101) therefore reads 0x4 in the first order and 0x2 in the
// second. The places 7+9 and 13+6 cross a byte boundary.
TEST(BitFieldValue, OnlyTheFieldsBitsAreReadAndWrittenInEitherByteOrder) {
  const std::vector<FieldCase> cases = {
      {{0, 3, false}, 0x5, 0x6, {0xA6, 0x3C, 0x0F, 0xF0}},
      {{3, 4, false}, 0x4, 0xB, {0xDD, 0x3C, 0x0F, 0xF0}},
      {{7, 9, false}, 0x79, 0x155, {0xA5, 0xAA, 0x0F, 0xF0}},
      {{13, 6, false}, 0x39, 0x3F, {0xA5, 0xFC, 0x0F, 0xF0}},
      {{0, 32, false}, 0xF00F3CA5, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {{0, 3, true}, 0x5, 0x6, {0xC5, 0x3C, 0x0F, 0xF0}},
      {{3, 4, true}, 0x2, 0xB, {0xB7, 0x3C, 0x0F, 0xF0}},
      {{7, 9, true}, 0x13C, 0x155, {0xA5, 0x55, 0x0F, 0xF0}},
      {{13, 6, true}, 0x20, 0x3F, {0xA5, 0x3F, 0xEF, 0xF0}},
      {{0, 32, true}, 0xA53C0FF0, 0x12345678, {0x12, 0x34, 0x56, 0x78}},
      // A value wider than the field keeps only the field's bits.
      {{3, 4, false}, 0x4, 0xFFB, {0xDD, 0x3C, 0x0F, 0xF0}},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.place.bit_offset << "+" << c.place.bit_size
                                      << (c.place.big_endian ? " big" : " little"));
    EXPECT_EQ(extract_bit_field(kBytes, c.place), c.held);
    // A new copy for each case, so that no case sees the bits an earlier one wrote.
    Bytes bytes = kBytes;
    insert_bit_field(bytes, c.place, c.written);
    EXPECT_EQ(bytes, c.after);
    // The round trip expects the written value cut to the field's width: 0xFFB in four bits reads
    // back as 0xB. The mask is built in 64 bits because a 32-bit shift would be undefined for the
    // 32-bit fields.
    EXPECT_EQ(extract_bit_field(bytes, c.place), c.written & ((std::uint64_t{1} << c.place.bit_size) - 1));
  }
  // A size of 0 means that the place can't be read: 60 + 5 ends at bit 65, one past the 64 that
  // eight bytes hold.
  EXPECT_EQ(bytes_holding({60, 5, false}), 0u) << "past eight bytes";
  EXPECT_EQ(bytes_holding({0, 0, false}), 0u) << "no bit field";
}

// installed_ is built from memory_, so memory_ must stay declared before it; members are destroyed
// in reverse order, which ends the installation while the memory still exists.
class BitFieldWatch : public ::testing::Test {
 protected:
  BitFieldWatch() : installed_(memory_) {
    dbinfo::set_debug_file_format(dbinfo::debug_file_format::ELFDWARF);
  }
  kv::testing::SharedSandbox sandbox_;
  symbols::testing::ByteMemory memory_;
  dbinfo::ScopedDebugTargetMemory installed_;
};

TEST_F(BitFieldWatch, AMemberWatchCarriesItsFieldsPlaceAndReadsJustThoseBits) {
  constexpr std::uint32_t kWord = 0x300;
  constexpr std::uint32_t kFlags = 0x301;
  symbols::testing::put_base(kWord, 7, 4);
  // Both bit fields share the word at offset 0 and differ only in their bit places, which are
  // added to the type record below.
  symbols::testing::put_aggregate(kFlags, dbinfo::type_code::structure, 8,
                                  {{"mode", kWord, 0}, {"level", kWord, 0}, {"whole", kWord, 4}});
  dbinfo::debug_more_record& more = *dbinfo::find_type_record(kFlags)->more;
  // These lists run parallel to the member list, so their order must match mode, level, whole. A
  // size of 0 marks a member that is no bit field.
  more.member_bit_sizes = {3, 4, 0};
  more.member_bit_offsets = {0, 3, 0};
  symbols::testing::put_global("flags", kFlags, 0x2000);
  memory_.put_long(0x2000, 0x000000A5);
  memory_.put_long(0x2004, 0x12345678);
  // The trees are built after the symbol is stored, since the expressions below find flags by
  // name.
  dbinfo::build_symbol_tree();
  dbinfo::build_address_tree();
  for (const auto& [expression, size, value] :
       std::vector<std::tuple<const char*, std::uint32_t, std::uint64_t>>{{"flags.mode", 3, 0x5},
                                                                          {"flags.level", 4, 0x4}}) {
    const auto watch = evaluate_watch_expression(expression, dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
    ASSERT_TRUE(watch) << expression;
    EXPECT_EQ(watch->value.bit_size, size) << expression;
    // 0xA5 holds 101 in its low three bits, which is mode 0x5, and 0100 in the next four, which is
    // level 0x4.
    EXPECT_EQ(read_bit_field(watch->value), value) << expression;
  }
  const auto whole = evaluate_watch_expression("flags.whole", dbinfo::SCOPE_RELAX_FOR_SUBROUTINE);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->value.bit_size, 0u);
  // No value comes back although the word at 0x2004 is filled: with a bit size of 0 the bit-field
  // reader declines instead of returning 0.
  EXPECT_EQ(read_bit_field(whole->value), std::nullopt) << "a whole member is read as its type says";
}

}  // namespace
}  // namespace kv::command
