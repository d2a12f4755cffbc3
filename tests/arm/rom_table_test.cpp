// ROM-table walks over the emulated target's memory (tables and component
// identification registers written into it) and the bases discovery stores.
#include "kv/arm/rom_table.h"

#include <optional>

#include "arm_fixture.h"
#include "kv/arm/cortex_m.h"
#include "kv/arm/dap_access.h"
#include "kv/arm/shift_queue.h"
#include "kv/current_core.h"
#include "kv/testing/capture_log.h"
#include "kv/testing/make_core_current.h"

using namespace kv::arm;

namespace kv::testing {
namespace {

using kvemu::arm::EmulatedTarget;
using kvemu::arm::EmulatedTargetConfig;
using kvemu::arm::SparseMemory;

// A key packs six identification bytes, highest first: PIDR4, PIDR0, PIDR1, the low half of PIDR2,
// PIDR3 and CIDR1. kScsM4 is 04 0C B0 0B 00 E0. The last byte gives the component class: 0xE0 for
// the Cortex-M units, 0x90 for CoreSight debug components.
constexpr std::int64_t kScsM4 = 0x40CB00B00E0;
constexpr std::int64_t kScsM0plus = 0x408B00B00E0;
constexpr std::int64_t kDwtM4 = 0x402B00B00E0;
constexpr std::int64_t kDwtM0plus = 0x40AB00B00E0;
constexpr std::int64_t kFpbM4 = 0x403B00B00E0;
constexpr std::int64_t kBpuM0plus = 0x40BB00B00E0;
constexpr std::int64_t kItm = 0x401B00B00E0;
constexpr std::int64_t kTpiuM4 = 0x4A1B90B0090;
constexpr std::int64_t kDebugA7 = 0x407BC0B0090;
constexpr std::int64_t kDebugA53 = 0x403BD0B0090;
constexpr std::int64_t kCtiA53 = 0x4A8B90B0090;

// Writes the identification registers that give `key` (PIDR2 carries a
// revision in its upper bits, which the key leaves out).
void put_component(SparseMemory& m, std::uint32_t base, std::int64_t key) {
  const auto k = static_cast<std::uint64_t>(key);
  // The revision is set to 3 on purpose, so a walk that failed to mask it would build a wrong key:
  // kScsM4 has 0xB here and the register reads 0x3B.
  const std::uint32_t pidr2 = static_cast<std::uint32_t>((k >> 16) & 0x0F) | 0x30;
  const std::uint32_t regs[][2] = {{0xFD0, static_cast<std::uint32_t>(k >> 40) & 0xFF},
                                   {0xFE0, static_cast<std::uint32_t>(k >> 32) & 0xFF},
                                   {0xFE4, static_cast<std::uint32_t>(k >> 24) & 0xFF},
                                   {0xFE8, pidr2},
                                   {0xFEC, static_cast<std::uint32_t>(k >> 8) & 0xFF},
                                   {0xFF0, 0x0D},
                                   {0xFF4, static_cast<std::uint32_t>(k) & 0xFF},
                                   {0xFF8, 0x05},
                                   {0xFFC, 0xB1}};
  for (const auto& [offset, value] : regs) m.set_word(base + offset, value);
}

void put_rom_table_id(SparseMemory& m, std::uint32_t base) {
  // Key 0 also writes 0 to the class register at 0xFF4, so the class has to be written after this
  // call.
  put_component(m, base, 0);
  m.set_word(base + 0xFF4, 0x10);  // class 1: ROM table
}

// A present entry pointing from `table` to `base`.
std::uint32_t entry_to(std::uint32_t table, std::uint32_t base) {
  // The offset is signed and wraps modulo 2^32, so a component may lie below its table: from
  // 0xE00FF000 to 0xE000E000 it is 0xFFF0F000, and the entry 0xFFF0F003. Bit 0 marks the entry
  // present, bit 1 the 32-bit format.
  return ((base - table) & 0xFFFFF000u) | 3u;
}

// A ROM table at `table` with the entries (present ones pointing at bases).
struct Entry {
  std::uint32_t base;
  std::optional<std::int64_t> key;  // none: a nested ROM table; kAbsent: absent entry
  // When set, put_rom_table() does not look at the key and writes no identification registers;
  // `base` still gives the entry its offset.
  bool absent = false;
};

// Writes the table's identification, one word per entry and a closing 0. For a nested table only
// the pointer is written; its contents need a put_rom_table() call of their own.
void put_rom_table(SparseMemory& m, std::uint32_t table, const std::vector<Entry>& entries) {
  put_rom_table_id(m, table);
  std::uint32_t at = table;
  for (const Entry& e : entries) {
    if (e.absent) {
      // Bit 0 stays clear, but the offset must not be 0: a zero word ends the table, so an absent
      // entry cannot have the table itself as its base.
      m.set_word(at, (e.base - table) & 0xFFFFF000u);
    } else {
      m.set_word(at, entry_to(table, e.base));
      if (e.key) put_component(m, e.base, *e.key);
    }
    at += 4;
  }
  m.set_word(at, 0);
}

// Connects the discovery code to an emulated target over SWD and reads back the component list. A
// test fills the target's memory, calls connect() with the core type and then discover(), or
// read_ap_rom_table() when only the list matters and not the stored bases.
class RomTableTest : public ArmTest {
 protected:
  // `base` is the raw BASE register, so callers add the low bits themselves: kRom | 3 is a present
  // table, while 0 and 0xFFFFFFFF mean there is none.
  static EmulatedTargetConfig config(std::uint32_t base) {
    EmulatedTargetConfig c;
    c.mem_ap.base = base;
    c.mem_ap.reset_csw = 0x03000042;  // 32-bit, as the debug-enable paths leave it
    return c;
  }
  void connect(EmulatedTarget& target, arm_core_type type) {
    current_core_settings().core_type = type;
    // The scoped object refers to the sink of the previous connect(), so it has to go before that
    // sink is replaced.
    use_.reset();
    sink_ = std::make_unique<EmulatorSink>(target);
    use_ = std::make_unique<ScopedShiftPacketSink>(*sink_);
    use_swd();
    ASSERT_TRUE(request_debug_power_up());
  }
  // The list is in walk order, with the root table itself at index 0.
  std::vector<std::int64_t> keys() const {
    std::vector<std::int64_t> k;
    for (const TROM_Table_Component& c : rom_components()) k.push_back(c.id);
    return k;
  }
  std::vector<std::uint32_t> bases() const {
    std::vector<std::uint32_t> b;
    for (const TROM_Table_Component& c : rom_components()) b.push_back(c.base);
    return b;
  }
  void discover() {
    // Discovery does nothing unless it is pending, so the flag is raised before the call.
    set_component_discovery_pending(true);
    arm_discover_core_components();
  }
  std::unique_ptr<ScopedShiftPacketSink> use_;
  std::unique_ptr<EmulatorSink> sink_;
};

constexpr std::uint32_t kRom = 0xE00FF000;

TEST_F(RomTableTest, CortexMTablesGiveTheirBasesAndDefaultsFillTheRest) {
  struct Case {
    const char* what;
    arm_core_type type;
    std::vector<Entry> entries;
    std::uint32_t scs, dwt, fpb, trace;
  };
  // DWT, FPB and trace units sit away from their usual addresses, so a found base differs from a
  // default one. In the last case 0xE0001000 and 0xE0040000 are defaults, for the absent DWT and
  // the unlisted trace unit. The M0+ has no trace default and ends with 0.
  const Case cases[] = {
      {"M4 with SCS, DWT, FPB, ITM, TPIU",
       cortex_M4,
       {{0xE000E000, kScsM4},
        {0xE0011000, kDwtM4},
        {0xE0012000, kFpbM4},
        {0xE0010000, kItm},
        {0xE0080000, kTpiuM4}},
       0xE000E000,
       0xE0011000,
       0xE0012000,
       0xE0080000},
      {"M0+ with SCS, DWT, BPU",
       cortex_M0plus,
       {{0xE000E000, kScsM0plus}, {0xE0011000, kDwtM0plus}, {0xE0012000, kBpuM0plus}},
       0xE000E000,
       0xE0011000,
       0xE0012000,
       0},
      {"M4 with an absent DWT entry: the walk goes on, the default fills in",
       cortex_M4,
       {{0xE000E000, kScsM4}, {0xE0011000, {}, true}, {0xE0012000, kFpbM4}},
       0xE000E000,
       0xE0001000,
       0xE0012000,
       0xE0040000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    EmulatedTarget target(config(kRom | 3));
    put_rom_table(target.memory(), kRom, c.entries);
    connect(target, c.type);
    core_settings_type& core = current_core_settings();
    // Bases of an earlier session must not outlive a new discovery, not even for units the table
    // does not list.
    core.scs_base = core.dwt_base = core.fpb_base = core.trace_base = 0x12345678;  // stale
    discover();
    // Runs after discovery and may only fill gaps; the bases found by the walk have to survive it.
    arm_set_default_component_addresses();
    EXPECT_EQ(core.scs_base, c.scs);
    EXPECT_EQ(core.dwt_base, c.dwt);
    EXPECT_EQ(core.fpb_base, c.fpb);
    EXPECT_EQ(core.trace_base, c.trace);
    ASSERT_EQ(rom_component_last(), static_cast<std::int32_t>(c.entries.size()));
    EXPECT_EQ(rom_components()[0].entry, kRom | 3);
    EXPECT_EQ(rom_components()[0].id, kRomTableKey);
    // Component 0 is the root table, so table entry i is component i + 1.
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const TROM_Table_Component& found = rom_components()[i + 1];
      if (c.entries[i].absent) {
        EXPECT_EQ(found.id, kAbsentComponentKey);
        EXPECT_EQ(found.pidr2, 0x11);
      } else {
        EXPECT_EQ(found.id, *c.entries[i].key);
        EXPECT_EQ(found.base, c.entries[i].base);
      }
    }
  }
}

// A bus that counts the reads of one word.
class CountingBus : public kvemu::arm::DebugBus {
 public:
  explicit CountingBus(std::uint32_t watched) : watched_(watched) {}
  bool read(std::uint32_t address, unsigned size, std::uint32_t& value) override {
    // Counts before forwarding, so a read that fails is counted too. Tests fill `memory` directly,
    // which leaves the count alone.
    if (address == watched_) ++reads;
    return memory.read(address, size, value);
  }
  bool write(std::uint32_t address, unsigned size, std::uint32_t value) override {
    return memory.write(address, size, value);
  }
  SparseMemory memory;
  int reads = 0;

