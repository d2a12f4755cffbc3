// Cortex-A memory through the core's own loads and stores: single accesses
// at every width and alignment, the fast-DCC blocks and the pieces they
// cannot move, data aborts and time-outs.
#include <algorithm>
#include <vector>

#include "ca_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/shift_queue.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

constexpr std::uint32_t kRamEnd = 0x100000;  // 1 MiB from 0; beyond it every access aborts
constexpr std::uint32_t kDscr = 0x088;
// The DCC access mode field of DBGDSCR, bits 21 and 20; zero is normal mode.
constexpr std::uint32_t kDccModeBits = 3u << 20;
constexpr std::uint8_t kCanary = 0x5A;

class CaMemoryTest : public CortexATest {
 protected:
  // The words of `bytes` at the very end of RAM, so that a read or write past
  // them would abort.
  std::uint32_t at_end(const std::vector<std::uint8_t>& bytes) {
    const auto address = static_cast<std::uint32_t>(kRamEnd - bytes.size());
    load(address, bytes);
    return address;
  }
  const kvemu::cortex_a::CoreCounters& counters() const { return core->counters(); }
};

TEST_F(CaMemoryTest, SingleAccessesAtEveryWidthAndAlignmentTouchOnlyTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(halted());
  for (unsigned width : {1u, 2u, 4u}) {
    for (std::uint32_t offset = 0; offset < 4; ++offset) {
      SCOPED_TRACE(::testing::Message() << "width " << width << ", offset " << offset);
      // Each width and offset has its own 16-byte slot: width 1 at offset 0 uses 0x8040, width 4
      // at offset 3 uses 0x8133.
      const std::uint32_t address = 0x8000 + 0x10 * (width * 4 + offset) + offset;
      // Four canary bytes on either side show a store that is too wide or in the wrong place.
      load(address - 4, std::vector<std::uint8_t>(width + 8, kCanary));
      // No byte of the value goes above 0x44 + 7 = 0x4B, so none can pass for the canary.
      const std::uint32_t value = 0x44332211u + 0x01010101u * (width + offset);
      set_memory_error_flag(false);
      if (width == 1) arm_write_data_byte(address, static_cast<std::uint8_t>(value));
      if (width == 2) arm_write_data_word(address, static_cast<std::uint16_t>(value));
      if (width == 4) arm_write_data_long(address, value);
      const std::vector<std::uint8_t> bytes = peek(address - 4, width + 8);
      for (unsigned b = 0; b < width + 8; ++b) {
        const bool inside = b >= 4 && b < 4 + width;
        EXPECT_EQ(bytes[b], inside ? static_cast<std::uint8_t>(value >> (8 * (b - 4))) : kCanary) << b;
      }
      std::uint32_t read = 0;
      if (width == 1) read = arm_read_data_byte(address);
      if (width == 2) read = arm_read_data_word(address);
      if (width == 4) read = arm_read_data_long(address);
      // Width 4 is kept apart because shifting a 32-bit value by 32 is undefined.
      EXPECT_EQ(read, width == 4 ? value : value & ((1u << (8 * width)) - 1));
      EXPECT_FALSE(memory_error_flag());
    }
  }
}

TEST_F(CaMemoryTest, AHalfwordAtAnOddAddressIsOneStoreOnTheCore) {
  ASSERT_NO_FATAL_FAILURE(halted());
  core->keep_issued_instructions(true);
  arm_write_data_word(0x8001, 0xBEEF);
  const std::vector<std::uint32_t>& issued = core->issued_instructions();
  // 0xE1C010B0 is strh r1, [r0]. Exactly one means the halfword was not split into two byte
  // stores, although 0x8001 is odd.
  EXPECT_EQ(std::count(issued.begin(), issued.end(), 0xE1C010B0u), 1);
  EXPECT_EQ(peek(0x8001, 2), (std::vector<std::uint8_t>{0xEF, 0xBE}));
}

