// The image store: how bytes become blocks, how the stream reads them back
// (ascending, moved) and what a reset keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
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

// The run stream laid out byte by byte, and how many runs it took.
std::pair<Stream, std::size_t> read_all_runs(ObjectImage& image) {
  Stream stream;
  std::size_t runs = 0;
  image.rewind();
  std::uint32_t address = 0;
  std::span<const std::uint8_t> bytes;
  while (image.next_run(address, bytes)) {
    ++runs;
    for (std::size_t i = 0; i < bytes.size(); ++i)
      stream.emplace_back(address + static_cast<std::uint32_t>(i), bytes[i]);
  }
  EXPECT_EQ(address, 0xFFFFFFFFu);
  EXPECT_TRUE(bytes.empty());
  return {stream, runs};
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

// The case's runs, each byte numbered from 1 on, stored.
void fill(ObjectImage& image, const LayoutCase& c) {
  std::uint8_t value = 0;
  for (const ByteRun& run : c.runs) {
    for (std::size_t i = 0; i < run.count; ++i)
      image.add_byte(run.address + static_cast<std::uint32_t>(i), ++value);
  }
  image.close();
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, BytesBecomeBlocksReadBackInAscendingOrder) {
  const LayoutCase& c = GetParam();
  ObjectImage image;
  fill(image, c);
  EXPECT_EQ(image.record_count(), c.blocks.size());
  EXPECT_EQ(runs_of(read_all(image)), c.blocks);
  EXPECT_FALSE(image.store_failed());
}

// Runs are whole records read from the stream's position on, so a run stream
// and a byte stream of the same image agree byte for byte; a run after a
// byte goes on from the byte after it.
TEST_P(LayoutTest, RunsCarryTheBytesOfTheByteStreamARecordAtATime) {
  const LayoutCase& c = GetParam();
  ObjectImage image;
  fill(image, c);
  const Stream bytes = read_all(image);
  const auto [stream, runs] = read_all_runs(image);
  EXPECT_EQ(stream, bytes);
  EXPECT_EQ(runs, c.blocks.size());

  image.rewind();
  std::uint32_t address = 0;
  std::uint8_t first = 0;
  ASSERT_TRUE(image.next_byte(address, first));
  std::span<const std::uint8_t> rest;
  ASSERT_TRUE(image.next_run(address, rest));
  EXPECT_EQ(address, bytes[1].first);  // every case has two bytes or more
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
  EXPECT_EQ(read_all_runs(image).first, expected);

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
