// The engine connected to the emulated M4 with fault holes in its RAM and a
// pattern in a window of RAM the firmware leaves alone; what the core holds
// is read with peek, beside the debugger.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine_target.h"

namespace enginetest {

inline constexpr std::uint32_t kWindow = 0x20004000;
inline constexpr std::uint32_t kWindowSize = 0x2000;
// A 64-byte line that loses, at every width, byte 1 of its first longword
// (so bytes 0, 2 and 3 read only with narrower accesses) and the upper half
// of its fifth (whose lower half reads with halfword accesses).
inline constexpr std::uint32_t kHoleLine = 0x20008040;
inline constexpr std::uint32_t kSingleByteHole = kHoleLine + 1;
inline constexpr std::uint32_t kUpperHalfHole = kHoleLine + 0x12;
inline constexpr std::uint32_t kDhcsr = 0xE000EDF0;

kvemu::cortex_m::CoreConfig core_with_fault_holes();
// A pattern that differs from byte to byte and from its neighbours' addresses.
std::uint8_t pattern_byte(std::uint32_t address);

class MemoryTest : public ::testing::Test {
 protected:
  MemoryTest();
  void SetUp() override;

  std::vector<std::uint8_t> peek(std::uint32_t address, std::uint32_t count);
  std::uint8_t peek_byte(std::uint32_t address) { return peek(address, 1)[0]; }
  std::uint32_t peek_value(std::uint32_t address, std::uint32_t size);
  // Changes the target's memory without the debugger knowing.
  void change_behind_the_debugger(std::uint32_t address, std::uint8_t value);

  std::size_t round_trips() { return t.probe().device().requests().size(); }
  const std::vector<kv::testing::MemoryAccess>& accesses() { return t.probe().memory_accesses(); }
  void clear_accesses() { t.probe().clear_memory_accesses(); }
  std::set<unsigned> access_sizes();
  // Lets the firmware run (debug stays enabled) and tells the engine so.
  void run_firmware();
  void halt_firmware();

  EngineTarget t;
};

}  // namespace enginetest
