// The page buffer: one block read per page, sixteen slots in turn, the valid
// ranges, paging and fixed reads translated the same way on both read
// paths, and bytes read again at narrower widths.
#include <gtest/gtest.h>

#include "kv/prog/algo/page_buffer.h"
#include "kv/testing/shared_sandbox.h"
#include "memory_target.h"

namespace {

using namespace kv::prog::algo;
using prog_algo_test::MemoryTarget;

// Checks how byte, word, long and run reads become target accesses, with MemoryTarget logging the
// accesses and giving a known value for each address. A test sets the page size and the read
// rules, reads, and compares the logged addresses, counts and widths with what the translation
// should give. ReadSteps is installed as the pair of steps around a target read: it logs the
// addresses it is told, and its acting flag decides whether further pages may be read along.
// Rules, page size and the enabled state are shared settings, so each lasts until the test changes
// it.
class ReadSteps final : public ModuleReadSteps {
 public:
  void before_read(std::uint32_t address, std::uint32_t page_register) override {
    before.push_back({address, page_register});
  }
  void after_read() override { ++after; }
  bool acts_on_reads() const override { return acting; }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> before;
  int after = 0;
  bool acting = true;
};

class PageBufferTest : public ::testing::Test {
 protected:
  // The scoped objects come after memory and steps so that they are destroyed first, while what
  // they refer to still exists.
  kv::testing::SharedSandbox sandbox;
  MemoryTarget memory;
  ScopedAlgorithmTarget use{memory};
  ReadSteps steps;
  ScopedModuleReadSteps use_steps{steps};
};

TEST_F(PageBufferTest, APageCostsOneBlockReadAndTheSlotsAreTakenInTurn) {
  EXPECT_EQ(page_size(), 1024u);
  EXPECT_EQ(getmem_prim(0x20000400), MemoryTarget::canary(0x20000400));
  // This is the last byte of the page that starts at 0x20000400, so the block read made for the
  // first byte must serve it too.
  EXPECT_EQ(getmem_prim(0x200007FF), MemoryTarget::canary(0x200007FF));
  ASSERT_EQ(memory.block_reads.size(), 1u);
  EXPECT_EQ(memory.block_reads[0].address, 0x20000400u);
  EXPECT_EQ(memory.block_reads[0].count, 1024u);
  EXPECT_EQ(memory.block_reads[0].width, 4);
  getmem_prim(0x20000800);
  EXPECT_EQ(memory.block_reads.size(), 2u);

  // Sixteen pages fit; the seventeenth takes the slot of the first.
  for (std::uint32_t page = 2; page < 17; ++page) getmem_prim(0x20000400 + page * 1024);
  // The loop adds fifteen reads to the two above. Its last page, at 0x20004400, finds all sixteen
  // slots taken and replaces the page at 0x20000400.
  EXPECT_EQ(memory.block_reads.size(), 17u);
  // The second page has to be checked before the first is read again: that miss takes the next
  // slot in turn, which is the second page's.
  getmem_prim(0x20000800);
  EXPECT_EQ(memory.block_reads.size(), 17u) << "the second page is still there";
  getmem_prim(0x20000400);
  EXPECT_EQ(memory.block_reads.size(), 18u) << "the first page was replaced";

  invalidate_page_buffer();
  getmem_prim(0x20000800);
  EXPECT_EQ(memory.block_reads.size(), 19u);
}

TEST_F(PageBufferTest, AddressesOutsideTheValidRangesAreBlankWithoutATargetAccess) {
  PageReadRules rules;
  rules.module_start = 0x1000;
  rules.module_size = 0x1000;
  // Range offsets are relative to module_start. For the second range 0x1000 + 0xFFFFFF00 is
  // 0x100000F00, above any 32-bit address; a sum cut to 32 bits would make 0xF00 to 0xFFF valid,
  // which the read of 0x0FFF would show.
  rules.ranges = {{0x0, 0xFF}, {0xFFFFFF00, 0xFFFFFFFF}};
  set_page_read_rules(rules);
  EXPECT_EQ(getmem_prim(0x1100), kBlankMarker);
  EXPECT_EQ(getmem_prim(0x0FFF), kBlankMarker) << "the ranges are 64-bit sums: the second one does not wrap";
  // Checked before the next read, which is the last valid address of the first range and does
  // reach the target.
  EXPECT_TRUE(memory.block_reads.empty());
  EXPECT_EQ(getmem_prim(0x10FF), MemoryTarget::canary(0x10FF));
}

TEST_F(PageBufferTest, BytesThatFailAtOneWidthAreReadAgainNarrower) {
  // With 16-byte pages the three addresses read below share one page, so the block reads counted
  // are one page read and its repeats.
  set_page_size(16);
  // 32 bits refuse bytes 14 and 15; 16 bits give them. Byte 3 refuses every width.
  memory.refuse = [](std::uint32_t address, std::uint8_t width) {
    const std::uint32_t offset = address & 0xF;
    return offset == 3 || (width == 4 && offset >= 14);
  };
  EXPECT_EQ(getmem_prim(0x2000000E), MemoryTarget::canary(0x2000000E));
  EXPECT_EQ(getmem_prim(0x2000000F), MemoryTarget::canary(0x2000000F));
  EXPECT_EQ(getmem_prim(0x20000003), kUnreadableMarker);
  // Width 4 fails bytes 3, 14 and 15, width 2 still fails byte 3, and so does width 1. Only then
  // is the byte marked unreadable, and the reads of the other two bytes need no further access.
  ASSERT_EQ(memory.block_reads.size(), 3u);
  EXPECT_EQ(memory.block_reads[1].width, 2);
  EXPECT_EQ(memory.block_reads[2].width, 1);

  // A word with an unreadable byte says so, in either read path.
  cached_read_word(0x20000002);
  EXPECT_TRUE(page_read_failed());
  // The failure state belongs to the latest read: the good word at offsets 4 and 5 clears what the
  // word at offsets 2 and 3 set.
  cached_read_word(0x20000004);
  EXPECT_FALSE(page_read_failed());
  set_page_buffer_enabled(false);
  // With the buffer off the word is read directly, and one that fails comes back as 0, so the
  // caller needs page_read_failed to tell it from a real 0.
  EXPECT_EQ(cached_read_word(0x20000002), 0);
  EXPECT_TRUE(page_read_failed());
}

// A run holds what getmem_prim answers byte by byte, and ends where one of
// its answers would not be a plain byte of the same page.
TEST_F(PageBufferTest, ARunEndsAtThePageAnUnreadableByteOrTheValidRange) {
  set_page_size(16);
  PageReadRules rules;
  rules.module_start = 0x20000000;
  rules.module_size = 0x1000;
  rules.ranges = {{0x0, 0x29}};
  set_page_read_rules(rules);
  memory.refuse = [](std::uint32_t address, std::uint8_t) { return address == 0x20000006; };
  struct Case {
    std::uint32_t address;
    std::uint32_t length;
  };
  // Each start is cut by the nearest limit. From 0x20000013 there are 16 - 3 = 13 bytes left in
  // the page; from 0x20000024 there are 6 up to the range's end at 0x20000029, though the page
  // goes on to 0x2000002F; from 0x20000000 the refused byte 6 ends the run.
  const Case cases[] = {{0x20000000, 6}, {0x20000006, 0}, {0x20000007, 9},
                        {0x20000013, 13}, {0x20000024, 6}, {0x2000002A, 0}};
  for (const Case& c : cases) {
    const std::span<const std::uint8_t> run = buffered_run(c.address);
    // The length must match before the bytes are compared, because the loop below indexes the run
    // up to the expected length.
    ASSERT_EQ(run.size(), c.length) << std::hex << c.address;
    for (std::uint32_t k = 0; k < c.length; ++k) EXPECT_EQ(run[k], getmem_prim(c.address + k)) << k;
  }
  set_page_buffer_enabled(false);
  EXPECT_TRUE(buffered_run(0x20000000).empty()) << "no buffer, no run";
}

// A caller that reads on gets the following pages in the same block read, as
// far as it reads, the module and the valid ranges go, pages not yet
// buffered, and only where nothing acts on each page's read.
TEST_F(PageBufferTest, AReaderThatReadsOnGetsSeveralPagesInOneBlockRead) {
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t wanted;
    bool steps_act;
    bool fixed_read;
    std::uint32_t range_end;  // offset of the valid range's last byte
    std::uint32_t read_bytes;
  };
  // The read covers whole pages from the one holding address to the one holding the last wanted
  // byte, then is cut by the limits. Offset 0x300 plus 0x1000 ends at 0x1300, which rounds up to
  // five pages, 0x1400. A wish for 0x10000 is cut to eight pages, 0x2000, or earlier by the module
  // or the valid range.
  const Case cases[] = {
      {"four pages wanted", 0x20000000, 0x1000, false, false, 0xFFFF, 0x1000},
      {"from inside a page", 0x20000300, 0x1000, false, false, 0xFFFF, 0x1400},
      {"at most eight pages", 0x20000000, 0x10000, false, false, 0xFFFF, 0x2000},
      {"to the module's end", 0x2000F000, 0x10000, false, false, 0x1FFFF, 0x1000},
      {"to the valid range's end", 0x20000000, 0x10000, false, false, 0xBFF, 0xC00},
      {"one page wanted", 0x20000000, 0x400, false, false, 0xFFFF, 0x400},
      {"steps on each read", 0x20000000, 0x1000, true, false, 0xFFFF, 0x400},
      {"a fixed read address", 0x20000000, 0x1000, false, true, 0xFFFF, 0x400},
  };
  for (const Case& c : cases) {
    PageReadRules rules;
    rules.module_start = 0x20000000;
    rules.module_size = 0x10000;
    rules.ranges = {{0x0, c.range_end}};
    rules.fixed_read = c.fixed_read;
    rules.fixed_read_address = 0x20000000;
    // The cases overlap in address, so each relies on new rules dropping the pages buffered
    // before; otherwise the run would be found in the buffer and no block read would be counted.
    set_page_read_rules(rules);
    steps.acting = c.steps_act;
    memory.block_reads.clear();
    ASSERT_FALSE(buffered_run(c.address, c.wanted).empty()) << c.what;
    ASSERT_EQ(memory.block_reads.size(), 1u) << c.what;
    EXPECT_EQ(memory.block_reads[0].count, c.read_bytes) << c.what;
    if (c.fixed_read) continue;
    const std::uint32_t end = (c.address & ~0x3FFu) + c.read_bytes;
    // The step of 0x155 is smaller than a page, so every page of the read is touched, and one that
    // had not been kept would add a block read.
    for (std::uint32_t a = c.address; a < end; a += 0x155)
      EXPECT_EQ(getmem_prim(a), MemoryTarget::canary(a)) << c.what << std::hex << " at " << a;
    EXPECT_EQ(memory.block_reads.size(), 1u) << c.what << ": the pages read along are buffered";
  }
  set_page_read_rules({});
}

