// FPB breakpoints and DWT watchpoints as the target's registers see them.
#include "cm_device_models.h"
#include "kv/arm/cortex_m.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

constexpr std::uint32_t kFpb = 0xE0002000;
constexpr std::uint32_t kDwt = 0xE0001000;

// Comparators count from 1: number 1 is at 0xE0002008, number 6 at 0xE000201C. Number 0 would land
// on the register below the comparators.
std::uint32_t fp_comp(std::uint32_t n) { return kFpb + 8 + 4 * (n - 1); }
// Each comparator has a group of 16 bytes with value, mask and function at 0x20, 0x24 and 0x28, so
// the function register of comparator 2 is at 0xE0001038.
std::uint32_t dwt_comp(std::uint32_t k) { return kDwt + 0x20 + 0x10 * (k - 1); }
std::uint32_t dwt_mask(std::uint32_t k) { return kDwt + 0x24 + 0x10 * (k - 1); }
std::uint32_t dwt_function(std::uint32_t k) { return kDwt + 0x28 + 0x10 * (k - 1); }

class CmBreakpointsTest : public ArmTest {
 protected:
  // Fills in the settings by hand, with no debug enable run. The count of 6 is what makes
  // comparator 7 out of range in the tests below.
  CmBreakpointsTest() {
    core_settings_type& core = current_core_settings();
    core.core_type = cortex_M4;
    core.fpb_base = kFpb;
    core.dwt_base = kDwt;
    core.num_hw_breakpoints = 6;
  }
  // Flushes what was queued; TRUE when anything went to the target.
  bool flushed_anything() {
    // Counts only the exchanges of its own flush, so it has to be called before anything else
    // empties the queue.
    const std::size_t before = link.sink.exchanges.size();
    flush_queue(kDecodeAll);
    return link.sink.exchanges.size() != before;
  }

  // Must stay ahead of the link, whose initializer uses it.
  std::shared_ptr<kvemu::arm::SparseMemory> memory = std::make_shared<kvemu::arm::SparseMemory>();
  DeviceLink link{memory};
};

