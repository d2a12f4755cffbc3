// ARMv8 memory access against the emulated cluster: single loads and stores
// at every width in both execution states, misaligned words, doublewords,
// and the memory-access-mode blocks over SWD and JTAG with the pieces they
// cannot move.
#include <gtest/gtest.h>

#include <vector>

#include "armv8_fixture.h"
#include "kv/arm/arm_dispatch.h"
#include "kv/arm/armv8.h"
#include "kv/arm/armv8_debug_registers.h"
#include "kv/arm/shift_queue.h"

namespace kv::testing {
namespace {

using namespace kv::arm;

constexpr std::uint32_t kData = 0x40000;
// The RAM ends at 0x200000, so an access at or above this address aborts.
constexpr std::uint32_t kRamEnd = 2 * 1024 * 1024;

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(n);
  // Adding the index divided by 256 keeps the pattern from repeating every 256 bytes: starting
  // from 0, byte 0 is 0 and byte 256 is 1. A block shifted by a whole page of 256 would otherwise
  // pass.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + 13 * i + (i >> 8));
  return bytes;
}

struct Link {
  const char* name;
  std::uint32_t core;
  bool swd;
};

class Armv8MemoryTest : public Armv8Test, public ::testing::WithParamInterface<Link> {
 protected:
  void SetUp() override {
    // The parameters choose the link and the core, and with the core its execution state. The
    // frozen cluster runs no instructions of its own, so memory changes just through the accesses
    // under test.
    ASSERT_NO_FATAL_FAILURE(halted(frozen(), GetParam().swd, GetParam().core));
    load(kData, pattern(64, 0x10));
  }
};

std::uint64_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value |= std::uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

TEST_P(Armv8MemoryTest, SingleAccessesReadAndWriteEveryWidth) {
  // Taken before the first access, because the accesses use X1 as a scratch register.
  const std::uint64_t x1 = arm_read_core_register(1);
  const std::vector<std::uint8_t> bytes = pattern(64, 0x10);
  EXPECT_EQ(arm_read_data_byte(kData + 3), bytes[3]);
  EXPECT_EQ(arm_read_data_word(kData + 2), little_endian(bytes, 2, 2));
  EXPECT_EQ(arm_read_data_long(kData + 4), little_endian(bytes, 4, 4));
  EXPECT_EQ(arm_read_data_doublelong(kData + 8), little_endian(bytes, 8, 8));
  // The four writes cover bytes 1 to 15 without a gap. Bytes 0 and 16 keep the pattern and show
  // that no write was wider than asked.
  arm_write_data_byte(kData + 1, 0xA1);
  arm_write_data_word(kData + 2, 0xB2C3);
  arm_write_data_long(kData + 4, 0xD4E5F607);
  arm_write_data_doublelong(kData + 8, 0x1122334455667788ull);
  EXPECT_FALSE(memory_error_flag());
  const std::vector<std::uint8_t> expected = {0x10, 0xA1, 0xC3, 0xB2, 0x07, 0xF6, 0xE5, 0xD4,     0x88,
                                              0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, bytes[16]};
  EXPECT_EQ(peek(kData, 17), expected);
  // The scratch registers go back at the restart.
  arm_resume();
  EXPECT_EQ(cluster->core(GetParam().core - 1).core_register(1), x1);
}

TEST_P(Armv8MemoryTest, MisalignedWordsCombineAndMergeTheTwoWordsAroundThem) {
  const std::vector<std::uint8_t> bytes = peek(kData, 8);
  for (std::uint32_t k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    std::uint32_t expected = 0;
    for (std::uint32_t i = 0; i < 4; ++i) expected |= std::uint32_t{bytes[k + i]} << (8 * i);
    EXPECT_EQ(arm_read_data_long(kData + k), expected);
  }
  // Address 0x13 is the last byte of the word at 0x10, so 0x0D goes there and F0, FE, CA go to the
  // start of the word at 0x14. The other four bytes of the two words must come through the merge
  // unchanged.
  arm_write_data_long(kData + 0x13, 0xCAFEF00D);
  std::vector<std::uint8_t> written = pattern(64, 0x10);
  written[0x13] = 0x0D;
  written[0x14] = 0xF0;
  written[0x15] = 0xFE;
  written[0x16] = 0xCA;
  EXPECT_EQ(peek(kData, 64), written);
  EXPECT_FALSE(memory_error_flag());
}

TEST_P(Armv8MemoryTest, AnAbortRaisesTheErrorFlagAndClearsTheCoresStickyError) {
  arm_read_data_long(kRamEnd + 0x100);
  EXPECT_TRUE(memory_error_flag());
  // The abort leaves an error bit set in the core. It has to be cleared as part of the failed
  // access, so that the good read below works and lowers the back end's own flag.
  EXPECT_EQ(debug_register(v8::kEdscr) & v8::Edscr::kErr, 0u);
  EXPECT_EQ(arm_read_data_byte(kData), 0x10);
  EXPECT_FALSE(memory_error_flag());
}

TEST_P(Armv8MemoryTest, BlocksOfAnyAddressAndCountMatchMemory) {
  struct Case {
    std::uint32_t offset;
    std::uint32_t count;
  };
  // The cases mix unaligned starts and ends: offset 1 with 13 bytes is three bytes, two words and
  // two bytes, while offset 3 with one byte contains no whole word.
  const Case cases[] = {{0, 1024}, {0, 8}, {0, 4}, {1, 13}, {2, 30}, {3, 1}, {4, 6}, {0, 1021}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    SCOPED_TRACE(c.count);
    const std::uint32_t address = kData + 0x1000 + c.offset;
    // The count also seeds the pattern, cut to a byte (1024 gives 0, 1021 gives 0xFD). The seeds
    // all differ, so data left by the previous case cannot pass for this one.
    const std::vector<std::uint8_t> bytes = pattern(c.count, static_cast<std::uint8_t>(c.count));
    // Four bytes on either side are compared as well, to catch a write that spills over the ends
    // of the block.
    const std::vector<std::uint8_t> before = peek(address - 4, c.count + 8);
    arm_put_data_byte_block(address, c.count, bytes.data());
    EXPECT_FALSE(memory_error_flag());
    std::vector<std::uint8_t> expected = before;
    std::copy(bytes.begin(), bytes.end(), expected.begin() + 4);
    EXPECT_EQ(peek(address - 4, c.count + 8), expected);

    // The extra byte at the end of both buffers must keep its 0xEE, which shows that the read
    // stores no more than the count.
    std::vector<std::uint8_t> back(c.count + 1, 0xEE);
    std::vector<std::uint8_t> flags(c.count + 1, 0xEE);
    EXPECT_TRUE(arm_get_data_block(address, c.count, 4, back.data(), flags.data()));
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.end() - 1), bytes);
    EXPECT_EQ(back.back(), 0xEE);
    EXPECT_EQ(flags, [&] {
      std::vector<std::uint8_t> f(c.count, 0);
      f.push_back(0xEE);
      return f;
    }());
  }
}

