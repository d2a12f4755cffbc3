// The records of the flash, protection and access structures a running
// algorithm returns: sector runs, protection bits, access bits over both
// masks, filler words, and the records the parse refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/prog/algo/algorithm_runner.h"
#include "kv/prog/algo/flash_block_lists.h"

namespace {

using namespace kv::prog::algo;
using Words = std::vector<std::uint32_t>;

// Blocks k of `size` from `start`, for every k in `indices`.
FlashBlockList blocks(std::uint32_t kind, std::uint32_t start, std::uint32_t size,
                      const std::vector<std::uint32_t>& indices) {
  FlashBlockList list;
  // The end is inclusive, so each block stops one byte before the next begins: start 0x8000, size
  // 0x1000 and k = 2 give 0xA000 to 0xAFFF.
  for (std::uint32_t k : indices) list.push_back({kind, start + k * size, start + k * size + size - 1});
  return list;
}

// Both ends are included, so range(0, 31) holds 32 indices.
std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> indices;
  for (std::uint32_t k = first; k <= last; ++k) indices.push_back(k);
  return indices;
}

// A sector run is tag, start, total length and sector size. A protection record is tag, start,
// count, block size and mask. An access record is tag, kind, start, count, block size, then the
// upper mask ahead of the lower one. A clear mask bit is what makes a block, and the kind is 0
// except in access records, which bring their own.
TEST(FlashStructure, RecordsBecomeBlocks) {
  struct Case {
    const char* what;
    std::int32_t command;
    Words words;
    FlashBlockList expected;
  };
  // Count 40 with lower mask 0x00000020 and upper 0x0000FF7D: blocks 0-31 but 5, then 33 and 39
  // (the clear bits from 8 on are past the count).
  std::vector<std::uint32_t> inaccessible = range(0, 31);
  inaccessible.erase(inaccessible.begin() + 5);
  // The low byte of the upper mask is 0x7D, with bits 1 and 7 clear, and upper bit n stands for
  // block 32 + n: hence 33 and 39.
  for (std::uint32_t k : {33u, 39u}) inaccessible.push_back(k);
  // Sector counts round up: a total of 0x1800 in sectors of 0x1000 gives two blocks, the second
  // reaching 0x1FFF although the run ends at 0x17FF. In the count of 8 case the lower mask
  // 0xFFFF00F7 has bit 3 clear, and its clear bits 8 to 15 lie past the count.
  const Case cases[] = {
      {"a sector run",
       kFlashStructureCommand,
       {1, 0x8000, 0x3000, 0x1000},
       blocks(0, 0x8000, 0x1000, {0, 1, 2})},
      {"a filler word before it changes nothing",
       kFlashStructureCommand,
       {0, 1, 0x8000, 0x3000, 0x1000},
       blocks(0, 0x8000, 0x1000, {0, 1, 2})},
      {"a run shorter than its sector still has one",
       kFlashStructureCommand,
       {1, 0x100, 0x10, 0x400},
       blocks(0, 0x100, 0x400, {0})},
      {"a total that is no whole number of sectors",
       kFlashStructureCommand,
       {1, 0, 0x1800, 0x1000},
       blocks(0, 0, 0x1000, {0, 1})},
      {"runs one after the other, fillers between",
       kFlashStructureCommand,
       {1, 0, 0x800, 0x400, 0, 0, 1, 0x800, 0x800, 0x800},
       {{0, 0, 0x3FF}, {0, 0x400, 0x7FF}, {0, 0x800, 0xFFF}}},
      {"clear bits 0 and 2 are protected",
       kProtectionStructureCommand,
       {1, 0, 4, 0x400, 0b1010},
       {{0, 0x0000, 0x03FF}, {0, 0x0800, 0x0BFF}}},
      {"bits past the count are not blocks",
       kProtectionStructureCommand,
       {1, 0x1000, 2, 0x100, 0},
       blocks(0, 0x1000, 0x100, {0, 1})},
      {"a count of 0 still has block 0",
       kProtectionStructureCommand,
       {1, 0x2000, 0, 0x100, 0},
       blocks(0, 0x2000, 0x100, {0})},
      {"count 40: all of the lower mask, 8 bits of the upper",
       kInaccessibleStructureCommand,
       {1, kFlashAccessControlled, 0x10000, 40, 0x800, 0x0000FF7D, 0x00000020},
       blocks(kFlashAccessControlled, 0x10000, 0x800, inaccessible)},
      {"a count of 8 reads only the lower mask's first bits",
       kInaccessibleStructureCommand,
       {1, 3, 0x0, 8, 0x100, 0x0, 0xFFFF00F7},
       blocks(3, 0, 0x100, {3})},
      {"no record at all", kInaccessibleStructureCommand, {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list starts with an entry no case expects, so a parse that appends instead of replacing
    // fails, even where the expected list is empty.
    FlashBlockList list = {{9, 9, 9}};
    EXPECT_FALSE(parse_flash_structure(c.command, c.words, list).has_value());
    EXPECT_EQ(list, c.expected);
  }
}

// The offset is in bytes from the start of the structure and points at the tag of the bad record:
// a bad tag in word 4 gives 16, and a cut run behind one filler word gives 4.
TEST(FlashStructure, ARecordThatMakesNoSenseEndsTheParseWithItsOffset) {
  struct Case {
    const char* what;
    std::int32_t command;
    Words words;
    std::uint32_t offset;
    std::string reason;
  };
  // The run past 4 GiB would end at 0xFFFFF000 + 0x2000, which no longer fits 32 bits. The run of
  // 0xFFFFFFF0 bytes does fit, but sectors of 4 bytes make 0x3FFFFFFC of them, so it is the limit
  // on listed sectors that refuses it.
  const Case cases[] = {
      {"an unknown tag", kFlashStructureCommand, {1, 0, 0x400, 0x400, 2, 0, 0, 0}, 16, "unknown record tag"},
      {"a sector run cut by the length",
       kFlashStructureCommand,
       {0, 1, 0, 0x400},
       4,
       "sector run cut off by the structure's length"},
      {"sectors of size 0", kFlashStructureCommand, {1, 0, 0x400, 0}, 0, "sector run with sectors of size 0"},
      {"a run past 4 GiB",
       kFlashStructureCommand,
       {1, 0xFFFFF000, 0x2000, 0x1000},
       0,
       "sector run beyond the 32-bit address space"},
      {"a run of a billion sectors",
       kFlashStructureCommand,
       {1, 0, 0xFFFFFFF0, 4},
       0,
       "more sectors than the engine lists"},
      {"a protection record cut by the length",
       kProtectionStructureCommand,
       {1, 0, 4, 0x400},
       0,
       "protection record cut off by the structure's length"},
      {"an access record cut by the length",
       kInaccessibleStructureCommand,
       {1, 1, 0, 4, 0x400, 0},
       0,
       "access record cut off by the structure's length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlashBlockList list;
    const std::optional<StructureFault> fault = parse_flash_structure(c.command, c.words, list);
    // Must stop the test here, since the next lines dereference the optional.
    ASSERT_TRUE(fault.has_value());
    EXPECT_EQ(fault->offset, c.offset);
    EXPECT_EQ(fault->reason, c.reason);
  }
}

}  // namespace