// Pages read along in one block keep their own unreadable bytes, and a run
// stops at one wherever it sits among the 16-byte groups of the status words.
TEST_F(PageBufferTest, UnreadableBytesOfPagesReadAlongEndTheirRuns) {
  set_page_size(64);
  PageReadRules rules;
  rules.module_start = 0x20000000;
  rules.module_size = 0x1000;
  set_page_read_rules(rules);
  steps.acting = false;
  memory.refuse = [](std::uint32_t address, std::uint8_t) {
    return address == 0x2000001F || address == 0x20000020 || address == 0x20000075 || address == 0x200000C0;
  };
  ASSERT_FALSE(buffered_run(0x20000000, 0x100).empty());
  EXPECT_EQ(memory.block_reads[0].count, 0x100u) << "four pages in one read";
  struct Case {
    std::uint32_t address;
    std::uint32_t length;
  };
  const Case cases[] = {{0x20000000, 0x1F}, {0x20000010, 0x0F}, {0x2000001F, 0}, {0x20000021, 0x1F},
                        {0x20000040, 0x35}, {0x20000050, 0x25}, {0x20000076, 0x0A}, {0x20000080, 0x40},
                        {0x200000C0, 0}, {0x200000C1, 0x3F}};
  for (const Case& c : cases) {
    const std::span<const std::uint8_t> run = buffered_run(c.address);
    ASSERT_EQ(run.size(), c.length) << std::hex << c.address;
    for (std::uint32_t k = 0; k < c.length; ++k) EXPECT_EQ(run[k], getmem_prim(c.address + k)) << k;
  }
  for (std::uint32_t unreadable : {0x2000001Fu, 0x20000020u, 0x20000075u, 0x200000C0u})
    EXPECT_EQ(getmem_prim(unreadable), kUnreadableMarker) << std::hex << unreadable;
  EXPECT_EQ(memory.block_reads.size(), 3u) << "one read at each width, none after";
  set_page_read_rules({});
}

