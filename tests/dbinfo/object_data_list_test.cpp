/*
 * Puts small blocks into an ObjectDataList in many arrival orders and checks that they are read
 * back by ascending unsigned address, with equal addresses in order of arrival. Each block carries
 * its arrival number as its two data bytes, which is what tells blocks at one address apart. The
 * helpers put the blocks, rewind the list and walk it with next() until that returns false.
 * Further tests cover puts after a read, data longer than one block, and use after a clear.
 */
#include "kv/dbinfo/object_data_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "kv/testing/shared_sandbox.h"

namespace kv::dbinfo {
namespace {

// A block as read back: its address and the arrival number in its bytes.
using Block = std::pair<std::uint32_t, std::uint16_t>;

void put_numbered(ObjectDataList& list, std::uint32_t address, std::uint16_t number) {
  // Low byte first, the way read_back() joins them again: number 0x0102 is stored as 02 01.
  const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(number),
                                             static_cast<std::uint8_t>(number >> 8)};
  ASSERT_TRUE(list.put(address, bytes));
}

// The list is not const because its read position is kept inside it; rewind() has to come first or
// the walk would go on from wherever that stands.
std::vector<Block> read_back(ObjectDataList& list) {
  std::vector<Block> blocks;
  list.rewind();
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, kMaxObjectBlockBytes> data{};
  while (list.next(address, length, data)) {
    EXPECT_EQ(length, 2);
    blocks.emplace_back(address, static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
  }
  return blocks;
}

// The index in the list of addresses becomes the arrival number, so an expected {0x2000, 2} means
// the third block put.
std::vector<Block> put_all(ObjectDataList& list, const std::vector<std::uint32_t>& addresses) {
  for (std::size_t i = 0; i < addresses.size(); ++i)
    put_numbered(list, addresses[i], static_cast<std::uint16_t>(i));
  return read_back(list);
}

struct OrderCase {
  const char* what;
  std::vector<std::uint32_t> arrivals;
  std::vector<Block> expected;
};

TEST(ObjectDataList, BlocksComeBackInAscendingUnsignedOrderWithEqualAddressesInArrivalOrder) {
  // In the last case 0x100 arrives as numbers 0 and 3 and 0x200 as 2 and 4, and each pair must
  // keep that order. Whoever copies the blocks out in sequence then ends up with the bytes that
  // arrived last.
  const OrderCase cases[] = {
      {"ascending", {0x1000, 0x2000, 0x3000}, {{0x1000, 0}, {0x2000, 1}, {0x3000, 2}}},
      {"descending", {0x3000, 0x2000, 0x1000}, {{0x1000, 2}, {0x2000, 1}, {0x3000, 0}}},
      {"one in the middle", {0x2000, 0x1000, 0x1800}, {{0x1000, 1}, {0x1800, 2}, {0x2000, 0}}},
      {"high addresses are not negative", {0x80000000, 0x00000000}, {{0x00000000, 1}, {0x80000000, 0}}},
      {"equal to the head goes behind it", {0x2000, 0x3000, 0x2000}, {{0x2000, 0}, {0x2000, 2}, {0x3000, 1}}},
      {"equal to the tail goes after it", {0x1000, 0x2000, 0x2000}, {{0x1000, 0}, {0x2000, 1}, {0x2000, 2}}},
      {"equal to a lone head", {0x2000, 0x2000, 0x1000}, {{0x1000, 2}, {0x2000, 0}, {0x2000, 1}}},
      {"overlap written last stays last",
       {0x100, 0x300, 0x200, 0x100, 0x200},
       {{0x100, 0}, {0x100, 3}, {0x200, 2}, {0x200, 4}, {0x300, 1}}},
  };
  for (const OrderCase& c : cases) {
    ObjectDataList list;
    EXPECT_EQ(put_all(list, c.arrivals), c.expected) << c.what;
  }
}

TEST(ObjectDataList, ReadingBackMatchesAStableSortForAnyArrivalOrder) {
  // A fixed seed makes a failing round come up again on the next run.
  std::mt19937 random(32);
  for (int round = 0; round < 200; ++round) {
    // Few distinct addresses, so that equal ones are common; runs up and down.
    std::uniform_int_distribution<std::uint32_t> pick(0, round % 2 == 0 ? 8 : 4000);
    std::vector<std::uint32_t> addresses(1 + round % 60);
    // Every third round is shifted to the sign boundary: a pick of 0 gives 0x7FFFFF00 and a pick
    // of 1 gives 0x80000000, so a signed comparison would sort them wrongly. The largest sum stays
    // well inside 32 bits.
    for (std::uint32_t& a : addresses) a = pick(random) * 0x100 + (round % 3 == 0 ? 0x7FFFFF00u : 0);
    if (round % 5 == 1) std::sort(addresses.begin(), addresses.end());
    // Sorting through reverse iterators leaves the addresses descending.
    if (round % 5 == 2) std::sort(addresses.rbegin(), addresses.rend());
    std::vector<Block> expected;
    for (std::size_t i = 0; i < addresses.size(); ++i) expected.emplace_back(addresses[i], i);
    // Compares addresses only; the stable sort then keeps equal ones in arrival order, which is
    // the rule the list must follow.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Block& a, const Block& b) { return a.first < b.first; });
    ObjectDataList list;
    ASSERT_EQ(put_all(list, addresses), expected) << "round " << round;
    ASSERT_EQ(list.byte_total(), 2 * addresses.size());
  }
}

TEST(ObjectDataList, BlocksAddedAfterAReadKeepTheOrder) {
  ObjectDataList list;
  put_numbered(list, 0x300, 0);
  put_numbered(list, 0x100, 1);
  put_numbered(list, 0x200, 2);
  // Reading between the puts is the point here: afterwards 0x150 still has to find its place among
  // the blocks already there, and 0x400 has to go behind the last.
  ASSERT_NE(list.first(), nullptr);
  put_numbered(list, 0x150, 3);
  put_numbered(list, 0x400, 4);
  EXPECT_EQ(read_back(list),
            (std::vector<Block>{{0x100, 1}, {0x150, 3}, {0x200, 2}, {0x300, 0}, {0x400, 4}}));
}

TEST(ObjectDataList, LongDataIsStoredAsConsecutiveBlocksOf256) {
  ObjectDataList list;
  std::vector<std::uint8_t> bytes(600);
  std::iota(bytes.begin(), bytes.end(), 0);
  ASSERT_TRUE(list.put(0x1000, bytes));
  // Empty data is accepted and leaves a block of length 0 at its address, which adds nothing to
  // the byte total.
  ASSERT_TRUE(list.put(0x2000, {}));
  EXPECT_EQ(list.byte_total(), 600u);
  list.rewind();
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, kMaxObjectBlockBytes> data{};
  std::vector<std::pair<std::uint32_t, std::uint16_t>> blocks;
  std::vector<std::uint8_t> joined;
  while (list.next(address, length, data)) {
    blocks.emplace_back(address, length);
    joined.insert(joined.end(), data.begin(), data.begin() + length);
  }
  // 600 bytes split into 256, 256 and 88, with each block's address 0x100 above the one before.
  EXPECT_EQ(blocks, (std::vector<std::pair<std::uint32_t, std::uint16_t>>{
                        {0x1000, 256}, {0x1100, 256}, {0x1200, 88}, {0x2000, 0}}));
  EXPECT_EQ(joined, bytes);
}

TEST(ObjectDataList, ClearFreesEverythingAndNextThenFindsNothing) {
  ObjectDataList list;
  put_numbered(list, 0x2000, 0);
  put_numbered(list, 0x1000, 1);
  put_numbered(list, 0x1800, 2);
  // Sets the read position on a block that clear() is about to free, so the next() below would
  // read freed memory if the position were kept.
  list.rewind();
  list.clear();
  std::uint32_t address = 0xDEAD;
  std::uint16_t length = 0;
  std::array<std::uint8_t, kMaxObjectBlockBytes> data{};
  EXPECT_FALSE(list.next(address, length, data)) << "the cursor does not survive a clear";
  list.rewind();
  EXPECT_FALSE(list.next(address, length, data));
  // A next() that finds nothing must leave the caller's address as it was.
  EXPECT_EQ(address, 0xDEADu);
  EXPECT_EQ(list.first(), nullptr);
  EXPECT_EQ(list.byte_total(), 0u);
  // The list can be filled again after a clear, and the old blocks do not come back.
  EXPECT_EQ(put_all(list, {0x20, 0x10}), (std::vector<Block>{{0x10, 1}, {0x20, 0}}));
}

}  // namespace
}  // namespace kv::dbinfo
