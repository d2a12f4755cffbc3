// Locations analysed at load: single expressions into the location table,
// the frame-base split, and hand-assembled ".debug_loc" lists with their base
// addresses, clipping, sorting and the refusals of a list that runs past the
// section or past the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dwarf_builder.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_load_locations.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

using dbinfo::location_list_type;

// What a test looks at in one location-table entry.
struct Result {
  // The range in a table row includes both ends, unlike the entries in the section, whose end is
  // the first address after the range.
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t kind;
  std::int32_t address;
  std::uint32_t register_number;
  Bytes expression;
  Bytes frame_base;

  // Compares member by member, which lets whole tables be checked with one EXPECT_EQ on vectors.
  bool operator==(const Result&) const = default;
};
void PrintTo(const Result& r, std::ostream* out) {
  *out << std::hex << r.start << ".." << r.end << " kind " << std::dec << r.kind << " address " << r.address
       << " register " << r.register_number << " expression " << r.expression.size() << " bytes, frame base "
       << r.frame_base.size() << " bytes";
}

// Copies the compared fields out of the shared location table, so call it after
// evaluate_location_block or read_list has filled that table.
std::vector<Result> table() {
  std::vector<Result> rows;
  for (const location_list_type& e : location_tables().locations)
    rows.push_back({e.range_start, e.range_end, e.kind, e.address, e.register_number, e.location_expression,
                    e.frame_base_expression});
  return rows;
}

// Builds a frame-base row for the shared table, with both ends inclusive. The other fields keep
// their defaults.
location_list_type frame_base(std::uint32_t start, std::uint32_t end, Bytes expression) {
  location_list_type entry;
  entry.range_start = start;
  entry.range_end = end;
  entry.frame_base_expression = std::move(expression);
  return entry;
}

// Gives each test a unit at 0x8000..0x8FFF with 4-byte addresses. The unit's low address is the
// starting base of a list, so an offset of 0x10 in a section means 0x8010 unless a test changes
// the unit or the producer.
class LoadLocations : public ElfFixture {
 protected:
  LoadLocations() {
    unit_.address_size = 4;
    unit_.low_pc = 0x8000;
    unit_.high_pc = 0x8FFF;
  }
  // The list at offset 0 of a ".debug_loc" of these bytes.
  bool read_list(const DwarfBytes& section, std::uint32_t scope_start, std::uint32_t scope_end,
                 std::uint32_t offset = 0) {
    // Replaces the reader's whole location section, so a test can call this several times with
    // different bytes. The rows are left in location_tables(), where table() picks them up.
    elf_reader().dwarf.location_section = section.bytes();
    return read_location_list(offset, unit_, scope_start, scope_end);
  }
  // Appends one list entry in the section's layout: two 32-bit offsets, a 16-bit expression length
  // and the expression. The end is exclusive, so 0x10 and 0x20 become 0x8010..0x801F in the table.
  static DwarfBytes& entry(DwarfBytes& b, std::uint32_t start, std::uint32_t end, const Bytes& expression) {
    return b.u32(start).u32(end).u16(expression.size()).raw(expression);
  }

  debug_information_unit_type unit_;
};

// One expression, the frame bases in force while it is analysed and the rows it must give.
struct BlockCase {
  const char* what;
  Bytes expression;
  std::vector<location_list_type> frame_bases;
  std::vector<Result> expected;
};
void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.what; }

class LoadBlock : public LoadLocations, public ::testing::WithParamInterface<BlockCase> {};

// The frame bases go into the shared table before the call, because evaluate_location_block takes
// no frame-base argument. The scope is 0x100..0x1FF inclusive with 4-byte addresses.
TEST_P(LoadBlock, GivesItsEntries) {
  location_tables().frame_bases = GetParam().frame_bases;
  evaluate_location_block(GetParam().expression, 4, 0x100, 0x1FF);
  EXPECT_EQ(table(), GetParam().expected);
}

// fbreg with a signed LEB128 operand: 0x70 is 112 - 128 = -16.
const Bytes kFbreg16 = {0x91, 0x70};
// The frame base is register 7.
const Bytes kFrameR7 = {0x57};
// The frame base is the call frame address.
const Bytes kFrameCfa = {0x9c};

