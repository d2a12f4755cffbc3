// The breakpoint, watchpoint and counter tables against the emulated M4 (and
// an M0+ with four comparators): where a breakpoint goes, what the target
// holds between insertion and extraction, and what is taken out again.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kv/arm/arm_dispatch.h"
#include "kv/command/breakpoints.h"
#include "kv/kstring.h"
#include "kvfw/firmware.h"
#include "memory_fixture.h"

namespace enginetest {
namespace {

using kv::command::TBreakpoint_setting;
namespace cmd = kv::command;

// First comparator register of the Cortex-M flash patch and breakpoint unit; the others follow at
// steps of four bytes.
constexpr std::uint32_t kFpComp1 = 0xE0002008;
// The Thumb instruction BKPT #0, which is what a software breakpoint or a counter leaves in
// memory.
constexpr std::uint16_t kThumbBreakpoint = 0xBE00;
constexpr const char* kCouldNotWriteBreakpoint = "Could not write breakpoint to hardware.";

// The end is inclusive: with an end of 0x200000FF a breakpoint at 0x200000FE is accepted and one
// at 0x20000100 is not.
struct RamRange {
  std::uint32_t start;
  std::uint32_t end;
};

// Tests call the tables in cmd directly and then look at the emulated core from behind the engine,
// through peek and fp_comp, to see what was really written. SetUp fills the memory at kWindow and
// kHoleLine with a known pattern, so a patched, restored or untouched address can be told apart.
// The default core has addresses that fail when the engine accesses them; a derived fixture can
// pass another core.
class BreakpointTest : public ::testing::Test {
 protected:
  explicit BreakpointTest(kvemu::cortex_m::CoreConfig core = core_with_fault_holes()) : t(core) {}

  void SetUp() override {
    set_ram({{0x20000000, 0x2000FFFF}});
    ASSERT_TRUE(t.init_interface());
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t a = kWindow; a < kWindow + 0x100; ++a) bytes.push_back(pattern_byte(a));
    // The bytes go straight into the core and not through the engine, which is also how kHoleLine
    // can be filled although the engine cannot patch it.
    ASSERT_TRUE(t.probe().core().load(kWindow, bytes));
    bytes.clear();
    for (std::uint32_t a = kHoleLine; a < kHoleLine + 4; ++a) bytes.push_back(pattern_byte(a));
    ASSERT_TRUE(t.probe().core().load(kHoleLine, bytes));
    t.host().clear_output();
  }

