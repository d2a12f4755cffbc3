// The memory exports of the library against the emulated M4: block reads
// widened to longwords and corrected, per-byte results, the single and
// block writes, the limits of the address space, and the result codes.
#include <algorithm>
#include <numeric>

#include "kv/debugcore_api.h"
#include "kv/engine/memory_cache.h"
#include "kv/engine/memory_cache_flags.h"
#include "kv/gui_decl.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/peak_memory.h"
#include "memory_fixture.h"

namespace enginetest {
namespace {

using kv::testing::MemoryAccess;

using MemoryExports = MemoryTest;

// With this access value get_block reports what the requested size alone could read, without
// retrying narrower: in the hole line that is 8 lost bytes instead of 3.
constexpr std::uint32_t kCorrectionOff = KV_ACCESS_NO_CORRECTION;

std::vector<std::uint8_t> repeated(std::uint32_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

// Three bytes from 0x20004001 become four from 0x20004000 in the logged call, while the caller
// still receives just the three asked for. The results start at 9, so the zeros afterwards show
// that each entry was written.
TEST_F(MemoryExports, GetBlockWidensToAlignedLongwordsUnlessAskedToReadExactly) {
  std::vector<std::uint8_t> data(3);
  std::vector<std::uint8_t> results(3, 9);
  kv::testing::CapturingLogSink log;
  EXPECT_EQ(get_block(0, kWindow + 1, 3, 1, data.data(), results.data()), 1);
  EXPECT_EQ(data, peek(kWindow + 1, 3));
  EXPECT_EQ(results, repeated(3, 0));
  EXPECT_TRUE(logged(
      log,
      "UNIT_MEMORY_API : UNIT_GET_BLOCK(ACCESS=$00020000,ADDR=$20004000,COUNT=$00000004,SIZE=$00000001"));
  EXPECT_TRUE(logged(log, "UNIT_MEMORY_API : GET_BLOCK_STANDARD Result=TRUE"));
  log.clear();
  // Cleared so that the exact read has to deliver the bytes again rather than leave those of the
  // first call.
  std::fill(data.begin(), data.end(), 0);
  EXPECT_EQ(get_block(KV_ACCESS_EXACT, kWindow + 1, 3, 1, data.data(), results.data()), 1);
  EXPECT_EQ(data, peek(kWindow + 1, 3));
  EXPECT_TRUE(logged(
      log,
      "UNIT_MEMORY_API : UNIT_GET_BLOCK(ACCESS=$00030000,ADDR=$20004001,COUNT=$00000003,SIZE=$00000001"));
}

// A size of 3 fails only when it would be used as given. The refusal marks every byte and leaves
// the target untouched, while the corrected read ignores the odd size and succeeds.
TEST_F(MemoryExports, AnAccessSizeOtherThanOneTwoOrFourIsRefusedUnlessTheCorrectionReadsIt) {
  std::vector<std::uint8_t> data(8);
  std::vector<std::uint8_t> results(8);
  EXPECT_EQ(get_block(kCorrectionOff, kWindow, 8, 3, data.data(), results.data()), 0);
  EXPECT_EQ(results, repeated(8, KV_BYTE_REFUSED));
  EXPECT_TRUE(accesses().empty());
  EXPECT_EQ(get_block(0, kWindow, 8, 3, data.data(), results.data()), 1);
  EXPECT_EQ(results, repeated(8, 0));
  EXPECT_EQ(data, peek(kWindow, 8));
}

TEST_F(MemoryExports, TheAccessCorrectionRecoversWhatNarrowerAccessesReadAndMarksOnlyTheHole) {
  std::vector<std::uint8_t> data(32);
  std::vector<std::uint8_t> results(32);
  // The return value covers the whole range: 29 of the 32 bytes are recovered, yet three failures
  // are enough to make it 0. The caller needs the results to learn which bytes count.
  EXPECT_EQ(get_block(0, kHoleLine, 32, 4, data.data(), results.data()), 0) << "bytes were lost";
  std::vector<std::uint8_t> expected_results(32, 0);
  expected_results[kSingleByteHole - kHoleLine] = KV_BYTE_FAILED;
  expected_results[kUpperHalfHole - kHoleLine] = KV_BYTE_FAILED;
  expected_results[kUpperHalfHole + 1 - kHoleLine] = KV_BYTE_FAILED;
  EXPECT_EQ(results, expected_results);
  for (std::uint32_t i = 0; i < 32; ++i) {
    // Only bytes reported as read are compared; the data at indexes 1, 18 and 19 has no expected
    // value.
    if (expected_results[i] == 0) {
      EXPECT_EQ(data[i], pattern_byte(kHoleLine + i)) << i;
    }
  }
  EXPECT_EQ(getmem_prim(kSingleByteHole), KV_UNREADABLE_BYTE);

  EXPECT_EQ(get_block(kCorrectionOff, kHoleLine, 32, 4, data.data(), results.data()), 0);
  // Without narrower retries a hole costs its whole longword, so bytes 0 to 3 and 16 to 19 are
  // marked.
  EXPECT_EQ(std::count(results.begin(), results.end(), KV_BYTE_FAILED), 8) << "the two whole longwords";
  // Offsets 4 to 15 lie between the two damaged longwords, so this range succeeds in full.
  EXPECT_EQ(get_block(0, kHoleLine + 4, 12, 4, data.data(), results.data()), 1)
      << "the bytes between the holes";
}

TEST_F(MemoryExports, BlockReadsPastTheEndOfTheAddressSpaceAreRefused) {
  std::vector<std::uint8_t> data(16);
  std::vector<std::uint8_t> results(16);
  // Refusal starts where address plus count reaches 2^32: 0xFFFFFFFC + 4 is refused without being
  // tried. Three bytes from the same address stay below that, are tried, and come back as failed
  // instead of refused.
  EXPECT_EQ(get_block(0, 0xFFFFFFFC, 4, 4, data.data(), results.data()), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(results.begin(), results.begin() + 4), repeated(4, KV_BYTE_REFUSED));
  // The results pointer may be null, in which case the return value alone reports the refusal.
  EXPECT_EQ(get_block(kCorrectionOff, 0xFFFFFFF0, 0x20, 4, data.data(), nullptr), 0);
  EXPECT_EQ(get_block(0, 0xFFFFFFFC, 3, 4, data.data(), results.data()), 0) << "read, but nothing answers";
  EXPECT_EQ(std::vector<std::uint8_t>(results.begin(), results.begin() + 3), repeated(3, KV_BYTE_FAILED));
  EXPECT_TRUE(accesses().empty()) << "nothing at address 0 and up";
  EXPECT_EQ(get_block(0, kWindow, 4, 4, nullptr, results.data()), 0);
}

// The access correction keeps buffers as long as the range: a range past the
// end is refused before they exist.
TEST_F(MemoryExports, ABlockReadPastTheEndIsRefusedWithoutBuffersForIt) {
  std::vector<std::uint8_t> data(16);
  // 0xFFC00000 + 0x00400001 is one more than 2^32, so the range is refused although it asks for
  // over 4 MiB. A single buffer of that length would already exceed the 1024 KiB limit four times
  // over. The first call is a small read that succeeds, for comparison.
  const std::int64_t kib = kv::testing::peak_growth_in_child_kib(
      [&] { get_block(0, kWindow, 4, 4, data.data(), nullptr); },
      [&] { get_block(0, 0xFFC00000, 0x00400001, 4, data.data(), nullptr); });
  EXPECT_GE(kib, 0);
  EXPECT_LT(kib, 1024) << "KiB for a refused read";
  // Repeated here because the lambda above discards the return value.
  EXPECT_EQ(get_block(0, 0xFFC00000, 0x00400001, 4, data.data(), nullptr), 0);
}

TEST_F(MemoryExports, PutBlockWritesOneAccessForAMatchingSizeAndBlocksOtherwise) {
  const std::uint8_t data[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::vector<std::uint8_t> results(6, 9);
  kv::testing::CapturingLogSink log;
  // The count equals the access size, so the write goes out as one longword and the block routine,
  // with its log line, is not used. The bytes 11 22 33 44 read back little-endian as 0x44332211.
  EXPECT_EQ(put_block(0, kWindow, 4, 4, data, results.data()), 1);
  EXPECT_EQ(accesses(), (std::vector<MemoryAccess>{{kWindow, 4, true}}));
  EXPECT_EQ(peek_value(kWindow, 4), 0x44332211u);
  EXPECT_FALSE(logged(log, "UNIT_PUT_BLOCK"));
  // The same count with size 1 does not match, so this goes through the block routine, which logs
  // the access value as passed.
  EXPECT_EQ(put_block(0x1234, kWindow + 0x10, 4, 1, data + 2, results.data()), 1);
  EXPECT_TRUE(logged(
      log,
      "UNIT_MEMORY_API : UNIT_PUT_BLOCK(ACCESS=$00001234,ADDR=$20004010,COUNT=$00000004,SIZE=$00000001"));
  EXPECT_TRUE(logged(log, "UNIT_MEMORY_API : Result=TRUE"));
  EXPECT_EQ(peek(kWindow + 0x10, 4), std::vector<std::uint8_t>(data + 2, data + 6));
  // Only as many results as bytes written are touched; the last two entries keep their 9.
  EXPECT_EQ(results, (std::vector<std::uint8_t>{0, 0, 0, 0, 9, 9}));

  EXPECT_EQ(put_block(0, kSingleByteHole - 1, 2, 2, data, results.data()), 0);
  EXPECT_EQ(results[0], KV_BYTE_FAILED);
  // Unlike the corrected block read, a failed block write is not narrowed down: just the byte at
  // index 1 is a hole, but all six are marked failed.
  EXPECT_EQ(put_block(0, kHoleLine, 6, 1, data, results.data()), 0);
  EXPECT_EQ(results, repeated(6, KV_BYTE_FAILED));
  EXPECT_EQ(put_block(0, 0xFFFFFFFE, 4, 1, data, results.data()), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(results.begin(), results.begin() + 4), repeated(4, KV_BYTE_REFUSED));
}

// Every write path leaves the cache showing what was written.
TEST_F(MemoryExports, EveryWritePathUpdatesWhatTheCacheShows) {
  struct Case {
    const char* what;
    void (*write)(std::uint32_t address);
  };
  // Static, so the lambdas can use it without a capture and still convert to function pointers.
  // Each case writes 0xA1 to the lowest address, whatever its width, which lets one check serve
  // them all.
  static const std::uint8_t kBytes[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5};
  const Case cases[] = {
      {"write_data_byte", [](std::uint32_t a) { write_data_byte(a, 0xA1); }},
      {"write_data_word", [](std::uint32_t a) { write_data_word(a, 0xB2A1); }},
      {"write_data_long", [](std::uint32_t a) { write_data_long(a, 0xD4C3B2A1); }},
      {"write_bytes, single", [](std::uint32_t a) { write_bytes(a, kBytes, 4, nullptr); }},
      {"write_bytes, block", [](std::uint32_t a) { write_bytes(a, kBytes, 5, nullptr); }},
      {"put_block, single", [](std::uint32_t a) { put_block(0, a, 2, 2, kBytes, nullptr); }},
      {"put_block, block", [](std::uint32_t a) { put_block(0, a, 5, 4, kBytes, nullptr); }},
      {"write_8bit_value", [](std::uint32_t a) { write_8bit_value(0, a, 0x1A1, nullptr); }},
      {"write_32bit_value", [](std::uint32_t a) { write_32bit_value(0, a, 0xD4C3B2A1, nullptr); }},
      {"write_64bit_value", [](std::uint32_t a) { write_64bit_value(0, a, 0xE5D4C3B2A1, nullptr); }},
  };
  std::uint32_t address = kWindow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a 64-byte line of its own, so no earlier write has touched the byte it starts
    // from.
    address += 0x40;
    // Loads the old byte into the cache. With the lines then declared valid, the 0xA1 read
    // afterwards can only appear if the write path itself updated or dropped the line.
    EXPECT_EQ(getmem_prim(address), pattern_byte(address));
    kv::engine::cache_set_valid(1);
    c.write(address);
    EXPECT_EQ(getmem_prim(address), 0xA1);
    EXPECT_EQ(peek_byte(address), 0xA1);
  }
}

TEST_F(MemoryExports, ReadBytesGoesThroughTheCacheOrAsOneBlockAndCountsOnlyWhatWasRead) {
  std::vector<std::uint8_t> buffer(100);
  std::uint32_t count_read = 7;
  EXPECT_EQ(read_bytes(kWindow + 5, buffer.data(), 100, &count_read), KV_MEM_OK);
  EXPECT_EQ(count_read, 100u);
  EXPECT_EQ(buffer, peek(kWindow + 5, 100));
  EXPECT_EQ(mem_result(), KV_MEM_OK);

  // The count stops at the first unreadable byte but the reading does not: byte 0 counts, byte 1
  // is stored as 0, and byte 2 is delivered without being counted. Callers cannot take the count
  // as the number of good bytes in the buffer.
  EXPECT_EQ(read_bytes(kHoleLine, buffer.data(), 8, &count_read), KV_MEM_BUS_ERROR);
  EXPECT_EQ(count_read, 1u) << "the bytes before the hole";
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], pattern_byte(kHoleLine + 2)) << "bytes after the hole are still read";
  EXPECT_EQ(mem_result(), KV_MEM_BUS_ERROR);