// In these rows kind 100 goes with a fixed address, 2 with a register number, 99 with an
// expression kept whole and 98 with an expression plus its frame base. "address plus four" folds
// 0x20001000 + 4 into 0x20001004. In the split, 0x80..0x17F and 0x180..0x27F are clipped to the
// scope and give 0x100..0x17F and 0x180..0x1FF. An expression that cannot be worked out, such as a
// plus on an empty stack, still gives one row over the scope, with address 0.
INSTANTIATE_TEST_SUITE_P(
    Expressions, LoadBlock,
    ::testing::Values(
        BlockCase{"static address",
                  {0x03, 0x78, 0x56, 0x34, 0x12},
                  {},
                  {{0x100, 0x1FF, 100, 0x12345678, 0, {}, {}}}},
        BlockCase{"address plus four",
                  {0x03, 0x00, 0x10, 0x00, 0x20, 0x34, 0x22},
                  {},
                  {{0x100, 0x1FF, 100, 0x20001004, 0, {}, {}}}},
        BlockCase{
            "frame base split",
            kFbreg16,
            {frame_base(0x80, 0x17F, kFrameR7), frame_base(0x180, 0x27F, kFrameCfa)},
            {{0x100, 0x17F, 98, 0, 0, kFbreg16, kFrameR7}, {0x180, 0x1FF, 98, 0, 0, kFbreg16, kFrameCfa}}},
        BlockCase{"frame base elsewhere",
                  kFbreg16,
                  {frame_base(0x300, 0x3FF, kFrameR7)},
                  {{0x100, 0x1FF, 100, 0, 0, {}, {}}}},
        BlockCase{"no frame base", kFbreg16, {}, {{0x100, 0x1FF, 100, 0, 0, {}, {}}}},
        BlockCase{"register 5", {0x55}, {}, {{0x100, 0x1FF, 2, 0, 5, {}, {}}}},
        BlockCase{"regx 64", {0x90, 0x40}, {}, {{0x100, 0x1FF, 2, 0, 64, {}, {}}}},
        BlockCase{"breg6 8", {0x76, 0x08}, {}, {{0x100, 0x1FF, 99, 0, 0, {0x76, 0x08}, {}}}},
        BlockCase{"deref",
                  {0x03, 0, 0, 0, 0x20, 0x06},
                  {},
                  {{0x100, 0x1FF, 99, 0, 0, {0x03, 0, 0, 0, 0x20, 0x06}, {}}}},
        BlockCase{"call frame cfa", {0x9c}, {}, {{0x100, 0x1FF, 100, 0, 0, {}, {}}}},
        // Kept for run time, which says why they cannot be read.
        BlockCase{"piece", {0x50, 0x93, 0x04}, {}, {{0x100, 0x1FF, 99, 0, 0, {0x50, 0x93, 0x04}, {}}}},
        BlockCase{"stack value", {0x30, 0x9f}, {}, {{0x100, 0x1FF, 99, 0, 0, {0x30, 0x9f}, {}}}},
        BlockCase{"frame relative value",
                  {0x91, 0x70, 0x9f},
                  {frame_base(0x80, 0x27F, kFrameR7)},
                  {{0x100, 0x1FF, 99, 0, 0, {0x91, 0x70, 0x9f}, {}}}},
        BlockCase{"xderef_size", {0x37, 0x95, 0x04}, {}, {{0x100, 0x1FF, 100, 7, 0, {}, {}}}},
        BlockCase{"empty", {}, {}, {{0x100, 0x1FF, 100, 0, 0, {}, {}}}},
        // Crafted: no defined result, and no read past the stack or the bytes.
        BlockCase{"underflow", {0x22}, {}, {{0x100, 0x1FF, 100, 0, 0, {}, {}}}},
        BlockCase{
            "branch before the first byte", {0x2f, 0x00, 0x80}, {}, {{0x100, 0x1FF, 100, 0, 0, {}, {}}}},
        BlockCase{"address cut off", {0x03, 0x00, 0x10}, {}, {{0x100, 0x1FF, 100, 0, 0, {}, {}}}}),
    [](const auto& info) {
      // gtest accepts letters, digits and underscores in a test name, so the spaces of the
      // description are replaced in a copy.
      std::string name = info.param.what;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// The unit's base of 0x8000 is added first and the scope applied second. Of five entries three
// survive, and the order of the section is kept.
TEST_F(LoadLocations, ListEntriesAreMadeAbsoluteClippedAndAnalysed) {
  DwarfBytes loc;
  entry(loc, 0x10, 0x20, {0x54});          // reg4 at 0x8010..0x801F, clipped to 0x8018
  entry(loc, 0x20, 0x40, {0x7d, 0x08});    // breg13 8
  // The end is clipped to the scope's last address, 0x9100. Adding the base would have moved the
  // start to 0x11000, outside the scope.
  entry(loc, 0x9000, 0xFFFFFFFF, {0x30});  // an all-ones end: absolute start
  // Becomes 0xA000..0xA00F, past the scope's end at 0x9100.
  entry(loc, 0x2000, 0x2010, {0x50});      // outside the scope
  entry(loc, 0x30, 0x30, {0x51});          // empty: covers no PC
  // A pair of zeros ends the list.
  loc.u32(0).u32(0);
  ASSERT_TRUE(read_list(loc, 0x8018, 0x9100));
  EXPECT_EQ(table(), (std::vector<Result>{{0x8018, 0x801F, 2, 0, 4, {0x54}, {}},
                                          {0x8020, 0x803F, 99, 0, 0, {0x7d, 0x08}, {}},
                                          {0x9000, 0x9100, 100, 0, 0, {}, {}}}));
}

// clang's lists name their base: the entries after a base-address
// selection count from it, and the selection itself covers nothing.
TEST_F(LoadLocations, ABaseAddressSelectionMovesTheEntriesAfterIt) {
  DwarfBytes loc;
  entry(loc, 0x10, 0x20, {0x54});  // from the unit's low address
  // An all-ones first word makes the second word the new base. The pair has no length and no
  // expression, so it is written without entry().
  loc.u32(0xFFFFFFFF).u32(0x8400);
  // Starts at 0 but is not the end of the list, since its second word is 8. With the new base it
  // covers 0x8400..0x8407.
  entry(loc, 0x00, 0x08, {0x55});
  // A value with no place in memory keeps its expression in the row, and its range moves with the
  // base like any other.
  entry(loc, 0x08, 0x10, {0x30, 0x9f});
  loc.u32(0).u32(0);
  ASSERT_TRUE(read_list(loc, 0x8000, 0x8FFF));
  EXPECT_EQ(table(), (std::vector<Result>{{0x8010, 0x801F, 2, 0, 4, {0x54}, {}},
                                          {0x8400, 0x8407, 2, 0, 5, {0x55}, {}},
                                          {0x8408, 0x840F, 99, 0, 0, {0x30, 0x9f}, {}}}));
}

// The one entry covers 0x8010..0x801F and the scope starts at 0x8100, so nothing is left after
// clipping. That is not a failure: the read returns true and the variable gets a fixed row with
// address 0.
TEST_F(LoadLocations, AListOutsideTheScopeGivesOneFixedEntryOverTheScope) {
  DwarfBytes loc;
  entry(loc, 0x10, 0x20, {0x54});
  loc.u32(0).u32(0);
  ASSERT_TRUE(read_list(loc, 0x8100, 0x81FF));
  EXPECT_EQ(table(), (std::vector<Result>{{0x8100, 0x81FF, 100, 0, 0, {}, {}}}));
}

// Each entry names a different register, so the register numbers show the final order: 2, 1, 0 in
// the section must become 0, 1, 2 by ascending address.
TEST_F(LoadLocations, EntriesOutOfOrderAreSortedAndOrderedOnesKeepTheirOrder) {
  DwarfBytes descending;
  entry(descending, 0x30, 0x40, {0x52});
  entry(descending, 0x20, 0x30, {0x51});
  entry(descending, 0x10, 0x20, {0x50});
  descending.u32(0).u32(0);
  ASSERT_TRUE(read_list(descending, 0x8000, 0x8FFF));
  std::vector<std::uint32_t> registers;
  for (const Result& r : table()) registers.push_back(r.register_number);
  EXPECT_EQ(registers, (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(LoadLocations, FbregIsSplitByAFrameBaseList) {
  // Two adjoining frame-base ranges: register 13 plus 0 for the first four bytes of the scope,
  // then register 7 plus 8 for the rest.
  location_tables().frame_bases = {frame_base(0x100, 0x103, {0x7d, 0x00}),
                                   frame_base(0x104, 0x1FF, {0x77, 0x08})};
  // A base of 0 makes the offsets in the list equal to the addresses, so they line up with the
  // frame-base ranges above.
  unit_.low_pc = 0;
  unit_.high_pc = 0;
  DwarfBytes loc;
  // A single entry of fbreg -8 over 0x100..0x1FF. It crosses the frame-base change at 0x104 and so
  // gives two rows with the same expression.
  entry(loc, 0x100, 0x200, {0x91, 0x78});
  loc.u32(0).u32(0);
  ASSERT_TRUE(read_list(loc, 0x100, 0x1FF));
  EXPECT_EQ(table(), (std::vector<Result>{{0x100, 0x103, 98, 0, 0, {0x91, 0x78}, {0x7d, 0x00}},
                                          {0x104, 0x1FF, 98, 0, 0, {0x91, 0x78}, {0x77, 0x08}}}));
}

TEST_F(LoadLocations, ProducerQuirksChooseTheBase) {
  // A list of that compiler past the unit's end already holds absolute addresses.
  dbinfo::set_debug_producer(dbinfo::debug_producer_enum::ASHCOMBE_DRAVIN_LISA_COMPILER);
  DwarfBytes absolute;
  // Added to the base this would be 0x10800, beyond the unit's end at 0x8FFF. For this producer
  // that means the addresses are taken as they stand.
  entry(absolute, 0x8800, 0x8810, {0x50});
  absolute.u32(0).u32(0);
  ASSERT_TRUE(read_list(absolute, 0x8000, 0x8FFF));
  // An ASSERT, because indexing an empty table on the next line would be undefined.
  ASSERT_EQ(table().size(), 1u);
  EXPECT_EQ(table()[0].start, 0x8800u);
  // Another producer adds the unit's low address, past the scope here.
  dbinfo::set_debug_producer(dbinfo::debug_producer_enum::UNKNOWN);
  // The same bytes under the other producer: 0x8000 + 0x8800 = 0x10800 lies outside the scope, so
  // just the fixed row over the scope remains. The row of the first read is gone, so each read
  // starts the table anew.
  ASSERT_TRUE(read_list(absolute, 0x8000, 0x8FFF));
  EXPECT_EQ(table(), (std::vector<Result>{{0x8000, 0x8FFF, 100, 0, 0, {}, {}}}));
}

TEST_F(LoadLocations, TheSectionBaseIsTheAllocatedSectionThatHoldsTheAddress) {
  ElfPlan plan;
  plan.segments.push_back({0x1000, 0x1000, pattern(16)});
  // Both sections carry the allocate flag (6 is allocate and execute, 3 is write and allocate).
  // They cover 0x1000..0x103F and 0x2000..0x201F.
  plan.sections = {SectionPlan{".text", 1, 6, 0x1000, pattern(0x40)},
                   SectionPlan{".data", 1, 3, 0x2000, pattern(0x20)}};
  dbinfo::set_load_file_name(file_of(write_elf(plan)));
  open_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  EXPECT_EQ(section_base_address(0x1010), 0x1000u);
  // 0x201F is the last byte of ".data" and 0x2020 the first one after it, so this pair checks that
  // the end is exclusive. An address in no section gives 0.
  EXPECT_EQ(section_base_address(0x201F), 0x2000u);
  EXPECT_EQ(section_base_address(0x2020), 0u);
  EXPECT_EQ(section_base_address(0x0FFF), 0u);
  close_elf_file();
}

// A damaged section, the offset at which reading starts and a part of the message expected.
struct BrokenList {
  const char* what;
  Bytes section;
  std::uint32_t offset;
  const char* said;
};
void PrintTo(const BrokenList& c, std::ostream* out) { *out << c.what; }

class LoadBrokenList : public LoadLocations, public ::testing::WithParamInterface<BrokenList> {};

TEST_P(LoadBrokenList, StopsTheVariableWithoutReadingPastTheSection) {
  DwarfBytes section;
  section.raw(GetParam().section);
  EXPECT_FALSE(read_list(section, 0x8000, 0x8FFF, GetParam().offset));
  // A refused list leaves no rows at all, so a caller cannot mistake a partial list for a whole
  // one.
  EXPECT_TRUE(location_tables().locations.empty());
  EXPECT_TRUE(output_has(GetParam().said)) << output_text();
}

// The cuts move through the layout of an entry: an offset equal to the size, 6 of the 8 address
// bytes, 1 of the 2 length bytes, and a length of 0xFFFF with a single expression byte behind it.
INSTANTIATE_TEST_SUITE_P(
    Lists, LoadBrokenList,
    ::testing::Values(
        BrokenList{"offset_past_the_end", {0, 0, 0, 0, 0, 0, 0, 0}, 8, "lies past the end of the section"},
        BrokenList{
            "cut_in_the_addresses", {0x10, 0, 0, 0, 0x20, 0}, 0, "is cut off by the end of the section"},
        BrokenList{"cut_in_the_length", {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0x01}, 0, "is cut off by the end"},
        BrokenList{"expression_past_the_end",
                   {0x10, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0x50},
                   0,
                   "is cut off by the end of the section"}),
    [](const auto& info) { return std::string(info.param.what); });

// The section itself is complete, so the address size is the sole reason for the refusal.
TEST_F(LoadLocations, AnAddressSizeTheListCannotBeReadInStopsTheVariable) {
  unit_.address_size = 3;
  DwarfBytes loc;
  loc.u32(0).u32(0);
  EXPECT_FALSE(read_list(loc, 0x8000, 0x8FFF));
  EXPECT_TRUE(output_has("address size of 3")) << output_text();
}

TEST_F(LoadLocations, MoreEntriesThanTheTableHoldsStopTheVariable) {
  DwarfBytes within;
  // Adjoining two-byte ranges, so no entry is empty and none is clipped away: the last one ends at
  // 0x87D1, well inside the scope. Exactly the capacity must be accepted.
  for (std::uint32_t i = 0; i < kLocationTableCapacity; ++i) entry(within, 2 * i, 2 * i + 2, {0x50});
  within.u32(0).u32(0);
  ASSERT_TRUE(read_list(within, 0x8000, 0x8FFF));
  EXPECT_EQ(location_tables().locations.size(), kLocationTableCapacity);

  DwarfBytes past;
  // The <= adds one entry more than the table holds.
  for (std::uint32_t i = 0; i <= kLocationTableCapacity; ++i) entry(past, 2 * i, 2 * i + 2, {0x50});
  past.u32(0).u32(0);
  EXPECT_FALSE(read_list(past, 0x8000, 0x8FFF));
  // The rows of the successful read before this one must be gone too.
  EXPECT_TRUE(location_tables().locations.empty());
  EXPECT_TRUE(output_has("gives more than 1001 locations")) << output_text();
}

TEST_F(LoadLocations, AFrameBaseSplitPastTheTableStopsTheVariable) {
  // 600 list entries, each split in two by the frame base's ranges.
  for (std::uint32_t i = 0; i < 600; ++i) {
    // Two halves for each four-byte list entry: for i = 0 they are 0x8000..0x8001 and
    // 0x8002..0x8003.
    location_tables().frame_bases.push_back(frame_base(0x8000 + 4 * i, 0x8001 + 4 * i, {0x57}));
    location_tables().frame_bases.push_back(frame_base(0x8002 + 4 * i, 0x8003 + 4 * i, {0x57}));
  }
  // The 1200 frame bases are cut back to what the table can hold. The first 500 list entries still
  // have both halves and give 1000 rows between them.
  location_tables().frame_bases.resize(kLocationTableCapacity);
  DwarfBytes loc;
  // 600 entries would fit by themselves. It is the split that takes the count past the limit, so
  // the bound has to hold for each row added and not just for each list entry.
  for (std::uint32_t i = 0; i < 600; ++i) entry(loc, 4 * i, 4 * i + 4, {0x91, 0x00});
  loc.u32(0).u32(0);
  EXPECT_FALSE(read_list(loc, 0x8000, 0x8FFF));
  EXPECT_TRUE(output_has("gives more than 1001 locations")) << output_text();
}

}  // namespace
}  // namespace kv::elf::testing