  // Can be called again after SetUp: the placement tests change the ranges of a running target,
  // and the next breakpoint is judged by the new ones.
  void set_ram(const std::vector<RamRange>& ranges) {
    device_struct_type& device = t.records().device();
    device.ram_range_count = static_cast<std::uint16_t>(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      device.ram_range_starts[i] = ranges[i].start;
      device.ram_range_ends[i] = ranges[i].end;
    }
  }
  std::vector<std::uint8_t> peek(std::uint32_t address, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(count);
    EXPECT_TRUE(t.probe().core().peek(address, bytes));
    return bytes;
  }
  std::uint16_t peek_halfword(std::uint32_t address) {
    const std::vector<std::uint8_t> b = peek(address, 2);
    // Memory is little-endian: the bytes 00 BE give 0xBE00.
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  // Comparators are numbered from 1, so 1 reads 0xE0002008 and 2 reads 0xE000200C.
  std::uint32_t fp_comp(std::uint32_t comparator) {
    std::uint32_t value = 0;
    EXPECT_TRUE(t.probe().core().read(kFpComp1 + 4 * (comparator - 1), 4, value));
    return value;
  }
  // (address, hardware) of the current core's row, in order.
  static std::vector<std::pair<std::uint32_t, bool>> row() {
    std::vector<std::pair<std::uint32_t, bool>> entries;
    // Positions start at 1 and the last equals the count. A row can hold 255 entries, so an 8-bit
    // index would wrap to 0 and the loop would not end.
    for (std::uint32_t p = 1; p <= cmd::breakpoint_count(); ++p)
      entries.emplace_back(cmd::breakpoint_at(p).address, cmd::breakpoint_at(p).hardware);
    return entries;
  }

  EngineTarget t;
};

// One setting, the RAM it works with and the requests made under it. The order of the requests is
// part of the case, since earlier ones use up comparators.
struct PlacementCase {
  const char* name;
  TBreakpoint_setting setting;
  std::vector<RamRange> ram;
  bool hardware_allowed;
  // Breakpoints in the order they are set, and whether each is accepted.
  std::vector<std::pair<std::uint32_t, bool>> added;
  // The second value here means hardware, whereas in the list above it means accepted.
  std::vector<std::pair<std::uint32_t, bool>> expected_row;
};

// On this core a comparator can match only below 0x20000000. kLowRam is RAM on the near side of
// that limit, so it can take either kind of breakpoint; kHighRam is beyond it and can only be
// patched.
constexpr std::uint32_t kLowRam = 0x1FFF8000;
constexpr std::uint32_t kHighRam = 0x20000100;
constexpr RamRange kSplitRam{0x1FFF0000, 0x2000FFFF};

// In the second case 0x100, kLowRam and four more flash addresses use all six comparators. 0x118
// is flash and needs one, so kLowRam is turned into a software entry at the end of the row and
// 0x118 takes its second position. The first case has no RAM entry to move, so the seventh request
// fails. 0x30000000 is refused where it is neither RAM nor within reach of a comparator. In a
// finished row hardware entries stand before software ones.
const PlacementCase kPlacementCases[] = {
    {"AutoFillsTheSixComparatorsThenRefusesFlash",
     TBreakpoint_setting::Auto,
     {kSplitRam},
     true,
     {{0x100, true},
      {0x104, true},
      {0x108, true},
      {0x10C, true},
      {0x110, true},
      {0x114, true},
      {0x118, false}},
     {{0x100, true}, {0x104, true}, {0x108, true}, {0x10C, true}, {0x110, true}, {0x114, true}}},
    {"AutoMovesTheComparatorOfARamEntryToFlash",
     TBreakpoint_setting::Auto,
     {kSplitRam},
     true,
     {{0x100, true},
      {kLowRam, true},
      {0x108, true},
      {0x10C, true},
      {0x110, true},
      {0x114, true},
      {0x118, true}},
     {{0x100, true},
      {0x118, true},
      {0x108, true},
      {0x10C, true},
      {0x110, true},
      {0x114, true},
      {kLowRam, false}}},
    {"AutoPutsRamAboveTheCodeRegionInSoftwareAndHardwareFirst",
     TBreakpoint_setting::Auto,
     {kSplitRam},
     true,
     {{kHighRam, true}, {0x100, true}, {0x30000000, false}},
     {{0x100, true}, {kHighRam, false}}},
    {"WithoutHardwareAllowedOnlyRamTakesABreakpoint",
     TBreakpoint_setting::Auto,
     {kSplitRam},
     false,
     {{0x100, false}, {kLowRam, true}},
     {{kLowRam, false}}},
    {"HardwareOnlyFallsBackToSoftwareWhereNoComparatorCanBreak",
     TBreakpoint_setting::HWBreaks_only,
     {kSplitRam},
     true,
     {{kLowRam, true}, {kHighRam, true}, {0x30000000, false}},
     {{kLowRam, true}, {kHighRam, false}}},
    {"SoftwareOnlyTakesRamAlone",
     TBreakpoint_setting::SWBreaks_only,
     {kSplitRam},
     true,
     {{0x100, false}, {kLowRam, true}, {kHighRam, true}},
     {{kLowRam, false}, {kHighRam, false}}},
    {"RamRangesComeFromTheDeviceRecord",
     TBreakpoint_setting::SWBreaks_only,
     {{0x20000000, 0x200000FF}, {0x30000000, 0x30000003}},
     true,
     {{0x200000FE, true}, {0x20000100, false}, {0x30000002, true}, {0x30000004, false}},
     {{0x200000FE, false}, {0x30000002, false}}},
};

class PlacementTest : public BreakpointTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, PlacesEachBreakpointAsTheSettingAndTheComparatorsAllow) {
  const PlacementCase& c = GetParam();
  set_ram(c.ram);
  cmd::set_breakpoint_setting(c.setting);
  // After this reset no hardware breakpoints are allowed, which is the state the case needs; it
  // has to come before the first request.
  if (!c.hardware_allowed) cmd::reset_breakpoint_tables();
  for (const auto& [address, accepted] : c.added)
    EXPECT_EQ(cmd::add_breakpoint(address, 1), accepted) << std::hex << address;
  // Compares order as well as content, so a comparator given to the wrong position shows up.
  EXPECT_EQ(row(), c.expected_row);
  EXPECT_EQ(cmd::breakpoint_setting(), c.setting) << "a fall-back to software lasts one call";
}

// The case name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Settings, PlacementTest, ::testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BreakpointTest, PassCountsOutsideTheSixteenBitRangeAreRefused) {
  for (std::int32_t count : {0, -1, 0x10000}) {
    EXPECT_FALSE(cmd::add_breakpoint(0x100, count)) << count;
    EXPECT_EQ(cmd::breakpoint_count(), 0);
  }
  // The output is not cleared between the rounds, so three refusals give three lines.
  EXPECT_EQ(t.output_lines_with("Count value must be between 1 and $FFFF."), 3);
  EXPECT_TRUE(cmd::add_breakpoint(0x100, 0xFFFF));
  EXPECT_EQ(cmd::breakpoint_at(1).remaining_count, 0xFFFF);
}