  kv::engine::cache_set_enabled(0);
  clear_accesses();
  EXPECT_EQ(read_bytes(kWindow + 8, buffer.data(), 64, &count_read), KV_MEM_OK);
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 64), peek(kWindow + 8, 64));
  EXPECT_EQ(accesses().size(), 16u);
  // The range covers offsets 0x0C to 0x1B. The longword at 0x10 fails as a whole, so the count is
  // 4, even though the bytes at 0x10 and 0x11 can be read with a halfword access.
  EXPECT_EQ(read_bytes(kHoleLine + 0xC, buffer.data(), 16, &count_read), KV_MEM_BUS_ERROR);
  EXPECT_EQ(count_read, 4u);

  for (std::uint32_t count : {1u, 2u, 4u}) {
    // The mask aligns the address down to the count, 0x20008041 for one byte and 0x20008040 for
    // two or four, so each read is aligned and still includes the hole.
    EXPECT_EQ(read_bytes(kSingleByteHole & ~(count - 1), buffer.data(), count, &count_read), KV_MEM_BUS_ERROR)
        << count;
    EXPECT_EQ(count_read, 0u);
    EXPECT_EQ(read_bytes(kWindow + 4, buffer.data(), count, &count_read), KV_MEM_OK) << count;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + count), peek(kWindow + 4, count));
  }
  kv::engine::set_target_big_endian(true);
  EXPECT_EQ(read_bytes(kWindow + 4, buffer.data(), 2, &count_read), KV_MEM_OK);
  // The bytes at kWindow + 4 and + 5 are 0x5D and 0x64. The halfword is handled as the value
  // 0x645D and stored high byte first, so the buffer starts with 0x64.
  EXPECT_EQ(buffer[0], peek_byte(kWindow + 5)) << "the value of a big-endian target, in memory order";
}