 private:
  std::uint32_t watched_;
};

TEST_F(RomTableTest, EachComponentTakesOneExchangeAndADebugEnableWalksOnce) {
  // kRom is the address of the table's first entry word, which a walk reads once, so the count of
  // reads is the count of walks.
  auto bus = std::make_shared<CountingBus>(kRom);
  EmulatedTargetConfig c = config(kRom | 3);
  c.bus = bus;
  EmulatedTarget target(c);
  const std::vector<Entry> entries = {{0xE000E000, kScsM4},
                                      {0xE0011000, kDwtM4},
                                      {0xE0012000, kFpbM4},
                                      {0xE0010000, kItm},
                                      {0xE0080000, kTpiuM4}};
  put_rom_table(bus->memory, kRom, entries);
  connect(target, cortex_M4);
  // Connecting has exchanges of its own, which the difference leaves out.
  const std::size_t before = sink_->exchanges.size();
  discover();
  // BASE, the CSW not yet known, the table's own identification, six entry
  // words (the last one 0) and the five components.
  EXPECT_EQ(sink_->exchanges.size() - before, 1u + 1u + 1u + 6u + 5u);
  EXPECT_EQ(bus->reads, 1);

  // Discovery is made pending again but not called here: the debug enable has to run it, and only
  // once.
  set_component_discovery_pending(true);
  ASSERT_TRUE(CM_enable_debug_module());
  EXPECT_EQ(bus->reads, 2) << "one walk per debug enable";
  EXPECT_EQ(current_core_settings().fpb_base, 0xE0012000u);
}

TEST_F(RomTableTest, MissingTableLeavesTheDefaults) {
  struct Case {
    arm_core_type type;
    std::uint32_t base_register;
  };
  // A BASE of 0 and one of all ones both mean no table. The list then holds just component 0 with
  // the absent key, and the bases come from the core type's defaults.
  for (const Case& c : {Case{cortex_M4, 0}, Case{cortex_M4, 0xFFFFFFFF}, Case{cortex_A, 0}}) {
    SCOPED_TRACE(std::to_string(c.type) + " BASE " + std::to_string(c.base_register));
    restart_units();
    EmulatedTarget target(config(c.base_register));
    connect(target, c.type);
    discover();
    arm_set_default_component_addresses();
    EXPECT_EQ(rom_component_last(), 0);
    EXPECT_EQ(rom_components()[0].id, kAbsentComponentKey);
    const core_settings_type& core = current_core_settings();
    if (c.type == cortex_A) {
      EXPECT_EQ(core.debug_base, 0xC0088000u);
    } else {
      EXPECT_EQ(core.scs_base, 0xE000E000u);
      EXPECT_EQ(core.trace_base, 0xE0040000u);
    }
  }
}

TEST_F(RomTableTest, NestedTablesAreWalkedInPlaceAndCortexATakesTheFirstDebugUnit) {
  constexpr std::uint32_t kRoot = 0x80000000;
  constexpr std::uint32_t kCluster = 0x80100000;
  EmulatedTarget target(config(kRoot | 3));
  // nullopt writes only the pointer to the cluster table; its identification and entries come from
  // the next call.
  put_rom_table(target.memory(), kRoot, {{kCluster, std::nullopt}, {0x80200000, kDebugA7}});
  put_rom_table(target.memory(), kCluster, {{0x80110000, kDebugA7}, {0x80120000, kTpiuM4}});
  connect(target, cortex_A);
  discover();
  // The cluster's two components come before the root's second entry, since a nested table is
  // walked where it is listed. The debug unit at 0x80110000 is therefore met before the one at
  // 0x80200000, and its base is the one kept.
  EXPECT_EQ(keys(), (std::vector<std::int64_t>{kRomTableKey, kRomTableKey, kDebugA7, kTpiuM4, kDebugA7}));
  EXPECT_EQ(bases(), (std::vector<std::uint32_t>{kRoot, kCluster, 0x80110000, 0x80120000, 0x80200000}));
  EXPECT_EQ(current_core_settings().debug_base, 0x80110000u);
}

// The k-th debug/CTI pair of the table is core k's, whichever core is current.
TEST_F(RomTableTest, ArmV8CoresTakeSuccessiveDebugAndCtiPairs) {
  constexpr std::uint32_t kRoot = 0x80000000;
  constexpr std::uint32_t d0 = 0x80010000, c0 = 0x80020000, d1 = 0x80110000, c1 = 0x80120000;
  struct Expect {
    std::uint32_t debug, cti;
    bool discovered;
  };
  struct Case {
    const char* what;
    std::int32_t numcores;
    std::uint32_t current;
    std::vector<Entry> entries;
    Expect first, second;  // cores 1 and 2
  };
  // A CTI closes the pair of the core being filled. In the third case d0 and then d1 go to core 1,
  // the later one replacing the first; c0 completes core 1, and c1 falls to core 2, which has no
  // debug base and so does not count as discovered. In the last case numcores stops the second
  // pair from being stored.
  const Case cases[] = {
      {"debug0, CTI0, debug1, CTI1",
       2,
       1,
       {{d0, kDebugA53}, {c0, kCtiA53}, {d1, kDebugA53}, {c1, kCtiA53}},
       {d0, c0, true},
       {d1, c1, true}},
      {"the same walked from core 2",
       2,
       2,
       {{d0, kDebugA53}, {c0, kCtiA53}, {d1, kDebugA53}, {c1, kCtiA53}},
       {d0, c0, true},
       {d1, c1, true}},
      {"debug0, debug1, CTI0, CTI1",
       2,
       1,
       {{d0, kDebugA53}, {d1, kDebugA53}, {c0, kCtiA53}, {c1, kCtiA53}},
       {d1, c0, true},
       {0, c1, false}},
      {"two pairs on a one-core device: the second is not stored",
       1,
       1,
       {{d0, kDebugA53}, {c0, kCtiA53}, {d1, kDebugA53}, {c1, kCtiA53}},
       {d0, c0, true},
       {0, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    EmulatedTarget target(config(kRoot | 3));
    put_rom_table(target.memory(), kRoot, c.entries);
    arm_device_settings().numcores = c.numcores;
    // One walk fills several cores, so the type is set on all of them and not just on the current
    // one.
    for (std::uint32_t n = 1; n <= kMaxCores; ++n) core_settings(n).core_type = cortex_A53;
    kv::testing::make_core_current(c.current);
    connect(target, cortex_A53);
    discover();
    EXPECT_EQ(core_settings(1).debug_base, c.first.debug);
    EXPECT_EQ(core_settings(1).cti_base, c.first.cti);
    EXPECT_EQ(core_runtime(1).components_discovered, c.first.discovered);
    EXPECT_EQ(core_settings(2).debug_base, c.second.debug);
    EXPECT_EQ(core_settings(2).cti_base, c.second.cti);
    EXPECT_EQ(core_runtime(2).components_discovered, c.second.discovered);
    for (std::uint32_t n = 3; n <= kMaxCores; ++n) {
      EXPECT_EQ(core_settings(n).debug_base, 0u) << "core " << n;
      EXPECT_EQ(core_settings(n).cti_base, 0u) << "core " << n;
    }
    // A discovered core is not walked again.
    sink_->exchanges.clear();
    // discover() raises the pending flag again, so the silence comes from the current core being
    // marked as discovered.
    discover();
    EXPECT_EQ(sink_->exchanges.size(), 0u);
  }
}

TEST_F(RomTableTest, DiscoveryRunsOnlyWhenPending) {
  EmulatedTarget target(config(kRom | 3));
  put_rom_table(target.memory(), kRom, {{0xE000E000, kScsM4}});
  connect(target, cortex_M4);
  // A marker address: it must survive the call that is not pending and be replaced by the one that
  // is.
  current_core_settings().scs_base = 0x55555000;
  sink_->exchanges.clear();
  set_component_discovery_pending(false);
  arm_discover_core_components();
  EXPECT_TRUE(sink_->exchanges.empty());
  EXPECT_EQ(current_core_settings().scs_base, 0x55555000u);
  discover();
  EXPECT_EQ(current_core_settings().scs_base, 0xE000E000u);
}

TEST_F(RomTableTest, BrokenTablesEndTheWalk) {
  constexpr std::uint32_t kRoot = 0x80000000;
  constexpr std::uint32_t kOther = 0x80100000;
  struct Case {
    const char* what;
    std::function<void(SparseMemory&)> build;
    std::vector<std::int64_t> keys;
    const char* logged;
  };
  // A repeated entry word ends the table, so the FPB after it is not reached. A table met again is
  // listed but not entered, and the walk goes on behind it: with two tables listing each other the
  // order is root, other, root again, the other's FPB, then the root's DWT. The 40-level chain
  // gives up after 18 listed tables.
  const Case cases[] = {
      {"a repeated entry stops at its second copy",
       [](SparseMemory& m) {
         put_rom_table(m, kRoot, {{0x80010000, kDwtM4}, {0x80010000, kDwtM4}, {0x80020000, kFpbM4}});
       },
       {kRomTableKey, kDwtM4},
       nullptr},
      {"a table listing itself is not entered again",
       [](SparseMemory& m) {
         put_rom_table(m, kRoot, {{kRoot, std::nullopt}, {0x80010000, kDwtM4}});
       },
       {kRomTableKey, kRomTableKey, kDwtM4},
       "already walked"},
      {"two tables listing each other",
       [](SparseMemory& m) {
         put_rom_table(m, kRoot, {{kOther, std::nullopt}, {0x80010000, kDwtM4}});
         put_rom_table(m, kOther, {{kRoot, std::nullopt}, {0x80110000, kFpbM4}});
       },
       {kRomTableKey, kRomTableKey, kRomTableKey, kFpbM4, kDwtM4},
       "already walked"},
      {"a chain of nested tables deeper than any real one",
       [](SparseMemory& m) {
         for (std::uint32_t level = 0; level < 40; ++level)
           put_rom_table(m, kRoot + level * 0x1000, {{kRoot + (level + 1) * 0x1000, std::nullopt}});
       },
       std::vector<std::int64_t>(18, kRomTableKey), "nested too deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart_units();
    EmulatedTarget target(config(kRoot | 3));
    c.build(target.memory());
    connect(target, cortex_M4);
    // Created after connect(), so it holds only messages of the walk.
    CapturingLogSink log;
    read_ap_rom_table(0);
    EXPECT_EQ(keys(), c.keys);
    if (c.logged) {
      bool found = false;
      for (const std::string& line : log.lines()) found = found || line.find(c.logged) != std::string::npos;
      EXPECT_TRUE(found) << c.logged;
    }
  }
}

TEST_F(RomTableTest, WalkStopsWhenTheComponentListIsFull) {
  constexpr std::uint32_t kRoot = 0x80000000;
  EmulatedTarget target(config(kRoot | 3));
  std::vector<Entry> entries;
  // Counting from 1 keeps the first offset from being 0, which would end the table. The 1000 words
  // and the closing 0 end below 0xFA4, clear of the identification registers that start at 0xFD0.
  for (std::uint32_t n = 1; n <= 1000; ++n) entries.push_back({kRoot + n * 0x1000, {}, true});
  put_rom_table(target.memory(), kRoot, entries);
  connect(target, cortex_M4);
  CapturingLogSink log;
  read_ap_rom_table(0);
  ASSERT_EQ(rom_components().size(), kRomComponentCapacity);
  // Index 0 is the root table, so 960 entries fit beside it. The last one stored has the offset
  // 960 * 0x1000 = 0x3C0000.
  EXPECT_EQ(rom_component_last(), 960);
  EXPECT_EQ(rom_components().back().entry, (959u * 0x1000u + 0x1000u) & 0xFFFFF000u);
  int full_lines = 0;
  for (const std::string& line : log.lines())
    full_lines += line.find("component list is full") != std::string::npos;
  // Forty entries are left over, yet the message comes once: the walk stops instead of trying them
  // one by one.
  EXPECT_EQ(full_lines, 1);
}

}  // namespace
}  // namespace kv::testing
