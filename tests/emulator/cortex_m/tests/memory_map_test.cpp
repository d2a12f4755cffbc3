/*
 * Checks which addresses the core's bus answers, how narrow accesses and a mass erase treat
 * memory, and how the debug components identify themselves. The first tests read and write the bus
 * directly, where a fault is a false result. The identification test works as a debugger would: it
 * walks the ROM table from its base, follows each entry to a component and builds a key from that
 * component's ID registers, using the two helpers above it.
 */
#include "core_fixture.h"

namespace kvemu::cortex_m::testing {
namespace {

TEST(CoreMemoryMap, UnmappedAddressesHolesAndBadAlignmentFault) {
  CoreConfig config = manual_config(CoreType::m4);
  // Ends at 0x1FFFFFFF, right where the default RAM begins, so the map has two regions that touch.
  config.ram.insert(config.ram.begin(), MemoryRegion{0x1FFF0000, 0x10000});
  // Both ends of a hole are inclusive: the word at 0x200000FC still answers, and so does the one
  // at 0x20000200.
  config.fault_holes.push_back({0x20000100, 0x200001FF});
  CortexMCore core(config);
  std::uint32_t value = 0;
  struct Case {
    std::uint32_t address;
    unsigned size;
    bool answers;
  };
  // The cases sit on either side of each boundary. Misaligned accesses and a size of 3 are refused
  // even where there is memory.
  const Case cases[] = {
      {0x0003FFFC, 4, true},  {0x00040000, 4, false},  // flash end
      {0x1FFFFFFC, 4, true},  {0x20000000, 4, true},   // both RAM regions
      {0x2000FFFE, 2, true},  {0x20010000, 1, false}, {0x200000FC, 4, true},  {0x200001FE, 2, false},
      {0x20000200, 4, true},  // the hole
      {0x40000000, 4, false}, {0x20000002, 4, false}, {0x20000001, 2, false}, {0x20000000, 3, false},
      {0xE0003000, 4, false}, {0xE000E000, 4, true},  {0xE0000000, 4, true},  // PPB: gap, SCS, ITM
      {0xE0040FFC, 4, true},  {0xE00FEFFC, 4, false}, {0xE0100000, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core.read(c.address, c.size, value), c.answers) << std::hex << c.address << " read";
    EXPECT_EQ(core.write(c.address, c.size, 0), c.answers) << std::hex << c.address << " write";
  }

  // ARMv6-M parts have no ITM or TPIU.
  CortexMCore small(manual_config(CoreType::m0plus));
  EXPECT_FALSE(small.read(0xE0000000, 4, value));
  EXPECT_FALSE(small.read(0xE0040FF0, 4, value));
}

TEST(CoreMemoryMap, NarrowAccessesUseTheirBytesAndMassEraseClearsOnlyFlash) {
  CortexMCore core(manual_config());
  Debugger debugger(core);
  debugger.write(0x100, 0x11223344);
  debugger.write(0x20000010, 0xAABBCCDD);
  ASSERT_TRUE(core.write(0x20000011, 1, 0xEE));
  // A direct bus write replaces flash bytes outright: 0x1122 becomes 0x5566, although that sets
  // bits a flash program could not. Bytes are little-endian, so offset 2 is the upper half of the
  // word.
  ASSERT_TRUE(core.write(0x102, 2, 0x5566));
  std::uint32_t value = 0;
  ASSERT_TRUE(core.read(0x20000012, 2, value));
  EXPECT_EQ(value, 0xAABBu);
  EXPECT_EQ(debugger.read(0x20000010), 0xAABBEEDDu);
  EXPECT_EQ(debugger.read(0x100), 0x55663344u);
  // Narrow accesses to a debug register see its bytes.
  ASSERT_TRUE(core.read(0xE000ED02, 2, value));
  EXPECT_EQ(value, cpuid_of(CoreType::m4) >> 16);

  core.mass_erase();
  EXPECT_EQ(debugger.read(0x100), 0xFFFFFFFFu);
  EXPECT_EQ(debugger.read(0x0003FFFC), 0xFFFFFFFFu);
  EXPECT_EQ(debugger.read(0x20000010), 0xAABBEEDDu);
}

// The identification key a debugger builds from a component's ID registers.
std::uint64_t component_key(Debugger& d, std::uint32_t base) {
  auto byte = [&](std::uint32_t offset) -> std::uint64_t { return d.read(base + offset) & 0xFFu; };
  // Each ID register supplies one byte, in an order of its own. For the first v7m component the
  // bytes 04, 0C, B0, 0B, 00 and E0 make 0x40CB00B00E0. The mask on 0xFE8 drops the revision
  // digit, and the shift by 40 is why the bytes are widened to 64 bits.
  return byte(0xFD0) << 40 | byte(0xFE0) << 32 | byte(0xFE4) << 24 | (byte(0xFE8) & 0xFu) << 16 |
         byte(0xFEC) << 8 | byte(0xFF4);
}

std::uint32_t component_id(Debugger& d, std::uint32_t base) {
  std::uint32_t cidr = 0;
  // The first register gives the lowest byte, so 0D, 10, 05, B1 read as 0xB105100D.
  for (unsigned k = 0; k < 4; ++k) cidr |= (d.read(base + 0xFF0 + 4 * k) & 0xFFu) << (8 * k);
  return cidr;
}

TEST(CoreIdentification, RomTableListsTheDebugComponentsOfEachCoreType) {
  struct Component {
    std::uint32_t base;
    std::uint64_t key;
  };
  struct Case {
    CoreType type;
    std::uint32_t part;
    std::uint32_t fpb_comparators;
    std::uint32_t fpb_revision;
    std::vector<Component> components;
  };
  // Listed in ROM table order, because the results are compared position by position.
  const std::vector<Component> v7m = {{0xE000E000, 0x40CB00B00E0},
                                      {0xE0001000, 0x402B00B00E0},
                                      {0xE0002000, 0x403B00B00E0},
                                      {0xE0000000, 0x401B00B00E0},
                                      {0xE0040000, 0x4A1B90B0090}};
  std::vector<Component> m3 = v7m;
  m3.back().key = 0x423B90B0090;
  const std::vector<Component> v6m = {
      {0xE000E000, 0x408B00B00E0}, {0xE0001000, 0x40AB00B00E0}, {0xE0002000, 0x40BB00B00E0}};
  const Case cases[] = {
      {CoreType::m4, 0xC24, 6, 0, v7m}, {CoreType::m3, 0xC23, 6, 0, m3},
      {CoreType::m7, 0xC27, 8, 1, v7m}, {CoreType::m0plus, 0xC60, 4, 0, v6m},
      {CoreType::m0, 0xC20, 4, 0, v6m},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    CortexMCore core(manual_config(c.type));
    Debugger d(core);
    const std::uint32_t cpuid = d.read(kCpuid);
    EXPECT_EQ(cpuid >> 24, 0x41u);
    EXPECT_EQ((cpuid >> 4) & 0xFFFu, c.part);
    const std::uint32_t fp_ctrl = d.read(kFpCtrl);
    // The comparator count is split: bits 7:4 hold its low four bits and bits 14:12 the upper
    // three, which the shift by 8 moves to bits 6:4.
    EXPECT_EQ(((fp_ctrl >> 4) & 0xFu) | ((fp_ctrl >> 8) & 0x70u), c.fpb_comparators);
    EXPECT_EQ(fp_ctrl >> 28, c.fpb_revision);

    const std::uint32_t rom = CortexMCore::kMemApBase & ~0xFFFu;
    EXPECT_EQ(component_id(d, rom), 0xB105100Du);
    EXPECT_EQ(d.read(rom + 0xFCC) & 1u, 1u);  // MEMTYPE: system memory
    std::vector<Component> found;
    // A zero entry ends the table.
    for (std::uint32_t entry = 0, offset = 0; (entry = d.read(rom + offset)) != 0; offset += 4) {
      ASSERT_EQ(entry & 3u, 3u);  // present, 32-bit format
      // Entries are offsets from the table that wrap in 32 bits, so components below it can be
      // reached: 0xE00FF000 + 0xFFF0F000 gives 0xE000E000.
      const std::uint32_t base = rom + (entry & 0xFFFFF000u);
      found.push_back({base, component_key(d, base)});
      // The low byte of the key is also the second byte of the component ID, so it tells which of
      // the two classes to expect.
      EXPECT_EQ(component_id(d, base), (found.back().key & 0xFF) == 0xE0 ? 0xB105E00Du : 0xB105900Du);
    }
    ASSERT_EQ(found.size(), c.components.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
      EXPECT_EQ(found[k].base, c.components[k].base);
      EXPECT_EQ(found[k].key, c.components[k].key) << std::hex << found[k].base;
    }
  }
}

}  // namespace
}  // namespace kvemu::cortex_m::testing
