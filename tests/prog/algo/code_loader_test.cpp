// The code of an algorithm file into target RAM: block writes of up to
// 48 KiB from the byte combiner, code sections written at their offsets,
// and a section loaded in the middle of an operation that leaves the
// interrupted load's pending bytes where they were.
#include <gtest/gtest.h>

#include "kv/prog/algo/code_loader.h"
#include "kv/prog/algo/loaded_algorithm.h"
#include "kv/prog/algo/module_enable.h"
#include "kv/testing/shared_sandbox.h"
#include "kv/testing/temp_dir.h"
#include "memory_target.h"

namespace {

using namespace kv::prog::algo;
using prog_algo_test::MemoryTarget;

// The loader is reached through free functions, so the tests observe it from the target side:
// block_writes gives the order, address and size of the writes, byte() the resulting contents.
class CodeLoaderTest : public ::testing::Test {
 protected:
  kv::testing::SharedSandbox sandbox;
  kv::testing::TempDir dir;
  MemoryTarget memory;
  // Declared after memory, so it is destroyed before the target it refers to.
  ScopedAlgorithmTarget use{memory};
};

TEST_F(CodeLoaderTest, TheCombinerWritesRunsOfUpTo48KiB) {
  ByteCombiner& combiner = byte_combiner();
  // The bound is inclusive: one byte more than the capacity, so the last byte has to go out as a
  // second block although its address follows on.
  for (std::uint32_t i = 0; i <= kCombinerCapacity; ++i)
    combiner.add(0x1000 + i, static_cast<std::uint8_t>(i));
  combiner.add(0x40000, 1);
  combiner.flush();
  ASSERT_EQ(memory.block_writes.size(), 3u);
  EXPECT_EQ(memory.block_writes[0].address, 0x1000u);
  EXPECT_EQ(memory.block_writes[0].count, kCombinerCapacity);
  EXPECT_EQ(memory.block_writes[1].address, 0x1000u + kCombinerCapacity);
  EXPECT_EQ(memory.block_writes[1].count, 1u);
  EXPECT_EQ(memory.block_writes[2].address, 0x40000u) << "a gap starts a new block";
  // Data is the low byte of the index, so index 0x123 holds 0x23.
  EXPECT_EQ(memory.byte(0x1000 + 0x123), 0x23);
  EXPECT_EQ(combiner.pending(), 0u);
}

// Two sections: 2000xxxx and 3000xxxx, each written at its offset.
const char* kSectionFile =
    "SRECORD_SECTION_MASK=0000FFFF/\n"
    "S3092000000001020304CC\n"
    "S307300000100506AD\n";

TEST_F(CodeLoaderTest, OnlyTheCurrentSectionIsWrittenAtItsOffsets) {
  const std::string file = dir.write_file("sections.arp", kSectionFile);
  // Without a given section the first record decides: 0x20000000 under mask 0000FFFF gives section
  // 0x20000000 and offset 0. The 0x30000010 record is then skipped, which leaves one block of four
  // bytes.
  CodeLoadResult first = load_code(file, 0x0000FFFF, std::nullopt);
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.section, 0x20000000u) << "the first record fixes the section";
  ASSERT_EQ(memory.block_writes.size(), 1u);
  EXPECT_EQ(memory.block_writes[0].address, 0x0u);
  EXPECT_EQ(memory.block_writes[0].count, 4u);
  EXPECT_EQ(first_code_difference(file, 0x0000FFFF, 0x20000000), std::nullopt);
  // Offset 2 held 03 from the first record; the difference is reported as that offset, not as
  // 0x20000002.
  memory.written[2] = 0xEE;
  EXPECT_EQ(first_code_difference(file, 0x0000FFFF, 0x20000000), 2u);
}

TEST_F(CodeLoaderTest, ASectionLoadedForARoutineKeepsTheInterruptedLoadsState) {
  LoadedAlgorithm& algorithm = loaded_algorithm();
  // load_routine_section receives only an address, so the file, mask and current section must be
  // set here first.
  algorithm.file_name = dir.write_file("sections.arp", kSectionFile);
  algorithm.options.section_mask = 0x0000FFFF;
  algorithm.current_section = 0x20000000;
  // Left unflushed, these two bytes play the interrupted load.
  byte_combiner().add(0x100, 0xAA);
  byte_combiner().add(0x101, 0xBB);

  EXPECT_EQ(load_routine_section(0x20000041), 0x41u) << "the current section loads nothing";
  EXPECT_TRUE(memory.block_writes.empty());
  // Section 0x30000000 is not the current one, so its record is written from offset 0x10, while
  // the result is the routine's own offset, 0x11.
  EXPECT_EQ(load_routine_section(0x30000011), 0x11u);
  ASSERT_EQ(memory.block_writes.size(), 1u);
  EXPECT_EQ(memory.block_writes[0].address, 0x10u);
  EXPECT_EQ(memory.byte(0x11), 0x06);
  EXPECT_EQ(algorithm.current_section, 0x30000000u);

  EXPECT_EQ(byte_combiner().pending(), 2u) << "the interrupted load's bytes are still there";
  // Address 0x102 continues the run only if the combiner still knows it began at 0x100; the single
  // three-byte block below shows that.
  byte_combiner().add(0x102, 0xCC);
  byte_combiner().flush();
  ASSERT_EQ(memory.block_writes.size(), 2u);
  EXPECT_EQ(memory.block_writes[1].address, 0x100u);
  EXPECT_EQ(memory.block_writes[1].count, 3u);
  EXPECT_EQ(load_routine_section(0), 0u);
}

}  // namespace
