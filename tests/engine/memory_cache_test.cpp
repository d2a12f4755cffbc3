// The memory cache against the emulated M4: line fills and their retries,
// what makes lines stale, composed reads and byte order, the run state, and
// a differential run against the core's own memory.
#include <random>

#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/debugcore_api.h"
#include "kv/disasm/disassembler.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/engine/session_flags.h"
#include "kv/gui_decl.h"
#include "kv/testing/make_core_current.h"
#include "kvfw/firmware.h"
#include "memory_fixture.h"

namespace enginetest {
namespace {

using kv::arm::memory_error_flag;
using kv::engine::cached_read_long;
using kv::engine::cached_read_word;
using kv::engine::getmem_prim;
using kv::engine::kUnreadableByte;
using kv::testing::MemoryAccess;

using MemoryCache = MemoryTest;

TEST_F(MemoryCache, AMissFillsItsWholeLineWithOneLongwordBlockAndTheLineThenServesItsBytes) {
  const std::size_t before = round_trips();
  EXPECT_EQ(getmem_prim(kWindow + 3), pattern_byte(kWindow + 3));
  std::vector<MemoryAccess> line;
  for (std::uint32_t a = kWindow; a < kWindow + 64; a += 4) line.push_back({a, 4, false});
  EXPECT_EQ(accesses(), line);
  // Taken before the hits, so the later comparison shows that the request count stands still while
  // all 64 bytes are read.
  const std::size_t fill = round_trips() - before;
  clear_accesses();
  for (std::uint32_t a = kWindow; a < kWindow + 64; ++a) EXPECT_EQ(getmem_prim(a), pattern_byte(a));
  EXPECT_TRUE(accesses().empty());
  EXPECT_EQ(round_trips() - before, fill) << "hits cost no round trip";
  // Offset 64 is the first byte past the line, so it misses and costs another 16 longwords, 64 /
  // 4.
  EXPECT_EQ(getmem_prim(kWindow + 64), pattern_byte(kWindow + 64));
  EXPECT_EQ(accesses().front(), (MemoryAccess{kWindow + 64, 4, false}));
  EXPECT_EQ(accesses().size(), 16u);
}

TEST_F(MemoryCache, SixteenLinesStayAndTheSeventeenthReplacesTheFirstFilled) {
  for (std::uint32_t n = 0; n < 16; ++n) getmem_prim(kWindow + 64 * n);
  for (int use = 0; use < 3; ++use) getmem_prim(kWindow);
  clear_accesses();
  for (std::uint32_t n = 0; n < 16; ++n)
    EXPECT_EQ(getmem_prim(kWindow + 64 * n + 5), pattern_byte(kWindow + 64 * n + 5));
  EXPECT_TRUE(accesses().empty()) << "all 16 lines are held";
  getmem_prim(kWindow + 64 * 16);
  clear_accesses();
  // The second line has to be checked before the first. Reading kWindow misses and fills a line,
  // and with replacement in fill order that fill would push out this very line.
  getmem_prim(kWindow + 64);
  EXPECT_TRUE(accesses().empty()) << "the second line is still held";
  getmem_prim(kWindow);
  EXPECT_EQ(accesses().size(), 16u) << "the first line, however often used, was replaced";
}

// One read of byte 0 triggers the fill and all its retries. The error flag stays clear because it
// describes the byte asked for, not the fill: byte 0 came back, although bytes 0x01, 0x12 and 0x13
// of the line did not.
TEST_F(MemoryCache, FailedBytesAreRetriedWithHalfwordsThenBytesAndOnlyTheHoleStaysUnreadable) {
  EXPECT_EQ(getmem_prim(kHoleLine), pattern_byte(kHoleLine));
  EXPECT_FALSE(memory_error_flag());
  EXPECT_EQ(access_sizes(), (std::set<unsigned>{1, 2, 4}));
  clear_accesses();
  for (std::uint32_t a = kHoleLine; a < kHoleLine + 64; ++a) {
    const bool hole = a == kSingleByteHole || a == kUpperHalfHole || a == kUpperHalfHole + 1;
    EXPECT_EQ(getmem_prim(a), hole ? kUnreadableByte : pattern_byte(a)) << std::hex << a;
    EXPECT_EQ(memory_error_flag(), hole) << std::hex << a;
  }
  EXPECT_TRUE(accesses().empty()) << "unreadable bytes are cached too";
  // Drops the lines so that the next read has to fill one. The log is empty at this point, so the
  // set of sizes afterwards belongs to that fill alone.
  kv::engine::set_cache_lines_valid(false);
  getmem_prim(kWindow);
  EXPECT_EQ(access_sizes(), std::set<unsigned>{4}) << "a clean line needs no retry";
}

// Offsets 0 to 5 cover aligned and unaligned words and longs. The expected values come from
// peek_value, which composes little-endian whatever the engine is set to, so the big-endian part
// builds its own from single bytes.
TEST_F(MemoryCache, ComposedReadsFollowTheByteOrderAndFailWhenAnyOfTheirBytesFails) {
  for (std::uint32_t offset = 0; offset < 6; ++offset) {
    const std::uint32_t a = kWindow + offset;
    EXPECT_EQ(cached_read_word(a), peek_value(a, 2)) << offset;
    EXPECT_EQ(cached_read_long(a), peek_value(a, 4)) << offset;
    EXPECT_EQ(kv::engine::last_data_value(), peek_value(a, 4)) << "the whole long";
  }
  kv::engine::set_target_big_endian(true);
  const std::vector<std::uint8_t> b = peek(kWindow + 1, 4);
  // The bytes from kWindow + 1 are 0x48, 0x4F, 0x56 and 0x5D, so the word is 0x484F and the long
  // 0x484F565D; little-endian the word would be 0x4F48.
  EXPECT_EQ(cached_read_word(kWindow + 1), b[0] << 8 | b[1]);
  EXPECT_EQ(cached_read_long(kWindow + 1), std::uint32_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3]);
  kv::engine::set_target_big_endian(false);