// Memory access mode moves one word per DRW transfer and loads nothing
// beyond the block: 8 bytes are one word through RDBUFF, one through the DCC.
TEST_P(Armv8MemoryTest, AModeReadLoadsEachWordOnce) {
  const auto& counters = cluster->core(GetParam().core - 1).counters();
  for (const std::uint32_t count : {8u, 12u, 1024u}) {
    SCOPED_TRACE(count);
    // `counters` is a reference to the core's live totals, so the difference is the work of this
    // one read: 2, 3 and 256 loads for the three counts.
    const std::uint64_t loads = counters.memory_mode_loads;
    std::vector<std::uint8_t> back(count);
    ASSERT_TRUE(arm_get_data_block(kData, count, 4, back.data(), nullptr));
    EXPECT_EQ(counters.memory_mode_loads - loads, count / 4);
  }
  const std::uint64_t stores = counters.memory_mode_stores;
  const std::vector<std::uint8_t> bytes = pattern(256, 1);
  arm_put_data_byte_block(kData, 256, bytes.data());
  EXPECT_EQ(counters.memory_mode_stores - stores, 64u);
}

TEST_P(Armv8MemoryTest, ABlockReadIntoAnAbortFailsWithEveryFlagSet) {
  std::vector<std::uint8_t> back(64);
  std::vector<std::uint8_t> flags(64, 0);
  // The first 32 bytes are still RAM and the last 32 are beyond it. The failure covers the block
  // as a whole, so the flags of the readable half are set too.
  EXPECT_FALSE(arm_get_data_block(kRamEnd - 32, 64, 4, back.data(), flags.data()));
  EXPECT_EQ(flags, std::vector<std::uint8_t>(64, 1));
  // Besides the error bit, memory access mode must be off again, or the single read that follows
  // would not run as an ordinary instruction.
  EXPECT_EQ(debug_register(v8::kEdscr) & (v8::Edscr::kErr | v8::Edscr::kMa), 0u);
  EXPECT_EQ(arm_read_data_byte(kData), 0x10);
  EXPECT_FALSE(memory_error_flag());
}

// Core 1 is in AArch64 and core 2 in AArch32 state, so the four entries pair both states with both
// links.
INSTANTIATE_TEST_SUITE_P(Links, Armv8MemoryTest,
                         ::testing::Values(Link{"Aarch64Swd", 1, true}, Link{"Aarch64Jtag", 1, false},
                                           Link{"Aarch32Swd", 2, true}, Link{"Aarch32Jtag", 2, false}),
                         [](const ::testing::TestParamInfo<Link>& info) { return info.param.name; });

}  // namespace
}  // namespace kv::testing