TEST_F(CaMemoryTest, ADataAbortOrATimeOutIsAMemoryErrorAndReadsZero) {
  for (const bool timeout : {false, true}) {
    SCOPED_TRACE(timeout ? "time-out" : "data abort");
    kvemu::cortex_a::CoreConfig config = frozen();
    if (timeout) config.instruction_delay = kvemu::cortex_a::kNeverCompletes;
    ASSERT_NO_FATAL_FAILURE(halted(config));
    // The time-out case uses an address inside RAM, so that only the instruction that never
    // completes can cause the error.
    const std::uint32_t address = timeout ? 0x8000 : kRamEnd;
    load(0x8000, {1, 2, 3, 4});
    for (unsigned width : {1u, 2u, 4u}) {
      SCOPED_TRACE(width);
      // Cleared before the access, so an error left by an earlier one cannot satisfy the check.
      set_memory_error_flag(false);
      std::uint32_t read = 0;
      if (width == 1) read = arm_read_data_byte(address);
      if (width == 2) read = arm_read_data_word(address);
      if (width == 4) read = arm_read_data_long(address);
      EXPECT_EQ(read, 0u);
      EXPECT_TRUE(memory_error_flag());
      set_memory_error_flag(false);
      arm_write_data_long(address, 0xFFFFFFFF);
      EXPECT_TRUE(memory_error_flag());
    }
    // Even the writes that timed out at 0x8000 must not have changed it.
    EXPECT_EQ(peek(0x8000, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  }
  // The abort flag is cleared after each access: the next one works.
  ASSERT_NO_FATAL_FAILURE(halted());
  set_memory_error_flag(false);
  // Aborts on purpose, so that the good read below runs right after a failed one.
  arm_read_data_long(kRamEnd);
  set_memory_error_flag(false);
  load(0x8000, {1, 2, 3, 4});
  EXPECT_EQ(arm_read_data_long(0x8000), 0x04030201u);
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(CaMemoryTest, AMisalignedWordNextToAnAbortWritesOnlyTheGoodWord) {
  ASSERT_NO_FATAL_FAILURE(halted());
  load(kRamEnd - 4, {1, 2, 3, 4});
  set_memory_error_flag(false);
  // The word covers 0xFFFFE to 0x100001. Its low half, AA BB reversed into memory order from
  // 0xBBAA, lands in the last two bytes of RAM; the upper half falls beyond the end and aborts.
  // The bytes 1 and 2 in front stay as loaded.
  arm_write_data_long(kRamEnd - 2, 0xDDCCBBAA);
  EXPECT_TRUE(memory_error_flag());
  EXPECT_EQ(peek(kRamEnd - 4, 4), (std::vector<std::uint8_t>{1, 2, 0xAA, 0xBB}));
}

// For N words: the first DBGDTRTX read primes, N - 2 come from the loop,
// one from RDBUFF (no access to the core), the last from the DCC in normal mode.
TEST_F(CaMemoryTest, ABlockReadTakesItsWordsFromTheLoopRdbuffAndTheDcc) {
  ASSERT_NO_FATAL_FAILURE(halted());
  for (std::uint32_t words : {2u, 4u}) {
    SCOPED_TRACE(words);
    const std::vector<std::uint8_t> expected = byte_pattern(4 * words, static_cast<std::uint8_t>(words));
    const std::uint32_t address = at_end(expected);
    // A copy, because counters() returns a reference to the live counters; keeping that reference
    // would make the differences below zero.
    const kvemu::cortex_a::CoreCounters before = counters();
    std::vector<std::uint8_t> bytes(expected.size());
    // Starts at 0xEE, so a flag that was not written differs from the expected 0.
    std::vector<std::uint8_t> flags(expected.size(), 0xEE);
    EXPECT_TRUE(arm_get_data_block(address, 4 * words, 4, bytes.data(), flags.data()));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(flags, std::vector<std::uint8_t>(expected.size(), 0));
    EXPECT_EQ(counters().dcc_loads - before.dcc_loads, words) << "no word beyond the block";
    // Fast reads are the priming one and the loop's: 1 + 0 for two words, 1 + 2 for four. Two
    // words is the case where the loop is empty.
    EXPECT_EQ(counters().dtrtx_fast_reads - before.dtrtx_fast_reads, words - 1);
    EXPECT_EQ(counters().dtrtx_reads - before.dtrtx_reads, 1u);
    EXPECT_EQ(debug_register(kDscr) & kDccModeBits, 0u) << "back in normal mode";
  }
}

TEST_F(CaMemoryTest, BlocksOfAnyLengthAndAlignmentMoveExactlyTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(halted());
  // With a misalignment of 1 the block starts at 0xFFFDF: 23 bytes are then one byte up to the
  // word boundary, five words and two bytes.
  for (std::uint32_t count : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 23u}) {
    for (std::uint32_t misalignment = 0; misalignment < 4; ++misalignment) {
      SCOPED_TRACE(::testing::Message() << count << " bytes, misaligned by " << misalignment);
      const std::uint32_t address = kRamEnd - 32 - misalignment;
      load(kRamEnd - 64, std::vector<std::uint8_t>(64, kCanary));
      const std::vector<std::uint8_t> data =
          byte_pattern(count, static_cast<std::uint8_t>(count + misalignment));
      arm_put_data_byte_block(address, count, data.data());
      EXPECT_FALSE(memory_error_flag());
      std::vector<std::uint8_t> around = peek(kRamEnd - 64, 64);
      // Index of the block in the 64-byte window, 32 - misalignment. Even 23 bytes end before
      // index 55, so canaries remain on both sides.
      const std::uint32_t first = address - (kRamEnd - 64);
      EXPECT_TRUE(std::equal(data.begin(), data.end(), around.begin() + first));
      EXPECT_TRUE(std::all_of(around.begin(), around.begin() + first, [](auto b) { return b == kCanary; }));
      EXPECT_TRUE(
          std::all_of(around.begin() + first + count, around.end(), [](auto b) { return b == kCanary; }));

      std::vector<std::uint8_t> bytes(count, 0);
      std::vector<std::uint8_t> flags(count, 0xEE);
      EXPECT_TRUE(arm_get_data_block(address, count, 4, bytes.data(), flags.data()));
      EXPECT_EQ(bytes, data);
      EXPECT_EQ(flags, std::vector<std::uint8_t>(count, 0));

      // Ending at the very end of RAM: a byte read past the block would abort.
      std::fill(bytes.begin(), bytes.end(), 0);
      // The start follows from the length here, so the alignment varies with count: 5 bytes begin
      // at 0xFFFFB, 6 at 0xFFFFA.
      EXPECT_TRUE(arm_get_data_block(at_end(data), count, 4, bytes.data(), flags.data()));
      EXPECT_EQ(bytes, data);
    }
  }
}

TEST_F(CaMemoryTest, TheFastDccMovesOneApTransferPerWord) {
  ASSERT_NO_FATAL_FAILURE(halted());
  const std::vector<std::uint8_t> data = byte_pattern(4096, 3);
  const kvemu::cortex_a::CoreCounters before = counters();
  arm_put_data_byte_block(0x10000, 4096, data.data());
  EXPECT_EQ(counters().dcc_stores - before.dcc_stores, 1024u);
  // The start address goes through DBGDTRRX as well.
  EXPECT_EQ(counters().dtrrx_fast_writes - before.dtrrx_fast_writes, 1025u);
  std::vector<std::uint8_t> bytes(4096);
  // The third argument is 1 here and 4 in the other tests, and no flags are asked for. The block
  // still goes by words, 1024 of them, the last read outside fast mode, hence 1023 below.
  ASSERT_TRUE(arm_get_data_block(0x10000, 4096, 1, bytes.data(), nullptr));
  EXPECT_EQ(bytes, data);
  EXPECT_EQ(counters().dtrtx_fast_reads - before.dtrtx_fast_reads, 1023u);
  EXPECT_EQ(peek(0x10000, 4096), data);
}

TEST_F(CaMemoryTest, ABlockRunningIntoAnAbortFailsAndLeavesTheDccModeAsItWas) {
  ASSERT_NO_FATAL_FAILURE(halted());
  // Two words fit before the end of RAM and the remaining 16 bytes do not; the two that fit must
  // still be stored.
  const std::uint32_t address = kRamEnd - 8;
  const std::vector<std::uint8_t> data = byte_pattern(24, 9);
  arm_put_data_byte_block(address, 24, data.data());
  EXPECT_TRUE(memory_error_flag());
  // The failure path has to leave fast mode as well, since the single read at the end needs the
  // DCC in normal mode.
  EXPECT_EQ(debug_register(kDscr) & kDccModeBits, 0u);
  EXPECT_EQ(peek(address, 8), std::vector<std::uint8_t>(data.begin(), data.begin() + 8));

  std::vector<std::uint8_t> bytes(24);
  std::vector<std::uint8_t> flags(24, 0);
  EXPECT_FALSE(arm_get_data_block(address, 24, 4, bytes.data(), flags.data()));
  // A failed block read flags each of the 24 bytes, even the first eight, which lie in RAM.
  EXPECT_EQ(flags, std::vector<std::uint8_t>(24, 1));
  EXPECT_EQ(debug_register(kDscr) & kDccModeBits, 0u);

  set_memory_error_flag(false);
  load(0x8000, {1, 2, 3, 4});
  EXPECT_EQ(arm_read_data_long(0x8000), 0x04030201u) << "usable again";
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(CaMemoryTest, ABlockThatCannotRunIsAFailureAndChangesNothing) {
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "core running" : "instructions never complete");
    kvemu::cortex_a::CoreConfig config = frozen();
    if (!running) config.instruction_delay = kvemu::cortex_a::kNeverCompletes;
    ASSERT_NO_FATAL_FAILURE(halted(config));
    // The frozen core is released but executes nothing by itself, so memory could change only
    // through the block write.
    if (running) arm_resume();
    load(0x8000, std::vector<std::uint8_t>(32, kCanary));
    const std::vector<std::uint8_t> data = byte_pattern(32, 1);
    arm_put_data_byte_block(0x8000, 32, data.data());
    EXPECT_TRUE(memory_error_flag());
    // Neither cause may leave a partly written block.
    EXPECT_EQ(peek(0x8000, 32), std::vector<std::uint8_t>(32, kCanary));
    std::vector<std::uint8_t> bytes(32);
    std::vector<std::uint8_t> flags(32, 0);
    EXPECT_FALSE(arm_get_data_block(0x8000, 32, 4, bytes.data(), flags.data()));
    EXPECT_EQ(flags, std::vector<std::uint8_t>(32, 1));
    EXPECT_EQ(debug_register(kDscr) & kDccModeBits, 0u);
  }
}

}  // namespace
}  // namespace kv::testing
