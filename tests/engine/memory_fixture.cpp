/*
 * Sets up the memory that the tests read through the engine, and gives them a second way to it
 * that bypasses the engine. Patterns, expected values and hidden changes go straight to the
 * emulated core, so they neither fill nor invalidate the engine's cache. Starting and halting pair
 * a write to the core's debug register with the engine's run flag; the two have to change
 * together, or the engine would treat a moving target as halted.
 */
#include "memory_fixture.h"

#include "kv/engine/session_flags.h"

namespace enginetest {

namespace {

constexpr std::uint32_t kDebugEnabled = 0xA05F0001;
constexpr std::uint32_t kDebugHalted = 0xA05F0003;

}  // namespace

kvemu::cortex_m::CoreConfig core_with_fault_holes() {
  kvemu::cortex_m::CoreConfig config = kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m4);
  config.fault_holes = {{kSingleByteHole, kSingleByteHole}, {kUpperHalfHole, kUpperHalfHole + 1}};
  return config;
}

std::uint8_t pattern_byte(std::uint32_t address) {
  // The factor 7 is odd, so all 256 bytes of a page differ, and the page number shifts the next
  // page: 0x20004000 gives 0x41 and 0x20004100 gives 0x42.
  return static_cast<std::uint8_t>(address * 7 + (address >> 8) + 1);
}

MemoryTest::MemoryTest() : t(core_with_fault_holes()) {}

void MemoryTest::SetUp() {
  ASSERT_TRUE(t.init_interface());
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t a = kWindow; a < kWindow + kWindowSize; ++a) bytes.push_back(pattern_byte(a));
  ASSERT_TRUE(t.probe().core().load(kWindow, bytes));
  bytes.clear();
  for (std::uint32_t a = kHoleLine; a < kHoleLine + 0x80; ++a) bytes.push_back(pattern_byte(a));
  ASSERT_TRUE(t.probe().core().load(kHoleLine, bytes));
  // Leaves the log empty, so a test counts only its own accesses.
  clear_accesses();
}

std::vector<std::uint8_t> MemoryTest::peek(std::uint32_t address, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(count);
  EXPECT_TRUE(t.probe().core().peek(address, bytes)) << std::hex << address;
  return bytes;
}

std::uint32_t MemoryTest::peek_value(std::uint32_t address, std::uint32_t size) {
  const std::vector<std::uint8_t> bytes = peek(address, size);
  std::uint32_t value = 0;
  // Runs from the last byte to the first, so the lowest address ends up lowest: 0x41, 0x48 gives
  // 0x4841.
  for (std::uint32_t i = size; i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

void MemoryTest::change_behind_the_debugger(std::uint32_t address, std::uint8_t value) {
  const std::uint8_t bytes[] = {value};
  ASSERT_TRUE(t.probe().core().load(address, bytes));
}

std::set<unsigned> MemoryTest::access_sizes() {
  std::set<unsigned> sizes;
  for (const kv::testing::MemoryAccess& a : accesses()) sizes.insert(a.size);
  return sizes;
}

void MemoryTest::run_firmware() {
  ASSERT_TRUE(t.probe().core().write(kDhcsr, 4, kDebugEnabled));
  kv::engine::set_run_in_progress(true);
}

void MemoryTest::halt_firmware() {
  ASSERT_TRUE(t.probe().core().write(kDhcsr, 4, kDebugHalted));
  kv::engine::set_run_in_progress(false);
}

}  // namespace enginetest
