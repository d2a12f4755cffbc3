// The image store: how bytes become blocks, how the stream reads them back
// (ascending, moved) and what a reset keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kv/prog/object_image.h"
#include "kv/testing/shared_sandbox.h"

namespace kv::prog {
namespace {

using Block = std::pair<std::uint32_t, std::size_t>;
using Stream = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

struct ByteRun {
  std::uint32_t address;
  std::size_t count;
};

struct LayoutCase {
  const char* what;
  std::vector<ByteRun> runs;
  std::vector<Block> blocks;  // as the stream meets them
};
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.what; }

Stream read_all(ObjectImage& image) {
  Stream stream;
  image.rewind();
  std::uint32_t address = 0;
  std::uint8_t value = 0;
  while (image.next_byte(address, value)) stream.emplace_back(address, value);
  EXPECT_EQ(address, 0xFFFFFFFFu);
  EXPECT_EQ(value, 0);
  return stream;
}

// Blocks are where the stream's address stops running on; a block of 256
// followed by its continuation reads as one run, so the record count tells them apart.
std::vector<Block> runs_of(const Stream& stream) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    if (i == 0 || stream[i].first != stream[i - 1].first + 1 || blocks.back().second == 256) {
      blocks.emplace_back(stream[i].first, 0);
    }
    ++blocks.back().second;
  }
  return blocks;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, BytesBecomeBlocksReadBackInAscendingOrder) {
  const LayoutCase& c = GetParam();
  ObjectImage image;
  std::uint8_t value = 0;
  for (const ByteRun& run : c.runs) {
    for (std::size_t i = 0; i < run.count; ++i)
      image.add_byte(run.address + static_cast<std::uint32_t>(i), ++value);
  }
  image.close();
  EXPECT_EQ(image.record_count(), c.blocks.size());
  EXPECT_EQ(runs_of(read_all(image)), c.blocks);
  EXPECT_FALSE(image.store_failed());
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, LayoutTest,
    ::testing::Values(LayoutCase{"300 contiguous bytes", {{0x1000, 300}}, {{0x1000, 256}, {0x1100, 44}}},
                      LayoutCase{
                          "an address repeated", {{0x1000, 2}, {0x1000, 1}}, {{0x1000, 2}, {0x1000, 1}}},
                      LayoutCase{"descending blocks", {{0x2000, 1}, {0x1000, 1}}, {{0x1000, 1}, {0x2000, 1}}},
                      LayoutCase{"three out of order",
                                 {{0x3000, 4}, {0x1000, 4}, {0x2000, 4}},
                                 {{0x1000, 4}, {0x2000, 4}, {0x3000, 4}}},
                      LayoutCase{"the last address", {{0xFFFFFFFE, 2}}, {{0xFFFFFFFE, 2}}}));

TEST(ObjectImageTest, TheStreamCarriesTheValuesAndRestartsWithEveryRewind) {
  ObjectImage image;
  image.add_byte(0x2001, 0xBB);
  image.add_byte(0x2000, 0xAA);
  image.close();
  const Stream expected = {{0x2000, 0xAA}, {0x2001, 0xBB}};
  EXPECT_EQ(read_all(image), expected);
  EXPECT_EQ(read_all(image), expected);
  EXPECT_EQ(image.byte_count(), 2u);
}

TEST(ObjectImageTest, MovesApplyToTheStreamFirstEntryFirst) {
  ObjectImage image;
  image.set_move_table({{0x0000, 0x0FFF, 0x8000}, {0x0000, 0xFFFF, 0x4000}});
  image.add_byte(0x0010, 1);
  image.add_byte(0x1000, 2);
  image.close();
  const Stream expected = {{0x8010, 1}, {0x5000, 2}};
  EXPECT_EQ(read_all(image), expected);

  std::uint32_t unmoved = 0xFFFFFFFF;
  EXPECT_FALSE(translate_move_address({{0, 0xFFFFFFFF, 0}}, unmoved));
  std::uint32_t outside = 0x10000;
  EXPECT_FALSE(translate_move_address(image.move_table(), outside));
  EXPECT_EQ(outside, 0x10000u);
}

TEST(ObjectImageTest, AResetDropsTheImageButNotTheRunningTotal) {
  ObjectImage image;
  for (std::uint32_t a = 0; a < 10; ++a) image.add_byte(a, 0);
  image.close();
  image.reset();
  EXPECT_TRUE(read_all(image).empty());
  EXPECT_EQ(image.record_count(), 0u);
  EXPECT_EQ(image.byte_count(), 0u);
  EXPECT_EQ(image.byte_total(), 10u);

  image.add_byte(0x40, 7);
  image.reset();  // an open block goes with the image
  image.close();
  EXPECT_TRUE(read_all(image).empty());
}

}  // namespace
}  // namespace kv::prog
