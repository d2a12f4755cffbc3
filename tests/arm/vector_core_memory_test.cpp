// Vector core memory (aligned words, read-modify-write, blocks) and its
// breakpoints and watchpoints against the emulated accelerator.
#include <algorithm>
#include <string>
#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"
#include "kv/arm/vector_core.h"
#include "kv/probe/probe_protocol.h"
#include "vector_core_fixture.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

constexpr std::uint32_t kBase = 0x4000;
constexpr std::uint16_t kMemoryRead = 66;
constexpr std::uint16_t kMemoryWrite = 67;
// Prefilled into buffers to reveal bytes that a read left alone or wrote beyond its length.
constexpr std::uint8_t kCanary = 0xA5;

class VectorMemoryTest : public VectorCoreTest {
 protected:
  // Seeds the bytes 11 22 33 up to FF 00 in ascending address order, so the expected value of an
  // unaligned access can be read off directly.
  void SetUp() override {
    connect();
    memory().set_word(kBase, 0x44332211);
    memory().set_word(kBase + 4, 0x88776655);
    memory().set_word(kBase + 8, 0xCCBBAA99);
    memory().set_word(kBase + 12, 0x00FFEEDD);
  }
  kvemu::arm::SparseMemory& memory() { return model().memory(); }
  // Counts in the model's instruction log, so it sees only accesses that have been sent; writes
  // need a flush first.
  long count_since_mark(std::uint16_t code) const {
    const std::vector<std::uint16_t> codes = codes_since_mark();
    return std::count(codes.begin(), codes.end(), code);
  }
  // Memory reads and writes the model took since the mark.
  void expect_accesses(long reads, long writes) const {
    EXPECT_EQ(count_since_mark(kMemoryRead), reads);
    EXPECT_EQ(count_since_mark(kMemoryWrite), writes);
  }
};