TEST_F(MemoryExports, RangesPastTheEndOfTheAddressSpaceOrTheHighestAddressFail) {
  std::vector<std::uint8_t> buffer(32);
  std::uint32_t count = 9;
  // A range that runs past the end is rejected as a whole, and the count is set to 0 rather than
  // left at its old value.
  EXPECT_EQ(read_bytes(0xFFFFFFF0, buffer.data(), 32, &count), KV_MEM_PROGRAMMING_ERROR);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(write_bytes(0xFFFFFFF0, buffer.data(), 32, &count), KV_MEM_PROGRAMMING_ERROR);
  EXPECT_EQ(read_bytes(kWindow, nullptr, 8, &count), KV_MEM_PROGRAMMING_ERROR);
  std::uint32_t value = 1;
  // The single accesses report a crossing of the end with a different code from the block calls
  // above. A byte at 0xFFFFFFFF crosses nothing, so it is tried and ends in a bus error.
  EXPECT_EQ(read_data_long(0xFFFFFFFE, &value), KV_MEM_UNIMPLEMENTED);
  EXPECT_EQ(write_data_word(0xFFFFFFFF, 0), KV_MEM_UNIMPLEMENTED);
  EXPECT_EQ(mem_result(), KV_MEM_UNIMPLEMENTED);
  std::uint8_t byte = 0;
  EXPECT_EQ(read_data_byte(0xFFFFFFFF, &byte), KV_MEM_BUS_ERROR) << "read, but nothing answers";
  EXPECT_TRUE(accesses().empty());

  kv::set_highest_target_address(kWindow + 9);
  // Here the range is cut short instead of rejected: offsets 0 to 9 are delivered and counted, and
  // the error code tells that six bytes are missing.
  EXPECT_EQ(read_bytes(kWindow, buffer.data(), 16, &count), KV_MEM_PROGRAMMING_ERROR);
  EXPECT_EQ(count, 10u) << "the bytes up to the highest address";
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 10), peek(kWindow, 10));
  std::uint16_t word = 0;
  // A word at offset 9 would need offset 10, one past the highest address; at offset 8 it just
  // fits.
  EXPECT_EQ(read_data_word(kWindow + 9, &word), KV_MEM_UNIMPLEMENTED);
  EXPECT_EQ(read_data_word(kWindow + 8, &word), KV_MEM_OK);
}

