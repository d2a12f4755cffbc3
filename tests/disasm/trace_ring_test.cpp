// The PC trace ring: recording, the newest-first dump and the walk.
#include <gtest/gtest.h>

#include <string>

#include "disasm_fixture.h"
#include "kv/disasm/internal/hex_text.h"
#include "kv/disasm/trace_ring.h"

namespace kv::disasm::testing {
namespace {

constexpr std::uint32_t code_base = 0x1000;
constexpr const char* header = "Dump of trace buffer.";

// Every slot's PC points at its own branch word, so each dump line tells
// which entry it shows.
class TraceRingTest : public DisasmFixture {
 protected:
  void SetUp() override {
    DisasmFixture::SetUp();
    ASSERT_TRUE(init_trace_buffer());
    // The low 24 bits of 0xEAFFFFFE are -2 words, or -8 bytes, which cancels the A32 PC's lead of
    // 8, so each word branches to itself. 300 words cover the largest count a test records.
    for (std::uint32_t i = 0; i < 300; ++i) env.put_long(code_base + 4 * i, 0xEAFFFFFE);
  }

  // Entry i is recorded at code_base + 4 * i. Each call starts again at entry 0.
  void record(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) add_trace_pc(code_base + 4 * i);
  }

  // The address appears twice, as location and as branch target: entry 1 with age ";-0001" gives
  // "00001004  [EAFFFFFE] B 00001004;-0001".
  static std::string line_of(std::uint32_t entry, const std::string& age) {
    const std::string address = hex_long(code_base + 4 * entry).str();
    return address + "  [EAFFFFFE] B " + address + age;
  }
};

TEST_F(TraceRingTest, EmptyRingDumpsOnlyTheHeader) {
  dump_trace_buffer();
  EXPECT_EQ(env.status_lines, std::vector<std::string>{header});
}

TEST_F(TraceRingTest, OneEntryIsMarkedAsThePc) {
  record(1);
  dump_trace_buffer();
  ASSERT_EQ(env.status_lines.size(), 2u);
  EXPECT_EQ(env.status_lines[1], line_of(0, "; PC  "));
}

TEST_F(TraceRingTest, FullRingListsItsNewest255NewestFirst) {
  record(256);
  dump_trace_buffer();
  ASSERT_EQ(env.status_lines.size(), 256u);
  EXPECT_EQ(env.status_lines[1], line_of(255, "; PC  "));
  EXPECT_EQ(env.status_lines[2], line_of(254, ";-0001"));
  EXPECT_EQ(env.status_lines[255], line_of(1, ";-00FE"));
}

TEST_F(TraceRingTest, OverwrittenRingKeepsTheLatestEntries) {
  record(300);
  dump_trace_buffer();
  ASSERT_EQ(env.status_lines.size(), 256u);
  EXPECT_EQ(env.status_lines[1], line_of(299, "; PC  "));
  // The newest entry is 299, so the oldest one listed is 299 - 254 = 45.
  EXPECT_EQ(env.status_lines[255], line_of(45, ";-00FE"));
}

TEST_F(TraceRingTest, DumpCanBeRepeated) {
  record(3);
  dump_trace_buffer();
  const auto first = env.status_lines;
  // Cleared so that the second dump is compared alone; a dump that consumed entries would fail
  // here.
  env.status_lines.clear();
  dump_trace_buffer();
  EXPECT_EQ(env.status_lines, first);
}

TEST_F(TraceRingTest, CountWalksOldestFirstAndWritesNothing) {
  count_trace_entries();
  EXPECT_TRUE(env.status_lines.empty());
  EXPECT_TRUE(disassembly_line().empty());

  record(300);
  count_trace_entries();
  EXPECT_TRUE(env.status_lines.empty());
  // The walk leaves its last disassembly in the line buffer. Finding entry 299 there shows that it
  // ended at the newest entry, and the text has no age because only the dump adds one.
  EXPECT_EQ(std::string(disassembly_line()), line_of(299, ""));
}

TEST_F(TraceRingTest, EntriesKeepTheInstructionSetTheyWereRecordedIn) {
  env.put_word(0x2000, 0x4701);
  env.put_word(0x2002, 0x4701);
  // The state is switched around each add_trace_pc call and is back to ARM when the dump runs. The
  // older entry must still be shown as a 16-bit Thumb word, so the state has to come from the
  // entry, not from the environment at dump time.
  env.arm_state = false;
  add_trace_pc(0x2000);
  env.arm_state = true;
  add_trace_pc(code_base);

  dump_trace_buffer();
  ASSERT_EQ(env.status_lines.size(), 3u);
  EXPECT_EQ(env.status_lines[1], line_of(0, "; PC  "));
  EXPECT_EQ(env.status_lines[2], "00002000  [4701     ]  UNDEFINED;-0001");
}

TEST_F(TraceRingTest, InitialisingAgainEmptiesTheRing) {
  record(5);
  ASSERT_TRUE(init_trace_buffer());
  dump_trace_buffer();
  EXPECT_EQ(env.status_lines, std::vector<std::string>{header});
}

using TraceRingWithoutBufferTest = DisasmFixture;

TEST_F(TraceRingWithoutBufferTest, RecordingAndDumpingBeforeSetUpAreHarmless) {
  add_trace_pc(0x100);
  end_trace_capture();
  dump_trace_buffer();
  count_trace_entries();
  // Of the four calls only the dump writes a status line, and it writes just the header.
  EXPECT_EQ(env.status_lines, std::vector<std::string>{header});
}

}  // namespace
}  // namespace kv::disasm::testing