TEST_F(BreakpointTest, ARowGrowsPastTwentyFiveAndStopsAtTwoHundredFiftyFive) {
  // Software entries only, or the six comparators would take part in the placement. Addresses step
  // by 2, the size of one Thumb breakpoint.
  cmd::set_breakpoint_setting(TBreakpoint_setting::SWBreaks_only);
  for (std::uint32_t n = 0; n < 25; ++n) ASSERT_TRUE(cmd::add_breakpoint(0x20000000 + 2 * n, 1));
  EXPECT_EQ(cmd::breakpoint_row_length(), 25u);
  // The 26th entry finds the row of 25 full, which makes it grow to 50 with the earlier entries
  // kept.
  ASSERT_TRUE(cmd::add_breakpoint(0x20000100, 1));
  EXPECT_EQ(cmd::breakpoint_row_length(), 50u);
  // 25 + 1 + 229 entries make 255. The next address is free, even and in RAM, so only the count
  // can be the reason for its refusal.
  for (std::uint32_t n = 26; n < 255; ++n) ASSERT_TRUE(cmd::add_breakpoint(0x20001000 + 2 * n, 1));
  EXPECT_FALSE(cmd::add_breakpoint(0x20003000, 1)) << "the count is 8 bits wide";
  EXPECT_EQ(cmd::breakpoint_count(), 255);
  EXPECT_EQ(cmd::breakpoint_at(26).address, 0x20000100u);
  // Position 26 held 0x20000100; with the first entry gone it is at 25.
  cmd::remove_breakpoint(0x20000000);
  EXPECT_EQ(cmd::breakpoint_at(25).address, 0x20000100u) << "the entries behind move down";
}

