// The segment list and the block stager: which address a segment loads at,
// the order segments come out in, blocks of at most 256 bytes that never
// cross a segment, and each block's address space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/load/load_front_end.h"

namespace kv::elf::testing {
namespace {

using kv::load::load_file_data;
using kv::load::load_type;
using kv::load::testing::Image;

// Builds small ELF files from segment plans and checks what the reader stages from them, once for
// each class and byte order in the variant list. A test hands its segments to with_segments, which
// takes class and byte order from the variant; write_elf turns the plan into bytes, file_of gives
// a path, and stage_all collects the staged blocks. Two tests also send the same file through
// load_file_data. The reader's state is shared through elf_reader(), so tests that pass true to
// stage_all look at that state first and then call close_elf_file.
ElfPlan with_segments(const Variant& v, std::vector<SegmentPlan> segments) {
  ElfPlan plan;
  plan.wide = v.wide;
  plan.big_endian = v.big_endian;
  plan.segments = std::move(segments);
  return plan;
}

class Segments : public ElfFixture, public ::testing::WithParamInterface<Variant> {};

// The expected block addresses stand in staging order, not in the order of the segment pairs: in
// the case "one equal, one at 0" the second segment comes out first, at 0x0.
struct AddressCase {
  const char* what;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> vaddr_paddr;
  bool physical;
  std::vector<std::uint32_t> block_addresses;
};

// The choice is made for the whole file, not per segment. Physical addresses that all equal the
// virtual ones, or are all 0, leave the virtual ones in use; one differing segment among others
// switches both, so a 0 beside 0x1100 is then taken as a real load address.
TEST_P(Segments, PhysicalAddressesOnlyWhenTheFileSetsThemApart) {
  const std::vector<AddressCase> cases = {
      {"all equal", {{0x1000, 0x1000}, {0x20000000, 0x20000000}}, false, {0x1000, 0x20000000}},
      {"all 0", {{0x1000, 0}, {0x20000000, 0}}, false, {0x1000, 0x20000000}},
      {"data loaded behind the code", {{0x1000, 0x1000}, {0x20000000, 0x1100}}, true, {0x1000, 0x1100}},
      {"one at 0, one apart", {{0x1000, 0}, {0x20000000, 0x1100}}, true, {0x0, 0x1100}},
      {"one equal, one at 0", {{0x1000, 0x1000}, {0x20000000, 0}}, true, {0x0, 0x1000}},
      {"a single segment apart", {{0x1000, 0x8000}}, true, {0x8000}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SegmentPlan> segments;
    // Sixteen bytes fit in one block, so each segment gives exactly one address to compare.
    for (const auto& [vaddr, paddr] : c.vaddr_paddr)
      segments.push_back({.vaddr = vaddr, .paddr = paddr, .data = pattern(16)});
    std::uint8_t error = 0;
    const std::vector<StagedBlock> blocks =
        stage_all(file_of(write_elf(with_segments(GetParam(), segments))), error, true);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(elf_reader().use_physical_addresses, c.physical);
    // The lowest virtual address is 0x1000 in each case, even where the blocks load at 0x0 or
    // 0x8000.
    EXPECT_EQ(elf_reader().lowest_load_address, 0x1000u) << "the range is always virtual";
    std::vector<std::uint32_t> addresses;
    for (const StagedBlock& b : blocks) addresses.push_back(b.address);
    EXPECT_EQ(addresses, c.block_addresses);
    close_elf_file();
  }
}

// Each segment has its own pattern seed and its own flags, so a swapped pair shows in the bytes
// and in the address space, which is expected to equal the flags. The two segments at 0x2000 can
// only be told apart this way.
TEST_P(Segments, ComeOutInAscendingLoadAddressOrderAndEqualAddressesKeepTheirOrder) {
  const Bytes a = pattern(16, 1);
  const Bytes b = pattern(16, 50);
  const Bytes c = pattern(8, 100);
  const Bytes d = pattern(8, 150);
  const WrittenElf elf =
      write_elf(with_segments(GetParam(), {{.vaddr = 0x3000, .paddr = 0x3000, .data = a, .flags = 4},
                                           {.vaddr = 0x1000, .paddr = 0x1000, .data = b, .flags = 5},
                                           {.vaddr = 0x2000, .paddr = 0x2000, .data = c, .flags = 6},
                                           {.vaddr = 0x2000, .paddr = 0x2000, .data = d, .flags = 7}}));
  const std::string path = file_of(elf);
  EXPECT_EQ(stage_all(path),
            (std::vector<StagedBlock>{
                {0x1000, 16, 5, b}, {0x2000, 8, 6, c}, {0x2000, 8, 7, d}, {0x3000, 16, 4, a}}));

  ASSERT_TRUE(load_file_data(path, load_type::Load_All)) << output_text();
  // The bytes of c are left out because d has the same address and length and covers them
  // completely.
  Image expected = image_of(0x1000, b);
  expected.merge(image_of(0x3000, a));
  expected.merge(image_of(0x2000, d));
  EXPECT_EQ(object_image(), expected) << "the later of two segments at one address is written last";
  EXPECT_EQ(dbinfo::get_debug_file_format(), dbinfo::debug_file_format::ELFDWARF);
  EXPECT_TRUE(output_has(path + " detected as file type 'ELF/DWARF'."));
}

TEST_P(Segments, BlocksHoldAtMost256BytesAndNeverCrossASegment) {
  const Bytes big = pattern(300, 3);
  const Bytes exact = pattern(256, 7);
  const Bytes small = pattern(1, 9);
  // The first segment ends where the second starts: 0x100 + 300 is 0x22C. A stager that merged
  // neighbours would fill the 44-byte block up from the second segment.
  const WrittenElf elf =
      write_elf(with_segments(GetParam(), {{.vaddr = 0x100, .paddr = 0x100, .data = big},
                                           {.vaddr = 0x22C, .paddr = 0x22C, .data = exact},
                                           {.vaddr = 0x400, .paddr = 0x400, .data = small}}));
  const std::string path = file_of(elf);
  std::uint8_t error = 0;
  const std::vector<StagedBlock> blocks = stage_all(path, error, true);
  EXPECT_EQ(blocks, (std::vector<StagedBlock>{{0x100, 256, 5, Bytes(big.begin(), big.begin() + 256)},
                                              {0x200, 44, 5, Bytes(big.begin() + 256, big.end())},
                                              {0x22C, 256, 5, exact},
                                              {0x400, 1, 5, small}}))
      << "a segment of 300 bytes gives 256 and 44, one of 256 a single block, though they touch";
  // Asking again after the end must change nothing: the length stays 0, the address stays one past
  // the last byte staged at 0x400, and running out is no error.
  for (int call = 0; call < 3; ++call) {
    read_elf_object_block();
    EXPECT_EQ(dbinfo::get_object_block_length(), 0) << "once all is out, nothing more";
    EXPECT_EQ(dbinfo::get_object_block_address(), 0x401u);
    EXPECT_EQ(dbinfo::get_load_error_code(), 0);
  }
  close_elf_file();
  read_elf_object_block();
  EXPECT_EQ(dbinfo::get_object_block_length(), 0) << "a closed module stages nothing";

  ASSERT_TRUE(load_file_data(path, load_type::Load_object)) << output_text();
  EXPECT_EQ(object_blocks(), (std::vector<std::pair<std::uint32_t, std::size_t>>{
                                 {0x100, 256}, {0x200, 44}, {0x22C, 256}, {0x400, 1}}));
}

TEST_P(Segments, SegmentsWithoutFileBytesAreNotStagedButWidenTheAddressRange) {
  // Entry 0 has memory but no file bytes, entry 2 is not of the loadable type 1 and is empty as
  // well. Only entries 1 and 3 can give blocks.
  const WrittenElf elf = write_elf(
      with_segments(GetParam(), {{.vaddr = 0x30000000, .paddr = 0x30000000, .memsz = 0x100, .flags = 6},
                                 {.vaddr = 0x2000, .paddr = 0x2000, .data = pattern(32)},
                                 {.vaddr = 0x1000, .paddr = 0x1000, .type = 6},
                                 {.vaddr = 0x8000, .paddr = 0x8000, .data = pattern(4), .flags = 6}}));
  std::uint8_t error = 0;
  const std::vector<StagedBlock> blocks = stage_all(file_of(elf), error, true);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].address, 0x2000u);
  EXPECT_EQ(blocks[1].address, 0x8000u);
  const ElfReader& r = elf_reader();
  // Each pair is the index in the program header table and the load address, so the indices keep
  // their gaps after filtering.
  EXPECT_EQ(r.sorted_segments, (std::vector<elf_program_header_sorted_type>{{1, 0x2000}, {3, 0x8000}}));
  EXPECT_EQ(r.lowest_load_address, 0x2000u);
  // The upper bound is inclusive and counts memory size: 0x30000000 + 0x100 - 1. The entry at
  // 0x1000 does not pull the lower bound below 0x2000.
  EXPECT_EQ(r.highest_load_address, 0x300000FFu);
  close_elf_file();
}

INSTANTIATE_TEST_SUITE_P(Layouts, Segments, kEveryVariant, variant_name);

}  // namespace
}  // namespace kv::elf::testing