// The only failing byte, the page's last, is read again narrower or marked, at every page size.
TEST_F(PageBufferTest, ALoneFailingByteAtAPagesEndIsSeen) {
  for (std::uint32_t size : {2u, 4u, 16u, 1024u}) {
    set_page_size(size);
    const std::uint32_t last = 0x20000000 + size - 1;
    memory.refuse = [last](std::uint32_t address, std::uint8_t width) { return address == last && width == 4; };
    memory.block_reads.clear();
    EXPECT_EQ(getmem_prim(last), MemoryTarget::canary(last)) << size;
    EXPECT_EQ(memory.block_reads.size(), 2u) << size << ": read again at 16 bits";
    memory.refuse = [last](std::uint32_t address, std::uint8_t) { return address == last; };
    invalidate_page_buffer();
    EXPECT_EQ(getmem_prim(last), kUnreadableMarker) << size;
    EXPECT_EQ(getmem_prim(last - 1), MemoryTarget::canary(last - 1)) << size;
  }
}

TEST_F(PageBufferTest, AlreadyBufferedPagesAreNotReadAgainAlong) {
  PageReadRules rules;
  rules.module_start = 0x20000000;
  rules.module_size = 0x10000;
  set_page_read_rules(rules);
  steps.acting = false;
  // Buffers the third page, 0x20000800 to 0x20000BFF, beforehand. The run then asks for eight
  // pages but gets two: a single block read cannot leave out a page in its middle, so it ends
  // there.
  getmem_prim(0x20000800);
  memory.block_reads.clear();
  ASSERT_FALSE(buffered_run(0x20000000, 0x2000).empty());
  ASSERT_EQ(memory.block_reads.size(), 1u);
  EXPECT_EQ(memory.block_reads[0].count, 0x800u) << "the read stops before the buffered third page";
  set_page_read_rules({});
}