TEST_F(BreakpointTest, NoMoreThanSixteenRamRangesOfTheDeviceRecordAreRead) {
  // At the end of an allocation of its own size, a read past the ranges faults under the sanitizer.
  auto device = std::make_unique<device_struct_type>(t.records().device());
  // Sixteen adjoining ranges of 0x100 bytes: the last is 0x30000F00 to 0x30000FFF, so the two
  // addresses checked below lie in the last range and just past it.
  for (std::uint32_t i = 0; i < 16; ++i) {
    device->ram_range_starts[i] = 0x30000000 + 0x100 * i;
    device->ram_range_ends[i] = 0x300000FF + 0x100 * i;
  }
  t.state().device = device.get();
  for (std::uint16_t count : {std::uint16_t{16}, std::uint16_t{17}, std::uint16_t{0xFFFF}}) {
    device->ram_range_count = count;
    EXPECT_TRUE(cmd::is_address_in_ram(0x30000F00)) << count;
    EXPECT_FALSE(cmd::is_address_in_ram(0x30001000)) << count;
  }
  // The copy is freed when the test ends, so the state must point back at the fixture's record
  // before that. The checks above do not return early, which keeps this line reachable.
  t.state().device = &t.records().device();
}

TEST_F(BreakpointTest, TheTargetHoldsBreakpointsOnlyBetweenInsertionAndExtraction) {
  const std::uint32_t flash = KVFW_M4_ADD;
  const std::vector<std::uint8_t> before = peek(kWindow, 16);
  // Starts the record of accesses afresh, since the peek and the set-up are not what is being
  // measured.
  t.probe().clear_memory_accesses();
  ASSERT_TRUE(cmd::add_breakpoint(flash, 1));
  ASSERT_TRUE(cmd::add_breakpoint(kWindow + 4, 1));
  EXPECT_TRUE(t.probe().memory_accesses().empty()) << "setting breakpoints leaves the target alone";
  EXPECT_EQ(row(), (std::vector<std::pair<std::uint32_t, bool>>{{flash, true}, {kWindow + 4, false}}));

  ASSERT_TRUE(cmd::insert_breakpoints());
  EXPECT_EQ(peek_halfword(kWindow + 4), kThumbBreakpoint);
  // The comparator holds the word address in bits 2 to 28, hence the mask and the rounding down to
  // a multiple of four. Bit 0 enables it.
  EXPECT_EQ(fp_comp(1) & 0x1FFFFFFCu, flash & ~3u);
  EXPECT_EQ(fp_comp(1) & 1u, 1u) << "enabled";
  // The second entry is a software one and uses no comparator.
  EXPECT_EQ(fp_comp(2), 0u);
  // Works on the entry at position 2 alone: its original code returns so that one instruction can
  // be stepped, then the breakpoint is written again.
  cmd::put_back_breakpoint_code(2);
  EXPECT_EQ(peek(kWindow, 16), before) << "the code back for a step";
  EXPECT_TRUE(cmd::write_breakpoint_again(2));
  EXPECT_EQ(peek_halfword(kWindow + 4), kThumbBreakpoint);

  cmd::extract_breakpoints();
  EXPECT_EQ(peek(kWindow, 16), before);
  EXPECT_EQ(fp_comp(1), 0u);
  t.probe().clear_memory_accesses();
  cmd::extract_breakpoints();
  // Removing an entry after extraction changes only the table, so it causes no access either.
  cmd::remove_breakpoint(kWindow + 4);
  EXPECT_TRUE(t.probe().memory_accesses().empty()) << "a second extraction has nothing to take out";
}

