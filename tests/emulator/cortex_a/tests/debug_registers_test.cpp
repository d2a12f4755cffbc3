// The debug bus of the Cortex-A core model: the ROM table and the component
// identification, the register map, the OS lock.
#include "debugger.h"

namespace kvemu::cortex_a::testing {
namespace {

// Adds the ROM table's base itself, because Debugger::read adds the base of the debug block. A
// refused access fails the test but does not end it.
std::uint32_t rom(CortexACore& core, std::uint32_t offset) {
  std::uint32_t value = 0;
  EXPECT_TRUE(core.read(core.config().rom_table + offset, 4, value));
  return value;
}

// PIDR0..PIDR4 into the part number, the JEP106 designer and the continuation code.
struct Identity {
  std::uint32_t part;
  std::uint32_t designer;
  std::uint32_t continuation;
  std::uint32_t cidr;
};

// Takes the reader as a parameter, so the same decoding serves the ROM table and the debug block,
// which sit at different bases.
template <typename Read>
Identity identity(Read read) {
  const std::uint32_t p0 = read(0xFE0), p1 = read(0xFE4), p2 = read(0xFE8), p4 = read(0xFD0);
  std::uint32_t cidr = 0;
  // Each component ID register carries one byte, lowest first: 0x0D, 0x10, 0x05, 0xB1 give
  // 0xB105100D.
  for (unsigned k = 0; k < 4; ++k) cidr |= (read(0xFF0 + 4 * k) & 0xFFu) << (8 * k);
  // Part and designer both straddle registers. With p0 = 0x07, p1 = 0xBC and the low bits of p2 =
  // 3, the part is 0x07 | 0xC00 = 0xC07 and the designer 0xB | 0x30 = 0x3B.
  return {p0 | (p1 & 0xFu) << 8, (p1 >> 4) | (p2 & 7u) << 4, p4 & 0xFu, cidr};
}

using DebugRegistersTest = CoreTest;

TEST_F(DebugRegistersTest, TheRomTableListsTheDebugRegistersOfACortexA7) {
  EXPECT_EQ(apb_ap_config(core_.config()).base, 0x80000003u);
  EXPECT_EQ(rom(core_, 0), 0x00110003u) << "debug block at +0x110000, present, 32-bit entry";
  EXPECT_EQ(rom(core_, 4), 0u) << "end of the table";
  const Identity table = identity([&](std::uint32_t o) { return rom(core_, o); });
  EXPECT_EQ(table.cidr, 0xB105100Du);
  const Identity debug = identity([&](std::uint32_t o) { return debugger_.read(o); });
  EXPECT_EQ(debug.part, 0xC07u);
  EXPECT_EQ(debug.designer, 0x3Bu);
  EXPECT_EQ(debug.continuation, 4u);
  // Differs from the table's value only in the class nibble: 1 is a ROM table, 9 a debug
  // component.
  EXPECT_EQ(debug.cidr, 0xB105900Du);
}

TEST(DebugBusTest, AnUnlistedCoreLeavesTheRomTableEmpty) {
  CoreConfig config = manual_config();
  config.listed_in_rom_table = false;
  CortexACore core(config);
  // A zero first entry ends the table at once, yet the read itself is still answered.
  EXPECT_EQ(rom(core, 0), 0u);
}

TEST_F(DebugRegistersTest, OnlyWordAccessesToTheTwoBlocksAnswer) {
  std::uint32_t value = 0;
  const std::uint32_t dscr = core_.config().debug_base + kDscr;
  EXPECT_FALSE(core_.read(dscr, 2, value));
  // The right size, but not word-aligned.
  EXPECT_FALSE(core_.read(dscr + 1, 4, value));
  EXPECT_FALSE(core_.write(dscr, 1, 0));
  EXPECT_FALSE(core_.read(0x80001000, 4, value));
  EXPECT_FALSE(core_.read(0x00000000, 4, value)) << "memory is not on the debug bus";
}

TEST_F(DebugRegistersTest, DidrCountsTheUnitsLessOne) {
  const std::uint32_t didr = debugger_.read(kDidr);
  // Six breakpoint units, and four watchpoint units in the top nibble.
  EXPECT_EQ((didr >> 24) & 0xFu, 5u);
  EXPECT_EQ(didr >> 28, 3u);
}

TEST_F(DebugRegistersTest, TheOsLockKeepsDebuggerWritesOutUntilUnlocked) {
  // The fixture unlocks nothing, so this is the state a new core starts in. The writes below are
  // still accepted on the bus; they just have no effect.
  EXPECT_TRUE(debugger_.read(kOslsr) & 2u);
  debugger_.write(kDscr, kItrEn | kHdbgEn);
  debugger_.write(kBvr0, 0x1000);
  debugger_.write(kVcr, 1);
  EXPECT_EQ(debugger_.read(kDscr) & (kItrEn | kHdbgEn), 0u);
  EXPECT_EQ(debugger_.read(kBvr0), 0u);
  EXPECT_EQ(debugger_.read(kVcr), 0u);

  // Unlocking takes a value other than the key; writing the key, as at the end of the test, locks
  // again.
  debugger_.write(kOslar, 0x11111111);
  EXPECT_FALSE(debugger_.read(kOslsr) & 2u);
  // HALTED goes in as well to show that the write mask drops it.
  debugger_.write(kDscr, kItrEn | kHdbgEn | kFastMode | kHalted);
  debugger_.write(kBvr0, 0x1003);
  EXPECT_EQ(debugger_.read(kDscr) & (kItrEn | kHdbgEn | kFastMode | kHalted), kItrEn | kHdbgEn | kFastMode)
      << "HALTED is the core's";
  EXPECT_EQ(debugger_.read(kBvr0), 0x1000u) << "address bits 1..0 read as zero";

  debugger_.write(kOslar, 0xC5ACCE55);
  EXPECT_TRUE(debugger_.read(kOslsr) & 2u);
}

}  // namespace
}  // namespace kvemu::cortex_a::testing