TEST_F(PageBufferTest, DirectAndBufferedReadsTranslateOnceAndAgree) {
  PageReadRules rules;
  // The upper half of an address selects the page and the lower half is placed in the window at
  // 0x8000: 0x00030012 gives page register 0x00030000 and target address 0x8012.
  rules.paging = AddressPaging{true, 0xFFFF0000, 0x0000FFFF, 0x8000};
  set_page_read_rules(rules);
  set_page_size(16);
  const std::uint32_t paged = 0x00030012;
  const std::uint32_t target = 0x8012;
  const std::uint32_t buffered = cached_read_long(paged);
  EXPECT_EQ(buffered, MemoryTarget::canary(target) | MemoryTarget::canary(target + 1) << 8 |
                          MemoryTarget::canary(target + 2) << 16 | MemoryTarget::canary(target + 3) << 24);
  EXPECT_EQ(memory.block_reads.at(0).address, 0x8010u);
  // The step is told the page's start before translation, while the block read above went to the
  // translated 0x8010.
  EXPECT_EQ(steps.before.at(0), std::make_pair(0x00030010u, 0x00030000u))
      << "the page register goes to the step";
  set_page_buffer_enabled(false);
  EXPECT_EQ(cached_read_long(paged), buffered);
  EXPECT_EQ(memory.single_reads.back(), target);
  // One step for the buffered page and one for the direct long, so the four direct bytes count as
  // a single read.
  EXPECT_EQ(steps.after, 2);
}

TEST_F(PageBufferTest, AFixedReadAddressServesTheModuleInBothPaths) {
  PageReadRules rules;
  rules.module_start = 0x0;
  rules.module_size = 0x10000;
  rules.fixed_read = true;
  rules.fixed_read_address = 0x20000100;
  set_page_read_rules(rules);
  set_page_size(4);
  // With a page size of 4, 0x1234 is the first byte of its page and so corresponds to the first
  // byte at the fixed address, buffered or not.
  EXPECT_EQ(getmem_prim(0x1234), MemoryTarget::canary(0x20000100));
  EXPECT_EQ(memory.block_reads.at(0).address, 0x20000100u);
  EXPECT_EQ(getmem_prim(0x20000000), MemoryTarget::canary(0x20000000)) << "outside the module";
  set_page_buffer_enabled(false);
  getmem_prim(0x1234);
  EXPECT_EQ(memory.single_reads.back(), 0x20000100u);
}

TEST_F(PageBufferTest, BigEndianTargetsCombineHighByteFirst) {
  set_target_is_big_endian(true);
  // The bytes at 0x100 are 0x01, 0x02, 0x03 and 0x04, so the word is 0x0102 and the long
  // 0x01020304, whose upper half is that same word.
  EXPECT_EQ(cached_read_word(0x100), MemoryTarget::canary(0x100) << 8 | MemoryTarget::canary(0x101));
  EXPECT_EQ(cached_read_long(0x100) >> 16, cached_read_word(0x100));
}

TEST(PageSize, PowersOfTwoFromTwoToFourKiB) {
  kv::testing::SharedSandbox sandbox;
  struct Case {
    std::uint32_t requested, size, mask;
  };
  // A size is rounded up to a power of two and kept between 2 and 4096: 3 gives 4, 1025 gives 2048
  // and 5000 is cut to 4096. The mask clears the offset bits, so 1024 gives 0xFFFFFC00.
  for (const Case& c : {Case{0, 2, 0xFFFFFFFE}, Case{3, 4, 0xFFFFFFFC}, Case{1024, 1024, 0xFFFFFC00},
                        Case{1025, 2048, 0xFFFFF800}, Case{5000, 4096, 0xFFFFF000}}) {
    set_page_size(c.requested);
    EXPECT_EQ(page_size(), c.size) << c.requested;
    EXPECT_EQ(page_mask(), c.mask) << c.requested;
  }
}

}  // namespace