  // The hole is the high byte of the word at kHoleLine + 0 for a little-endian target.
  EXPECT_EQ(cached_read_word(kHoleLine), pattern_byte(kHoleLine));
  EXPECT_TRUE(memory_error_flag()) << "the unreadable high byte";
  // An unreadable byte adds zero to the value instead of its marker. Here the upper half is lost,
  // so the bytes 0xB1 and 0xB8 give 0x0000B8B1, and only the flag tells this from a true zero
  // half.
  EXPECT_EQ(cached_read_long(kHoleLine + 0x10), peek_value(kHoleLine + 0x10, 2));
  EXPECT_TRUE(memory_error_flag());
  // A good read from the same line has to clear the flag that the previous read set.
  EXPECT_EQ(cached_read_long(kHoleLine + 4), peek_value(kHoleLine + 4, 4));
  EXPECT_FALSE(memory_error_flag());
}

TEST_F(MemoryCache, ReadsAtTheTopOfTheAddressSpaceNeverWrapToAddressZero) {
  EXPECT_EQ(getmem_prim(0xFFFFFFFF), kUnreadableByte) << "nothing answers there on this core";
  EXPECT_TRUE(memory_error_flag());
  // A long at 0xFFFFFFFD needs the bytes at 0xFFFFFFFD, 0xFFFFFFFE and 0xFFFFFFFF and then one
  // more; with 32-bit arithmetic the fourth address would become 0 and return unrelated memory.
  for (std::uint32_t a : {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFDu}) {
    cached_read_word(a);
    EXPECT_TRUE(memory_error_flag()) << std::hex << a;
    cached_read_long(a);
    EXPECT_TRUE(memory_error_flag()) << std::hex << a;
  }
  EXPECT_TRUE(accesses().empty()) << "no byte of address 0 and up was read";
}

TEST_F(MemoryCache, ReadsBelowAHighestAddressAreReducedModuloTheAddressSpace) {
  // The highest address makes the space 0x30000000 bytes long, so 0x50004009 is reduced to
  // 0x20004009, which is kWindow + 9.
  kv::set_highest_target_address(0x2FFFFFFF);
  EXPECT_EQ(getmem_prim(kWindow + 0x30000000 + 9), pattern_byte(kWindow + 9));
  EXPECT_EQ(cached_read_word(kWindow + 0x30000000 + 2), peek_value(kWindow + 2, 2));
}

// How each way the lines become stale shows: a byte changed behind the
// debugger is read anew.
struct StaleCase {
  const char* what;
  // A plain function pointer, so the lambdas below cannot capture and have to act through free
  // functions.
  void (*make_stale)();
};

// The cases run in this order on one fixture, so each must leave core 1 current and the cache on
// for the next. The write in the last case lands 0x1000 bytes away, well outside the 64-byte line
// under test, and must still make that line stale.
const StaleCase kStaleCases[] = {
    {"the host's cache_set_valid FALSE", [] { kv::engine::cache_set_valid(0); }},
    {"the host's cache_set_enabled TRUE", [] { kv::engine::cache_set_enabled(1); }},
    {"a line-size change", [] { kv::engine::set_cache_line_size(64); }},
    {"refreshing the CPU values", [] { internal_refresh_cpu_values(); }},
    {"an invalidation the host then overrode with cache_set_valid TRUE",
     [] {
       kv::engine::cache_set_valid(0);
       // Declaring the cache valid again must not bring back lines that were already dropped.
       kv::engine::cache_set_valid(1);
     }},
    {"a read on another core",
     [] {
       kv::testing::make_core_current(2);
       getmem_prim(kWindow);
       // The check after the case expects the memory of core 1, so the case has to switch back.
       kv::testing::make_core_current(1);
     }},
    {"the target ran",
     [] {
       // Only the engine's run flag changes here; the core itself is not started. Raising and
       // lowering the flag is enough to make the lines stale.
       kv::engine::set_run_in_progress(true);
       kv::engine::set_run_in_progress(false);
     }},
    {"a write elsewhere", [] { kv::engine::cached_write_byte(kWindow + 0x1000, 1); }},
};

TEST_F(MemoryCache, EverythingThatMayChangeMemoryMakesTheLinesStale) {
  for (const StaleCase& c : kStaleCases) {
    SCOPED_TRACE(c.what);
    // Compared with peek_byte rather than the pattern, because each case leaves the byte one
    // higher: it starts at 0x79 and ends at 0x81 after eight cases. This read also loads the line
    // that the case must then make stale.
    EXPECT_EQ(getmem_prim(kWindow + 8), peek_byte(kWindow + 8));
    const std::uint8_t changed = static_cast<std::uint8_t>(peek_byte(kWindow + 8) + 1);
    change_behind_the_debugger(kWindow + 8, changed);
    EXPECT_EQ(getmem_prim(kWindow + 8), changed - 1) << "still cached";
    c.make_stale();
    EXPECT_EQ(getmem_prim(kWindow + 8), changed);
  }
}

// Requests are rounded up to a power of two and then held between 2 and 4096, so 3 gives 4, 65
// gives 128, and 0 gives 2.
TEST_F(MemoryCache, LineSizesArePowersOfTwoFromTwoTo4096) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 2},    {1, 2},       {2, 2},       {3, 4},       {64, 64},
      {65, 128}, {4096, 4096}, {4097, 4096}, {5000, 4096}, {0xFFFFFFFF, 4096}};
  for (auto [requested, size] : cases) {
    kv::engine::set_cache_line_size(requested);
    EXPECT_EQ(kv::engine::cache_line_size(), size) << requested;
  }
  kv::engine::set_cache_line_size(4096);
  clear_accesses();
  // The address is 0x20005FFF, the last byte of the window. Its 4096-byte line starts at
  // 0x20005000 and takes 1024 longwords, all still inside the window.
  getmem_prim(kWindow + 0x1FFF);
  ASSERT_EQ(accesses().size(), 1024u);
  EXPECT_EQ(accesses().front().address, kWindow + 0x1000);
  kv::engine::set_cache_line_size(2);
  clear_accesses();
  // Offsets 3 and 2 share a line, so the second of these reads is a hit; offset 4 starts the next
  // line.
  EXPECT_EQ(getmem_prim(kWindow + 3), pattern_byte(kWindow + 3));
  EXPECT_EQ(getmem_prim(kWindow + 2), pattern_byte(kWindow + 2));
  EXPECT_EQ(getmem_prim(kWindow + 4), pattern_byte(kWindow + 4));
  EXPECT_EQ(accesses().size(), 2u) << "one access per 2-byte line";
}