TEST_F(MemoryExports, WritesReportWhatHappenedOnTheTarget) {
  std::vector<std::uint8_t> big(70000);
  std::iota(big.begin(), big.end(), std::uint8_t{3});
  std::uint32_t written = 0;
  EXPECT_EQ(write_bytes(0x10000, big.data(), 70000, &written), KV_MEM_OK);
  EXPECT_EQ(written, 70000u);
  EXPECT_EQ(peek(0x10000, 70000), big) << "all of a block above 64 KiB";

  // A failed block write reports 0 bytes written, with no partial count for the byte before the
  // hole.
  EXPECT_EQ(write_bytes(kHoleLine, big.data(), 8, &written), KV_MEM_BUS_ERROR);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(write_data_byte(kSingleByteHole, 1), KV_MEM_BUS_ERROR);
  EXPECT_EQ(write_data_word(kSingleByteHole - 1, 1), KV_MEM_BUS_ERROR);
  EXPECT_EQ(write_data_long(kHoleLine, 1), KV_MEM_BUS_ERROR);
  EXPECT_EQ(mem_result(), KV_MEM_BUS_ERROR);
  std::uint32_t result = 0;
  write_16bit_value(0, kSingleByteHole - 1, 1, &result);
  EXPECT_EQ(result, KV_MEM_BUS_ERROR);
  // The value parameter is wider than the access, so 0x12345678 is cut to 0x5678.
  write_16bit_value(0, kWindow, 0x12345678, &result);
  EXPECT_EQ(result, KV_MEM_OK);
  EXPECT_EQ(peek_value(kWindow, 4), 0x5678u | (peek_value(kWindow + 2, 2) << 16)) << "the low 16 bits";

  clear_accesses();
  // This call reports all 300 bytes as written without a single access to the target.
  EXPECT_EQ(test_write_bytes(kWindow, 300, &written), KV_MEM_OK);
  EXPECT_EQ(written, 300u);
  EXPECT_TRUE(accesses().empty());
}