TEST_F(VectorMemoryTest, NarrowAndUnalignedReadsComeFromAlignedWords) {
  struct Case {
    const char* name;
    std::uint32_t (*read)(std::uint32_t);
    std::uint32_t offset;
    std::uint32_t expected;
    long word_reads;
  };
  // A 16-bit read in lanes 0 to 2 fits in one aligned word and costs one read; lane 3 spans two
  // words and costs two. A 32-bit read costs two in any lane but 0.
  const std::vector<Case> cases = {
      {"long, aligned", [](std::uint32_t a) { return CORVU_read_data_long(a); }, 0, 0x44332211, 1},
      {"long, lane 1", [](std::uint32_t a) { return CORVU_read_data_long(a); }, 1, 0x55443322, 2},
      {"long, lane 3", [](std::uint32_t a) { return CORVU_read_data_long(a); }, 3, 0x77665544, 2},
      {"word, lane 0", [](std::uint32_t a) { return std::uint32_t{CORVU_read_data_word(a)}; }, 0, 0x2211, 1},
      {"word, lane 1", [](std::uint32_t a) { return std::uint32_t{CORVU_read_data_word(a)}; }, 1, 0x3322, 1},
      {"word, lane 2", [](std::uint32_t a) { return std::uint32_t{CORVU_read_data_word(a)}; }, 2, 0x4433, 1},
      {"word, lane 3", [](std::uint32_t a) { return std::uint32_t{CORVU_read_data_word(a)}; }, 3, 0x5544, 2},
      {"byte, lane 2", [](std::uint32_t a) { return std::uint32_t{CORVU_read_data_byte(a)}; }, 6, 0x77, 1},
      {"prog long, lane 2", [](std::uint32_t a) { return CORVU_READ_PROG_LONG(a); }, 2, 0x66554433, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark();
    EXPECT_EQ(c.read(kBase + c.offset), c.expected);
    // The value is also left behind for callers that fetch it separately from the return value.
    EXPECT_EQ(dap_read_value(), c.expected);
    expect_accesses(c.word_reads, 0);
  }
  CORVU_read_data_byte(kBase + 7);
  EXPECT_EQ(core().address, kBase + 7) << "a byte read sends its address unaligned";
  // Offset 5 holds 66 and offset 6 holds 77, which gives 0x7766.
  CORVU_READ_PROG_WORD(kBase + 5);
  EXPECT_EQ(dap_read_value(), 0x7766u);
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(VectorMemoryTest, NarrowAndUnalignedWritesReadBothWordsThenWriteWhatChanged) {
  struct Case {
    const char* name;
    void (*write)(std::uint32_t);
    std::uint32_t word0;
    std::uint32_t word1;
    long word_writes;
  };
  // In lane 2 the long's low half A3A4 goes to the upper half of the first word and its high half
  // A1A2 to the lower half of the second. The 16-bit writes in lanes 0 to 2 change one word, so
  // just that one is written.
  const std::vector<Case> cases = {
      {"long, aligned", [](std::uint32_t a) { CORVU_WRITE_DATA_LONG_QUEUED(a, 0xA1A2A3A4); }, 0xA1A2A3A4,
       0x88776655, 1},
      {"long, lane 2", [](std::uint32_t a) { CORVU_WRITE_DATA_LONG_QUEUED(a + 2, 0xA1A2A3A4); }, 0xA3A42211,
       0x8877A1A2, 2},
      {"word, lane 0", [](std::uint32_t a) { CORVU_write_data_word(a, 0xB1B2); }, 0x4433B1B2, 0x88776655, 1},
      {"word, lane 1", [](std::uint32_t a) { CORVU_write_data_word(a + 1, 0xB1B2); }, 0x44B1B211, 0x88776655,
       1},
      {"word, lane 3", [](std::uint32_t a) { CORVU_write_data_word(a + 3, 0xB1B2); }, 0xB2332211, 0x887766B1,
       2},
      {"prog word, lane 2", [](std::uint32_t a) { CORVU_WRITE_PROG_WORD(a + 2, 0xB1B2); }, 0xB1B22211,
       0x88776655, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same words, because the one before it changed them.
    memory().set_word(kBase, 0x44332211);
    memory().set_word(kBase + 4, 0x88776655);
    mark();
    c.write(kBase);
    flush();
    EXPECT_EQ(memory().word(kBase), c.word0);
    EXPECT_EQ(memory().word(kBase + 4), c.word1);
    // Both words are read in each of these cases, even for an aligned long.
    expect_accesses(2, c.word_writes);
  }
  // A byte cannot cross a word boundary, so one read and one write are enough.
  mark();
  CORVU_write_data_byte(kBase + 5, 0xC5);
  flush();
  EXPECT_EQ(memory().word(kBase + 4), 0x8877C555u);
  expect_accesses(1, 1);
}

TEST_F(VectorMemoryTest, ADoubleLongWrittenReadsBackUnchanged) {
  for (const std::uint32_t offset : {0u, 3u}) {
    CORVU_write_data_doublelong(kBase + offset, 0x0123456789ABCDEF);
    EXPECT_EQ(CORVU_read_data_doublelong(kBase + offset), 0x0123456789ABCDEFu) << offset;
  }
  // These words are left by the write at offset 3: EF fills the top byte of the first word, CD AB
  // 89 67 the second, and 45 23 01 the low bytes of the third, whose top byte CC survives.
  EXPECT_EQ(memory().word(kBase + 4), 0x6789ABCDu);
  EXPECT_EQ(memory().word(kBase + 8), 0xCC012345u);
}

TEST_F(VectorMemoryTest, ABlockReadFillsEveryByteTheTailIncluded) {
  for (const std::uint32_t offset : {0u, 1u}) {
    SCOPED_TRACE(offset);
    // Two bytes longer than the request, so a tail read as a whole word would overwrite the canary
    // at index 10.
    std::vector<std::uint8_t> bytes(12, kCanary);
    std::vector<std::uint8_t> flags(12, kCanary);
    ASSERT_TRUE(CORVU_get_data_block(kBase + offset, 10, 4, bytes.data(), flags.data()));
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(bytes[i], memory().byte(kBase + offset + i)) << i;
    EXPECT_EQ(bytes[10], kCanary);
    EXPECT_EQ(std::vector<std::uint8_t>(flags.begin(), flags.begin() + 10), std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(flags[10], kCanary);
  }
}

TEST_F(VectorMemoryTest, ABlockWriteWritesTheTailBytesAndKeepsTheirNeighbours) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  arm_put_data_byte_block(kBase, 10, bytes.data());
  flush();
  EXPECT_EQ(memory().word(kBase), 0x04030201u);
  EXPECT_EQ(memory().word(kBase + 4), 0x08070605u);
  // The tail 09 0A replaces the low half of 0xCCBBAA99 and the upper half stays.
  EXPECT_EQ(memory().word(kBase + 8), 0xCCBB0A09u);
}

TEST_F(VectorMemoryTest, BlocksWithoutBufferOrBytesFail) {
  std::uint8_t byte = 0;
  EXPECT_FALSE(CORVU_get_data_block(kBase, 4, 4, nullptr, nullptr));
  EXPECT_FALSE(CORVU_get_data_block(kBase, 0, 4, &byte, nullptr));
  mark();
  CORVU_put_data_byte_block(kBase, 4, nullptr);
  flush();
  expect_accesses(0, 0);
}

TEST_F(VectorMemoryTest, WordsThatALostLinkDidNotBringBackAreErrors) {
  // Measures how many exchanges one word takes, so the cut below does not depend on a fixed count.
  const std::size_t before = sink_->exchanges.size();
  EXPECT_EQ(CORVU_read_data_long(kBase), 0x44332211u);
  const std::size_t per_word = sink_->exchanges.size() - before;
  // The link is gone once the block's first word is in.
  const std::size_t cut_after = sink_->exchanges.size() + per_word;
  // Copied first and captured by value, because the assignment below replaces the sink's own
  // handler.
  auto emulated = sink_->answer;
  sink_->answer = [&, emulated](const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply) {
    if (sink_->exchanges.size() <= cut_after) {
      emulated(command, reply);
      return;
    }
    probe::set_HS_ERROR(probe::kHsBad);
  };
  std::vector<std::uint8_t> bytes(8, kCanary);
  std::vector<std::uint8_t> flags(8, kCanary);
  EXPECT_FALSE(CORVU_get_data_block(kBase, 8, 4, bytes.data(), flags.data()));
  // Flags are kept per byte, so the word that arrived stays usable while the four bytes of the
  // lost one are marked.
  EXPECT_EQ(flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
  EXPECT_TRUE(memory_error_flag());
  // Cleared so that the single read has to raise the flag itself.
  set_memory_error_flag(false);
  CORVU_read_data_long(kBase + 4);
  EXPECT_TRUE(memory_error_flag()) << "a single read reports it too";
  // Restored so that the bad status does not carry over into what runs next.
  probe::set_HS_ERROR(probe::kHsGood);
}

TEST_F(VectorMemoryTest, AMergeWhoseReadsFailedIsNotWritten) {
  auto emulated = sink_->answer;
  bool failing = true;
  sink_->answer = [&, emulated](const std::vector<std::uint8_t>& command, std::span<std::uint8_t> reply) {
    if (!failing) {
      emulated(command, reply);
      return;
    }
    probe::set_HS_ERROR(probe::kHsBad);
  };
  // All three writes need old memory contents to merge with. Without them a write would put
  // made-up bytes into the neighbouring lanes, so it has to be dropped.
  CORVU_WRITE_DATA_LONG_QUEUED(kBase + 2, 0xA1A2A3A4);
  CORVU_write_data_word(kBase + 1, 0xB1B2);
  CORVU_write_data_byte(kBase + 4, 0xC4);
  EXPECT_TRUE(memory_error_flag());
  // With the link working again, the flush would deliver any write still queued; no accesses means
  // that none was.
  failing = false;
  probe::set_HS_ERROR(probe::kHsGood);
  mark();
  flush();
  expect_accesses(0, 0);
  EXPECT_EQ(memory().word(kBase), 0x44332211u);
  EXPECT_EQ(memory().word(kBase + 4), 0x88776655u);
}

class VectorBreakpointTest : public VectorCoreTest {
 protected:
  void SetUp() override {
    connect();
    mark();
  }
  // Returns the codes sent since the previous call and moves the mark, so each expectation covers
  // one step. Calling it without using the result discards the codes of a setup step.
  std::vector<std::uint16_t> sent() {
    flush();
    std::vector<std::uint16_t> codes = codes_since_mark();
    mark();
    return codes;
  }
};

TEST_F(VectorBreakpointTest, BreakpointsAndWatchpointsTakeTheAddressRegister) {
  CORVU_SET_BREAKPOINT(0x120, 3);
  EXPECT_EQ(sent(), (std::vector<std::uint16_t>{1, 44}));
  EXPECT_EQ(core().breakpoints[3], 0x120u);
  struct Case {
    std::uint32_t kind;
    std::uint32_t number;
    std::vector<std::uint16_t> codes;
  };
  // The expected codes rise by 16 per comparator number, as in 129 + 3 * 16 = 177, and kind 1 lies
  // one above kind 2. Kind 3 and number 4 are out of range: they report an error and send nothing.
  for (const Case& c :
       {Case{1, 3, {1, 177}}, Case{2, 3, {1, 176}}, Case{1, 0, {1, 129}}, Case{3, 3, {}}, Case{1, 4, {}}}) {
    CORVU_SET_WATCHPOINT(0x900, c.kind, c.number);
    EXPECT_EQ(sent(), c.codes) << "kind " << c.kind << " number " << c.number;
  }
  EXPECT_EQ(output_lines_with("Error: brkpt_type invalid"), 1);
  EXPECT_EQ(output_lines_with("Error: breaknum out of bounds"), 1);
  CORVU_SET_BREAKPOINT(0x120, 4);
  EXPECT_TRUE(sent().empty());
}

TEST_F(VectorBreakpointTest, RemovingOneComparatorSetsTheOtherOfItsNumberAgain) {
  arm_set_hardware_breakpoint(0x200, 2);
  arm_set_watchpoint(0x900, 0x903, 1, 2);
  sent();
  EXPECT_TRUE(arm_remove_watchpoint(2));
  // Code 42 clears both comparators of number 2, so the surviving breakpoint has to be set again
  // with its address (1) and its own code (40).
  EXPECT_EQ(sent(), (std::vector<std::uint16_t>{42, 1, 40}));
  EXPECT_EQ(core().breakpoints[2], 0x200u);
  EXPECT_FALSE(core().watchpoints[2].has_value());

  arm_set_watchpoint(0x904, 0x907, 2, 2);
  sent();
  arm_remove_hardware_breakpoint(2);
  // The same in the other direction: 160 sets the kind 2 watchpoint of number 2 again, with the
  // address it was given last.
  EXPECT_EQ(sent(), (std::vector<std::uint16_t>{42, 1, 160}));
  EXPECT_FALSE(core().breakpoints[2].has_value());
  ASSERT_TRUE(core().watchpoints[2].has_value());
  EXPECT_EQ(core().watchpoints[2]->address, 0x904u);

  EXPECT_TRUE(arm_remove_watchpoint(2));
  EXPECT_EQ(sent(), (std::vector<std::uint16_t>{42})) << "nothing left of number 2";
  EXPECT_FALSE(arm_remove_watchpoint(4));
  EXPECT_EQ(output_lines_with("Error: breaknum out of bounds"), 1);
}

}  // namespace
}  // namespace kv::testing