TEST_F(MemoryCache, WithTheCacheOffEveryByteGoesToTheTarget) {
  kv::engine::cache_set_enabled(0);
  for (int pass = 0; pass < 2; ++pass) {
    clear_accesses();
    EXPECT_EQ(getmem_prim(kWindow + 1), pattern_byte(kWindow + 1));
    EXPECT_EQ(accesses().size(), 1u);
  }
  EXPECT_EQ(getmem_prim(kSingleByteHole), kUnreadableByte);
  EXPECT_TRUE(memory_error_flag());
  EXPECT_EQ(cached_read_word(kWindow + 2), peek_value(kWindow + 2, 2));
  // With the cache off the readable low byte is lost as well and the word is 0, whereas the cached
  // read of the same address keeps it and gives 0x0041.
  EXPECT_EQ(cached_read_word(kSingleByteHole - 1), 0u);
  EXPECT_TRUE(memory_error_flag());
}

TEST_F(MemoryCache, WhileTheFirmwareRunsBytesComeFromTheTargetAndComposedReadsGiveZero) {
  // Brings the counter's line into the cache while the core is halted, so a later read served from
  // that line would show the old count.
  getmem_prim(KVFW_M4_COUNTER);
  run_firmware();
  std::uint32_t seen = t.probe().firmware_counter();
  for (int read = 0; read < 3; ++read) {
    const std::uint16_t low_byte = getmem_prim(KVFW_M4_COUNTER);
    // Sampled straight after the read: the equality below holds only as long as the counter has
    // not moved on between the two.
    const std::uint32_t counter = t.probe().firmware_counter();
    EXPECT_EQ(low_byte, counter & 0xFF);
    EXPECT_GT(counter, seen) << "the firmware ran between the reads";
    seen = counter;
  }
  // Cleared first, so that the check after the composed reads can tell whether they raised it.
  kv::arm::set_memory_error_flag(false);
  EXPECT_EQ(cached_read_word(kWindow), 0u);
  EXPECT_EQ(cached_read_long(kWindow), 0u);
  EXPECT_FALSE(memory_error_flag()) << "the composed reads leave the flag alone";
  EXPECT_FALSE(kv::engine::cached_write_byte(kWindow, 0));
  EXPECT_EQ(peek_byte(kWindow), pattern_byte(kWindow));
  halt_firmware();
  EXPECT_EQ(getmem_prim(KVFW_M4_COUNTER), t.probe().firmware_counter() & 0xFF);
  EXPECT_EQ(cached_read_long(KVFW_M4_COUNTER), t.probe().firmware_counter());
}