TEST_F(MemoryExports, SingleReadsGoToTheTargetAndGiveTheirResult) {
  // Puts the old byte in the cache first, so that 0x5A can only come from the target itself.
  kv::engine::getmem_prim(kWindow);
  change_behind_the_debugger(kWindow, 0x5A);
  std::uint8_t byte = 0;
  EXPECT_EQ(read_data_byte(kWindow, &byte), KV_MEM_OK);
  EXPECT_EQ(byte, 0x5A) << "not from the cache";
  EXPECT_EQ(kv::engine::cache_enabled(), 1) << "the cache stays enabled";
  std::uint16_t word = 0;
  EXPECT_EQ(read_data_word(kWindow + 1, &word), KV_MEM_OK);
  EXPECT_EQ(word, peek_value(kWindow + 1, 2));
  std::uint32_t value = 0;
  EXPECT_EQ(read_data_long(kHoleLine, &value), KV_MEM_BUS_ERROR);
  EXPECT_EQ(mem_result(), KV_MEM_BUS_ERROR);

  std::uint32_t result = 9;
  EXPECT_EQ(read_8bit_value(0, kWindow + 3, &result), peek_byte(kWindow + 3));
  EXPECT_EQ(result, KV_MEM_OK);
  EXPECT_EQ(read_16bit_value(0, kWindow + 2, &result), peek_value(kWindow + 2, 2));
  EXPECT_EQ(read_32bit_value(0, kWindow + 4, &result), peek_value(kWindow + 4, 4));
  // The longword at the lower address is the low half of the 64-bit value.
  EXPECT_EQ(read_64bit_value(0, kWindow + 8, &result),
            std::uint64_t{peek_value(kWindow + 12, 4)} << 32 | peek_value(kWindow + 8, 4));
  EXPECT_EQ(result, KV_MEM_OK);
  read_32bit_value(0, kHoleLine, &result);
  EXPECT_EQ(result, KV_MEM_BUS_ERROR);
}

TEST_F(MemoryExports, AByteWriteWhileTheFirmwareRunsIsReportedAsNotDone) {
  run_firmware();
  // Byte writes are refused while the run flag is set, and the memory keeps its pattern. Word
  // writes take a path without that check, so the two differ on a running target.
  EXPECT_EQ(write_data_byte(kWindow, 0x77), KV_MEM_BUS_ERROR);
  EXPECT_EQ(peek_byte(kWindow), pattern_byte(kWindow));
  EXPECT_EQ(write_data_word(kWindow, 0x7777), KV_MEM_OK) << "word writes go out while it runs";
  EXPECT_EQ(peek_value(kWindow, 2), 0x7777u);
  std::uint32_t value = 0;
  EXPECT_EQ(read_data_long(kWindow, &value), KV_MEM_OK);
  EXPECT_EQ(value, peek_value(kWindow, 4)) << "the single reads read the running target";
  halt_firmware();
}

}  // namespace
}  // namespace enginetest