TEST_F(CmBreakpointsTest, BreakpointEncodingByFpbRevision) {
  struct Case {
    const char* what;
    std::uint32_t revision;
    std::uint32_t address;
    std::uint32_t comparator;
    std::uint32_t written;  // 0: refused, nothing written
  };
  // Revision 0 keeps the word address and picks the halfword in the top two bits: 0x1002 becomes
  // 0x1000 plus enable bit 0 plus 0x80000000, while 0x1000 gets 0x40000000. Revision 1 stores the
  // full address with bit 0 set, so it also reaches 0x20000000 and above.
  const Case cases[] = {
      {"rev 0 upper halfword", 0, 0x1002, 1, 0x80001001},
      {"rev 0 lower halfword", 0, 0x1000, 2, 0x40001001},
      {"rev 0 high address bits dropped", 0, 0x1FFFFFFE, 6, 0x9FFFFFFD},
      {"rev 0 from 0x20000000 on", 0, 0x20000100, 1, 0},
      {"rev 1 any even address", 1, 0x20000100, 1, 0x20000101},
      {"rev 1 odd address", 1, 0x1001, 1, 0},
      {"rev 0 odd address", 0, 0x1001, 1, 0},
      {"comparator 0", 0, 0x1000, 0, 0},
      {"comparator above the count", 1, 0x1000, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.host.clear_output();
    memory->set_word(kFpb, 0);
    // The filler shows that the whole comparator is overwritten. Numbers 0 and 7 are left out
    // because their addresses are not comparators of this core.
    if (c.comparator >= 1 && c.comparator <= 6) memory->set_word(fp_comp(c.comparator), 0xDEADBEEF);
    current_core_settings().fpb_revision = c.revision;

    CM_set_hardware_breakpoint(c.address, c.comparator);

    if (c.written == 0) {
      EXPECT_FALSE(flushed_anything());
      EXPECT_EQ(output_lines_with("Error - "), 1);
    } else {
      EXPECT_TRUE(flushed_anything());
      EXPECT_EQ(memory->word(fp_comp(c.comparator)), c.written);
      EXPECT_EQ(memory->word(kFpb), 3u);
      EXPECT_EQ(output_lines_with("Error - "), 0);
    }
  }
}

TEST_F(CmBreakpointsTest, RemovingABreakpointClearsOnlyItsComparator) {
  current_core_settings().fpb_revision = 1;
  CM_set_hardware_breakpoint(0x2000, 3);
  CM_set_hardware_breakpoint(0x3000, 4);
  // All three calls are still queued, so the result also depends on the queue keeping their order.
  CM_remove_hardware_breakpoint(3);
  flush_queue(kDecodeAll);
  EXPECT_EQ(memory->word(fp_comp(3)), 0u);
  EXPECT_EQ(memory->word(fp_comp(4)), 0x3001u);
  // The unit stays enabled, since comparator 4 still needs it.
  EXPECT_EQ(memory->word(kFpb), 3u);

  for (std::uint32_t comparator : {0u, 7u}) {
    SCOPED_TRACE(comparator);
    sandbox.host.clear_output();
    CM_remove_hardware_breakpoint(comparator);
    EXPECT_FALSE(flushed_anything());
    EXPECT_EQ(output_lines_with("Error - "), 1);
  }
}

TEST_F(CmBreakpointsTest, WatchpointRangesAndAccessKinds) {
  struct Case {
    const char* what;
    std::uint32_t start, end, kind, comparator;
    bool programmed;
    std::uint32_t mask, function;
  };
  // The mask is the number of address bits ignored, so a range needs a power-of-two size and a
  // start that is a multiple of it: 16 bytes give 4. The full space gives 32, although its size
  // overflows 32 bits to 0. Kinds 1, 2 and 3 (write, read, both) become functions 6, 5 and 7.
  const Case cases[] = {
      {"16-byte read range", 0x20000000, 0x2000000F, 2, 1, true, 4, 5},
      {"one byte, write", 0x20000007, 0x20000007, 1, 4, true, 0, 6},
      {"aligned 256 bytes, read or write", 0x20000100, 0x200001FF, 3, 2, true, 8, 7},
      {"whole address space", 0, 0xFFFFFFFF, 3, 3, true, 32, 7},
      {"12 bytes: not a power of two", 0x20000000, 0x2000000B, 2, 1, false, 0, 0},
      {"16 bytes not aligned to 16", 0x20000004, 0x20000013, 2, 1, false, 0, 0},
      {"start above end", 0x20000010, 0x2000000F, 2, 1, false, 0, 0},
      {"access kind 0", 0x20000000, 0x20000003, 0, 1, false, 0, 0},
      {"access kind 4", 0x20000000, 0x20000003, 4, 1, false, 0, 0},
      {"comparator 0", 0x20000000, 0x20000003, 1, 0, false, 0, 0},
      {"comparator 5", 0x20000000, 0x20000003, 1, 5, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sandbox.host.clear_output();
    CM_set_watchpoint(c.start, c.end, c.kind, c.comparator);
    if (!c.programmed) {
      EXPECT_FALSE(flushed_anything());
      EXPECT_EQ(output_lines_with("Error - "), 1);
      continue;
    }
    EXPECT_TRUE(flushed_anything());
    EXPECT_EQ(memory->word(dwt_comp(c.comparator)), c.start);
    EXPECT_EQ(memory->word(dwt_mask(c.comparator)), c.mask);
    EXPECT_EQ(memory->word(dwt_function(c.comparator)), c.function);
  }
}

TEST_F(CmBreakpointsTest, RemovingAWatchpointTellsWhetherItMatched) {
  for (bool matched : {true, false}) {
    SCOPED_TRACE(matched);
    CM_set_watchpoint(0x20000000, 0x2000000F, 3, 2);
    CM_set_watchpoint(0x20000020, 0x20000023, 1, 3);
    flush_queue(kDecodeAll);
    // Bit 24 is the match flag. It is set after the flush, or the queued write of the function
    // register would wipe it out.
    if (matched) memory->set_word(dwt_function(2), 0x01000007);
    EXPECT_EQ(CM_remove_watchpoint(2), matched);
    flush_queue(kDecodeAll);
    EXPECT_EQ(memory->word(dwt_comp(2)), 0u);
    EXPECT_EQ(memory->word(dwt_mask(2)), 0u);
    EXPECT_EQ(memory->word(dwt_function(2)), 0u);
    EXPECT_EQ(memory->word(dwt_function(3)), 6u);
  }
  // This is where the function register of a fifth comparator would be. Its match flag is set, so
  // FALSE proves that the number was refused before any read.
  memory->set_word(kDwt + 0x28 + 0x40, 0x01000000);
  EXPECT_FALSE(CM_remove_watchpoint(5));
  EXPECT_FALSE(flushed_anything());
  EXPECT_EQ(memory->word(kDwt + 0x28 + 0x40), 0x01000000u);
}

}  // namespace
}  // namespace kv::testing