// Random reads, writes, invalidations and line-size changes against the
// core's own memory: a read must always show what the core holds.
TEST_F(MemoryCache, DifferentialAgainstTheCoresMemory) {
  // The fixed seed repeats the same sequence on each run, so the step number in a failure message
  // leads back to the same operation.
  std::mt19937 random(20261227);
  // Keeping 8 bytes clear of the end lets a long at the highest address, and the read at a + 1,
  // stay inside the window.
  auto address = [&] { return kWindow + random() % (kWindowSize - 8); };
  // 100 and 0 are not valid sizes and exercise the rounding, to 128 and 2.
  const std::uint32_t sizes[] = {2, 4, 16, 64, 256, 4096, 100, 0};
  for (int step = 0; step < 600; ++step) {
    const std::uint32_t a = address();
    const std::uint32_t value = random();
    switch (random() % 10) {
      case 0:
      case 1:
        ASSERT_EQ(getmem_prim(a), peek_byte(a)) << "step " << step;
        break;
      case 2:
        ASSERT_EQ(cached_read_word(a), peek_value(a, 2)) << "step " << step;
        break;
      case 3:
        ASSERT_EQ(cached_read_long(a), peek_value(a, 4)) << "step " << step;
        break;
      case 4:
        kv::engine::cached_write_byte(a, static_cast<std::uint8_t>(value));
        break;
      case 5:
        // Writes are aligned while reads are not: 0x20004007 becomes 0x20004006 for a word and
        // 0x20004004 for a long.
        kv::engine::cached_write_word(a & ~1u, static_cast<std::uint16_t>(value));
        break;
      case 6:
        kv::engine::cached_write_long(a & ~3u, value);
        break;
      case 7:
        change_behind_the_debugger(a, static_cast<std::uint8_t>(value));
        // The engine cannot notice a change made beside it, so without this call a cached line
        // could rightly show the old byte and the comparison would fail.
        kv::engine::cache_set_valid(0);
        break;
      case 8:
        kv::engine::set_cache_line_size(sizes[value % 8]);
        break;
      default:
        ASSERT_EQ(getmem_prim(a + 1), peek_byte(a + 1)) << "step " << step;
        ASSERT_EQ(getmem_prim(a), peek_byte(a)) << "step " << step;
    }
  }
}

TEST_F(MemoryCache, TheDisassemblerReadsCodeThroughTheCache) {
  // A variable of its own, because the call moves the address it is given on to the next
  // instruction; the loop below relies on that to advance.
  std::uint32_t address = KVFW_M4_BREAKPOINT;
  kv::disasm::disassemble_instruction(address);
  EXPECT_NE(std::string(kv::disasm::disassembly_line()).find("BKPT"), std::string::npos)
      << kv::disasm::disassembly_line();
  EXPECT_EQ(accesses().size(), 16u) << "one line";
  clear_accesses();
  // Walks the line from its start. Stopping at offset 60 keeps a 4-byte Thumb instruction inside
  // it: the last possible start is 58, which ends at 62, so no other line is filled.
  for (std::uint32_t at = KVFW_M4_BREAKPOINT & ~63u; at < (KVFW_M4_BREAKPOINT & ~63u) + 60;)
    kv::disasm::disassemble_instruction(at);
  EXPECT_TRUE(accesses().empty());
}

}  // namespace
}  // namespace enginetest