TEST_F(BreakpointTest, AnInsertionStoppedAtAFailingEntryTakesOutOnlyWhatItWrote) {
  cmd::set_breakpoint_setting(TBreakpoint_setting::SWBreaks_only);
  ASSERT_TRUE(cmd::add_breakpoint(kWindow, 1));
  ASSERT_TRUE(cmd::add_breakpoint(kHoleLine, 1));
  ASSERT_TRUE(cmd::add_breakpoint(kWindow + 0x10, 1));
  // An earlier pass that wrote the third entry too.
  cmd::remove_breakpoint(kHoleLine);
  ASSERT_TRUE(cmd::insert_breakpoints());
  cmd::extract_breakpoints();
  // The new entry goes to the end, behind kWindow + 0x10. Taking that one out and adding it again
  // restores the order kWindow, kHoleLine, kWindow + 0x10, with the failing entry in the middle.
  ASSERT_TRUE(cmd::add_breakpoint(kHoleLine, 1));
  cmd::remove_breakpoint(kWindow + 0x10);
  ASSERT_TRUE(cmd::add_breakpoint(kWindow + 0x10, 1));
  // These bytes differ from the ones saved in the earlier pass. Were extraction to write back the
  // third entry, which this pass never reached, the old code would overwrite them and the
  // comparison at the end would fail.
  const std::uint8_t changed[] = {0x11, 0x22};
  ASSERT_TRUE(t.probe().core().load(kWindow + 0x10, changed));
  const std::vector<std::uint8_t> expected_after = peek(kWindow, 32);

  EXPECT_FALSE(cmd::insert_breakpoints());
  EXPECT_EQ(t.output_lines_with(kCouldNotWriteBreakpoint), 1);
  // A failed insertion does not undo itself: the first entry stays patched until
  // extract_breakpoints is called.
  EXPECT_EQ(peek_halfword(kWindow), kThumbBreakpoint);
  EXPECT_EQ(peek(kWindow + 0x10, 2), std::vector<std::uint8_t>(std::begin(changed), std::end(changed)))
      << "the entry behind the failure is not written";
  cmd::extract_breakpoints();
  EXPECT_EQ(peek(kWindow, 32), expected_after);
  EXPECT_EQ(peek(kHoleLine, 4)[0], pattern_byte(kHoleLine)) << "an unreadable address is not patched";
}

TEST_F(BreakpointTest, CountersPatchTheirAddressesForACountingRunAndAreRestored) {
  const std::vector<std::uint8_t> before = peek(kWindow, 16);
  ASSERT_TRUE(cmd::add_counter(kWindow));
  ASSERT_TRUE(cmd::add_counter(kWindow + 6));
  ASSERT_TRUE(cmd::find_counter(kWindow + 6));
  // Finding a counter also makes it the current one; kWindow + 6 was added second, so the index is
  // 2.
  EXPECT_EQ(cmd::counter_index(), 2u);
  ASSERT_TRUE(cmd::insert_counters());
  EXPECT_EQ(peek_halfword(kWindow), kThumbBreakpoint);
  EXPECT_EQ(peek_halfword(kWindow + 6), kThumbBreakpoint);
  // Stepping over a counter the core stopped on: its code for one step, then the counter again.
  cmd::put_back_counter_code(2);
  EXPECT_EQ(peek(kWindow + 6, 2), std::vector<std::uint8_t>(before.begin() + 6, before.begin() + 8));
  EXPECT_TRUE(cmd::write_counter_again(2));
  EXPECT_EQ(peek_halfword(kWindow + 6), kThumbBreakpoint);
  cmd::restore_counters();
  EXPECT_EQ(peek(kWindow, 16), before);

  // A third counter where writing fails: insert_counters returns false, and restore_counters must
  // still leave the window as it was before.
  ASSERT_TRUE(cmd::add_counter(kHoleLine));
  EXPECT_FALSE(cmd::insert_counters());
  EXPECT_EQ(t.output_lines_with("Could not write counter to hardware."), 1);
  cmd::restore_counters();
  EXPECT_EQ(peek(kWindow, 16), before);
}

TEST_F(BreakpointTest, TheFiftyFirstCounterIsRefused) {
  for (std::uint32_t n = 0; n < 50; ++n) ASSERT_TRUE(cmd::add_counter(0x100 + 2 * n));
  // An even, unused address, so nothing but the limit of 50 stands in its way.
  EXPECT_FALSE(cmd::add_counter(0x200));
  EXPECT_EQ(t.output_lines_with("Too many counters set."), 1);
  EXPECT_EQ(cmd::counter_count(), 50u);
}

TEST_F(BreakpointTest, AWriteWatchpointOnTheFirmwareCounterIsHitByARun) {
  // Kind 1 is a write watchpoint. The second one, on memory the firmware is not expected to touch,
  // shows that a hit is credited to its own range only.
  ASSERT_TRUE(cmd::add_watchpoint(KVFW_M4_COUNTER, KVFW_M4_COUNTER + 3, 1));
  ASSERT_TRUE(cmd::add_watchpoint(kWindow, kWindow + 3, 2));
  cmd::insert_watchpoints();
  kv::arm::arm_resume();
  bool halted = false;
  // The wait is bounded, so a watchpoint that does not fire fails the test instead of hanging it.
  for (int wait = 0; wait < 20 && !halted; ++wait) halted = kv::arm::arm_wait_for_freeze();
  ASSERT_TRUE(halted);
  // The hits have to be collected after the halt, before they are asked for. A hit then counts for
  // the whole range, which is why an address two bytes in is found.
  cmd::collect_watchpoint_hits();
  EXPECT_TRUE(cmd::watchpoint_hit_at(KVFW_M4_COUNTER + 2));
  EXPECT_FALSE(cmd::watchpoint_hit_at(kWindow));
  EXPECT_TRUE(cmd::report_preset_watchpoint(true));
  const std::string range =
      "$" + kv::hex_long(KVFW_M4_COUNTER).str() + "-$" + kv::hex_long(KVFW_M4_COUNTER + 3).str();
  EXPECT_EQ(t.output_lines_with("Preset watchpoint encountered. (" + range + ",Write)"), 1);
  cmd::clear_watchpoint_hits();
  EXPECT_FALSE(cmd::report_preset_watchpoint(false));
}

TEST_F(BreakpointTest, WatchpointRequestsBeyondFourOrMalformedAreRefused) {
  // An end below the start is refused, and so are kinds outside 1 to 3.
  EXPECT_FALSE(cmd::add_watchpoint(0x20000004, 0x20000003, 1));
  EXPECT_FALSE(cmd::add_watchpoint(0x20000000, 0x20000003, 0));
  EXPECT_FALSE(cmd::add_watchpoint(0x20000000, 0x20000003, 4));
  for (std::uint32_t n = 0; n < 4; ++n)
    ASSERT_TRUE(cmd::add_watchpoint(0x20000000, 0x2000000F + 0x10 * n, 3));
  EXPECT_FALSE(cmd::add_watchpoint(0x20000100, 0x20000103, 1));
  // The ranges all start at 0x20000000 and end at 0F, 1F, 2F and 3F. 0x15 is in the last three, so
  // only the first survives.
  cmd::remove_watchpoints_at(0x20000015);
  ASSERT_EQ(cmd::watchpoint_count(), 1u) << "every range holding the address goes";
  EXPECT_EQ(cmd::watchpoint_at(1).end, 0x2000000Fu);
}

// Runs the same set-up on a default M0+ core, which has four comparators and not six.
class FourComparatorTest : public BreakpointTest {
 protected:
  FourComparatorTest() : BreakpointTest(kvemu::cortex_m::default_config(kvemu::cortex_m::CoreType::m0plus)) {}
};

TEST_F(FourComparatorTest, AnM0PlusTakesFourHardwareBreakpoints) {
  for (std::uint32_t n = 0; n < 4; ++n) EXPECT_TRUE(cmd::add_breakpoint(0x100 + 4 * n, 1));
  // 0x120 is not in RAM, so with the comparators used up there is no software breakpoint to fall
  // back on.
  EXPECT_FALSE(cmd::add_breakpoint(0x120, 1));
  EXPECT_EQ(cmd::count_hardware_breakpoints(), 4u);
}

}  // namespace
}  // namespace enginetest
