// The string, abbreviation and unit tables that open reads, and the
// attribute values with their accessors, from hand-assembled sections: the
// repair of abbreviation offsets, the string fall-back, DW_FORM_indirect,
// unknown forms, 64-bit DWARF, depths and last-sibling marks, and the
// refusals of malformed units.
#include <gtest/gtest.h>

#include <algorithm>

#include "dwarf_builder.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

constexpr std::uint16_t kTagVariable = 0x34;
constexpr std::uint16_t kAtByteSize = 0x0b;
constexpr std::uint16_t kAtType = 0x49;
constexpr std::uint16_t kAtDescription = 0x5b;
constexpr std::uint16_t kAtLocation = 0x02;

// Each test assembles sections, writes them as an ELF file, opens it and inspects what the reader
// stored. The tables belong to the reader behind elf_reader(), not to the fixture, so the
// destructor closes the file to keep one test's tables from outliving it.
class DwarfTablesTest : public ElfFixture {
 protected:
  ~DwarfTablesTest() override { close_elf_file(); }

  // Returns the load error code, where 0 means the file was accepted. Warnings do not change it:
  // several tests expect 0 and then count warning lines in the output.
  std::uint8_t open(const WrittenElf& elf) {
    dbinfo::set_load_file_name(file_of(elf));
    open_elf_file();
    return dbinfo::get_load_error_code();
  }
  std::uint8_t open(const ElfPlan& plan) { return open(write_elf(plan)); }

  // These accessors can be static because they go through elf_reader(). Indexing with at() turns a
  // missing unit or entry into an exception that fails the test, instead of an undefined read.
  static const DwarfTables& tables() { return elf_reader().dwarf; }
  static const debug_information_type& entry(std::uint32_t u, std::uint32_t e) {
    return tables().units.at(u).entries.at(e);
  }
  // Gives an index into abbreviation_tables, not an offset in the section. The attribute accessors
  // take this index as their first argument.
  static std::uint32_t table_of(std::uint32_t u) { return tables().units.at(u).abbreviation_table; }

  // Looks an attribute up by table, by the entry's abbreviation within that table, and by unit and
  // entry number. The attribute must be found in a string form; if it is not, the expectation
  // fails and the caller will usually see the default "?".
  static std::string string_of(std::uint32_t u, std::uint32_t e, std::uint16_t attribute) {
    std::string text;
    EXPECT_TRUE(get_attribute_string(table_of(u), entry(u, e).abbreviation, u, e, attribute, text, "?"));
    return text;
  }
  // The default is 0, which can also be a real value, so the EXPECT_TRUE is what tells a failed
  // lookup from a stored zero.
  static std::uint64_t number_of(std::uint32_t u, std::uint32_t e, std::uint16_t attribute) {
    std::uint64_t n = 0;
    EXPECT_TRUE(get_attribute_number(table_of(u), entry(u, e).abbreviation, u, e, attribute, n, 0));
    return n;
  }
  // Counts output lines containing the text, so a line that holds it twice still counts once.
  // Tests use it to show that a warning is given once and not repeated.
  std::size_t output_count(std::string_view text) const {
    const std::vector<std::string> lines = output();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }
};

// The file offset of section i's bytes (32-bit little-endian files).
std::uint32_t section_file_offset(const WrittenElf& elf, std::size_t i) {
  // The index counts the null section that begins an ELF section table, so the first planned
  // section is number 1. The field's four bytes are then combined from the highest address down,
  // which is right for little-endian files only.
  const std::size_t at = elf.layout.section_header(i) + elf.layout.sh_offset();
  std::uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = (v << 8) | elf.bytes[at + b];
  return v;
}

// One table: code 1, a compile unit without children, one attribute.
DwarfBytes one_attribute_table(std::uint16_t attribute, std::uint16_t form) {
  DwarfBytes t;
  // The first two closing zeros are the pair that ends the attribute list, and the third ends the
  // table. With codes below 0x80 each LEB128 number takes one byte, so the result is 8 bytes long.
  t.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(attribute).uleb(form).uleb(0).uleb(0).uleb(0);
  return t;
}

DwarfBytes unit_header(std::uint16_t version, std::uint32_t abbreviation_offset) {
  // Holds what follows the length field: 2 bytes of version, 4 of abbreviation offset and 1 of
  // address size. With the 4-byte length that unit32 puts in front, the first entry lies 11 (0x0b)
  // bytes into the unit, a number that later tests use as a reference.
  DwarfBytes b;
  b.u16(version).u32(abbreviation_offset).u8(4);
  return b;
}

TEST_F(DwarfTablesTest, StringReferencesUseTheTableAndElseTheSectionOffsetZeroIncluded) {
  DwarfBytes strings;
  strings.str("first").str("main").str("").str("late");  // at 0, 6, 11 (ends the table) and 12
  DwarfBytes abbrev;
  abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0);
  for (std::uint16_t a : {DW_AT_name, DW_AT_producer, DW_AT_comp_dir, kAtDescription})
    abbrev.uleb(a).uleb(DW_FORM_strp);
  abbrev.uleb(0).uleb(0).uleb(0);
  DwarfBytes body = unit_header(2, 0);
  // The four references cover the possible outcomes: 0 and 6 match table entries, 12 is past the
  // end of the table but inside the section, and 100 is beyond the section's 17 bytes.
  body.uleb(1).u32(0).u32(6).u32(12).u32(100);
  DwarfBytes info;
  info.unit32(body);
  ASSERT_EQ(open(elf_with({debug_section(".debug_str", strings), debug_section(".debug_abbrev", abbrev),
                           debug_section(".debug_info", info)})),
            0)
      << output_text();

  const std::vector<debug_string_type>& table = tables().strings;
  // Slot 0 holds an empty text, followed by "first" and "main". The empty string at 11 stops the
  // table, so "late" is not in it and has to be read directly from the section.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].text, "");
  EXPECT_EQ(table[2].text, "main");
  EXPECT_EQ(table[2].offset, 6u);
  EXPECT_EQ(string_of(0, 0, DW_AT_name), "first");
  EXPECT_EQ(string_of(0, 0, DW_AT_producer), "main");
  EXPECT_EQ(string_of(0, 0, DW_AT_comp_dir), "late");
  EXPECT_EQ(string_of(0, 0, kAtDescription), "");
  EXPECT_EQ(output_count("Warning - illegal string in debug_string section"), 1u);
  EXPECT_EQ(get_producer_text(), "main");
}

// One way for a unit's abbreviation offset to be wrong, with the table the reader should settle
// on. For example, file_offsets 1 and plus 8 give the file offset of .debug_abbrev plus 8, which
// means the second table.
struct RepairCase {
  const char* name;
  std::uint32_t section_address;
  // The unit's abbreviation offset: the file offset of .debug_abbrev times
  // `file_offsets`, plus the section address times `addresses`, plus `plus`.
  int file_offsets;
  int addresses;
  std::uint32_t plus;
  std::uint32_t table;     // the table both units read with
  bool every_table_moved;  // by the file offset or the address
};
// Lets the test framework print the case by name in failure messages rather than as raw bytes.
void PrintTo(const RepairCase& c, std::ostream* out) { *out << c.name; }

class AbbreviationRepairTest : public DwarfTablesTest, public ::testing::WithParamInterface<RepairCase> {};

TEST_P(AbbreviationRepairTest, AnOffsetThatMatchesNoTableFindsOneWithAWarning) {
  const RepairCase& c = GetParam();
  DwarfBytes abbrev = one_attribute_table(DW_AT_name, DW_FORM_string);  // 8 bytes: table 1 at 8
  abbrev.raw(one_attribute_table(DW_AT_producer, DW_FORM_string).bytes());
  // The abbreviation offset is 0 for now. The wanted value can depend on where the section lands
  // in the file, which is known only after the file has been written, so it is patched in later.
  DwarfBytes body = unit_header(3, 0);
  body.uleb(1).str("unit");
  DwarfBytes info;
  info.unit32(body).unit32(body);
  WrittenElf elf = write_elf(elf_with(
      {debug_section(".debug_abbrev", abbrev, c.section_address), debug_section(".debug_info", info)}));
  const std::uint32_t abbrev_offset = section_file_offset(elf, 1);
  const std::uint32_t info_offset = section_file_offset(elf, 2);
  const std::uint32_t wanted = abbrev_offset * c.file_offsets + c.section_address * c.addresses + c.plus;
  // Each unit takes 4 length bytes plus the 13-byte body, and its offset field follows the length
  // and the 2-byte version. The patches therefore go to 6 and 23 within .debug_info.
  for (std::size_t unit = 0; unit < 2; ++unit)
    elf.patch(info_offset + unit * (4 + body.size()) + 6, wanted, 4);
  ASSERT_EQ(open(elf), 0) << output_text();

  // Moved tables match the next unit; a table chosen by range is chosen anew for each.
  EXPECT_EQ(output_count("Invalid location specified for debug abbreviation information"),
            c.every_table_moved ? 1u : 2u);
  // When the repair moves the tables, their recorded offsets take on the base the units use: with
  // a section address of 0x40000 they become 0x40000 and 0x40008. When a table is chosen by range,
  // the offsets stay 0 and 8.
  const std::uint32_t moved =
      c.every_table_moved ? (c.file_offsets != 0 ? abbrev_offset : c.section_address) : 0;
  EXPECT_EQ(tables().abbreviation_tables[0].offset, moved);
  EXPECT_EQ(tables().abbreviation_tables[1].offset, moved + 8);
  for (std::uint32_t unit = 0; unit < 2; ++unit) {
    EXPECT_EQ(table_of(unit), c.table);
    // Both tables decode the same bytes as one string but call it a different attribute. Finding
    // "unit" under the name or under the producer therefore shows which table was really used.
    EXPECT_EQ(string_of(unit, 0, c.table == 0 ? DW_AT_name : DW_AT_producer), "unit");
  }
}

// In the two range cases, 3 falls within the first table's bytes 0 to 7 and selects table 0, while
// 9 lies past the last table's start at 8 but inside the 16-byte section and selects table 1.
INSTANTIATE_TEST_SUITE_P(Heuristics, AbbreviationRepairTest,
                         ::testing::Values(RepairCase{"FileOffset", 0, 1, 0, 8, 1, true},
                                           RepairCase{"SectionAddress", 0x40000, 0, 1, 8, 1, true},
                                           RepairCase{"InsideFirstTable", 0, 0, 0, 3, 0, false},
                                           RepairCase{"PastLastTableOffset", 0, 0, 0, 9, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DwarfTablesTest, AnAbbreviationOffsetPastTheSectionRefusesTheFile) {
  // The section is 8 bytes long, so 0x7000 cannot be settled by picking a table by range, and the
  // load ends with an error instead of a warning.
  DwarfBytes body = unit_header(3, 0x7000);
  body.uleb(1).str("unit");
  DwarfBytes info;
  info.unit32(body);
  EXPECT_EQ(open(elf_with({debug_section(".debug_abbrev", one_attribute_table(DW_AT_name, DW_FORM_string)),
                           debug_section(".debug_info", info)})),
            kElfBadAbbreviations);
  EXPECT_EQ(error_text(),
            "ERROR - DWARF debug abbreviation information is not valid  Debug information not loaded.");
}

TEST_F(DwarfTablesTest, IndirectFormsAreEachEntrysOwnAndLeaveTheSharedAbbreviationAlone) {
  DwarfBytes strings;
  strings.str("").str("main");
  DwarfBytes abbrev;
  // Code 1 declares children, so the variables that follow are nested under the compile unit and
  // the unit body needs a closing zero.
  abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(2)
      .uleb(kTagVariable)
      .u8(0)
      .uleb(DW_AT_name)
      .uleb(DW_FORM_indirect)
      .uleb(kAtByteSize)
      .uleb(DW_FORM_indirect)
      .uleb(0)
      .uleb(0)
      .uleb(0);
  DwarfBytes body = unit_header(4, 0);
  body.uleb(1).str("cu");
  // With an indirect form, the real form precedes the value in the entry itself. The three
  // variables share abbreviation 2 yet store their name and size in different forms; the last one
  // also chains one indirect form to another before reaching the string.
  body.uleb(2).uleb(DW_FORM_string).str("alpha").uleb(DW_FORM_data1).u8(4);
  body.uleb(2).uleb(DW_FORM_strp).u32(1).uleb(DW_FORM_data2).u16(0x1234);
  body.uleb(2).uleb(DW_FORM_indirect).uleb(DW_FORM_string).str("beta").uleb(DW_FORM_udata).uleb(300);
  body.u8(0);
  DwarfBytes info;
  info.unit32(body);
  ASSERT_EQ(open(elf_with({debug_section(".debug_str", strings), debug_section(".debug_abbrev", abbrev),
                           debug_section(".debug_info", info)})),
            0)
      << output_text();

  // The compile unit and three variables; the zero that closes the child list is not stored as an
  // entry.
  ASSERT_EQ(tables().units[0].entries.size(), 4u);
  // Declarations are indexed from 0, so abbreviation code 2 is at index 1. If resolving an entry
  // wrote the real form back here, the next entry would be decoded with the wrong form.
  const std::vector<std::uint16_t>& declared =
      tables().abbreviation_tables[0].declarations[1].attribute_forms;
  EXPECT_EQ(declared, (std::vector<std::uint16_t>{DW_FORM_indirect, DW_FORM_indirect}));
  EXPECT_EQ(string_of(0, 1, DW_AT_name), "alpha");
  EXPECT_EQ(number_of(0, 1, kAtByteSize), 4u);
  EXPECT_EQ(string_of(0, 2, DW_AT_name), "main");
  EXPECT_EQ(number_of(0, 2, kAtByteSize), 0x1234u);
  // last_attribute() describes the latest lookup, so these checks must directly follow the
  // number_of call above. It reports the resolved form, not DW_FORM_indirect, and index 1 is the
  // second attribute of the abbreviation.
  EXPECT_EQ(last_attribute().form, DW_FORM_data2);
  EXPECT_EQ(last_attribute().index, 1u);
  EXPECT_EQ(string_of(0, 3, DW_AT_name), "beta");
  EXPECT_EQ(number_of(0, 3, kAtByteSize), 300u);
  // 300 is 0x012C, kept as 2C 01. The entry stored it in LEB128 as AC 02, so the values held are
  // decoded ones and not the raw bytes.
  EXPECT_EQ(entry(0, 3).attribute_values[1].bytes, (Bytes{0x2C, 0x01}));
}

TEST_F(DwarfTablesTest, AnUnreadableEntrySkipsTheRestOfItsUnitOnly) {
  DwarfBytes abbrev;
  abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  // Form 0x7F has no known size, so the reader cannot tell where such a value ends or where the
  // next entry begins. The unit's length still leads it to the next unit.
  abbrev.uleb(2).uleb(kTagVariable).u8(0).uleb(DW_AT_name).uleb(0x7F).uleb(0).uleb(0).uleb(0);
  DwarfBytes unknown_form = unit_header(4, 0);
  unknown_form.uleb(1).str("one").uleb(2).str("lost").u8(0);
  DwarfBytes undeclared_code = unit_header(4, 0);
  // Code 9 is not declared in the table, which leaves the entry's layout unknown in the same way.
  undeclared_code.uleb(1).str("two").uleb(9).str("lost").u8(0);
  DwarfBytes fine = unit_header(4, 0);
  fine.uleb(1).str("three").u8(0);
  DwarfBytes info;
  info.unit32(unknown_form).unit32(undeclared_code).unit32(fine);
  ASSERT_EQ(open(elf_with({debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info)})), 0)
      << output_text();

  ASSERT_EQ(tables().units.size(), 3u);
  // The first two units keep the compile unit read before the trouble, and the third has nothing
  // more to read, so all three end up with one entry.
  for (std::uint32_t u = 0; u < 3; ++u) EXPECT_EQ(tables().units[u].entries.size(), 1u) << u;
  EXPECT_EQ(string_of(2, 0, DW_AT_name), "three");
  EXPECT_EQ(output_count("attribute form $007F is not known; the rest of the unit is skipped"), 1u);
  EXPECT_EQ(output_count("abbreviation code 9 at"), 1u);
  // Skipping the rest of a unit must not also be reported as a unit that ends in the wrong place.
  EXPECT_EQ(output_count("begins or ends unexpectedly"), 0u);
}

TEST_F(DwarfTablesTest, SixtyFourBitUnitsReadWideOffsetsAndKeepTheNextUnitInStep) {
  DwarfBytes strings;
  strings.str("").str("wide");
  DwarfBytes abbrev;
  abbrev.uleb(1)
      .uleb(DW_TAG_compile_unit)
      .u8(0)
      .uleb(DW_AT_name)
      .uleb(DW_FORM_strp)
      .uleb(DW_AT_stmt_list)
      .uleb(DW_FORM_sec_offset)
      .uleb(kAtType)
      .uleb(DW_FORM_ref_addr)
      .uleb(0)
      .uleb(0)
      .uleb(0);
  DwarfBytes wide;
  // The body is 36 bytes: an 11-byte header with an 8-byte abbreviation offset, the code, and
  // three 8-byte values. The same abbreviation serves the 32-bit unit after it, where these forms
  // take 4 bytes each, so the width must come from the unit and not from the form.
  wide.u16(4).u64(0).u8(4).uleb(1).u64(1).u64(0x123456789).u64(0x17);
  DwarfBytes narrow = unit_header(4, 0);
  narrow.uleb(1).u32(1).u32(0x40).u32(0x0b);
  DwarfBytes info;
  info.unit64(wide).unit32(narrow);
  ASSERT_EQ(open(elf_with({debug_section(".debug_str", strings), debug_section(".debug_abbrev", abbrev),
                           debug_section(".debug_info", info)})),
            0)
      << output_text();

  ASSERT_EQ(tables().units.size(), 2u);
  EXPECT_TRUE(tables().units[0].offset_64);
  EXPECT_EQ(string_of(0, 0, DW_AT_name), "wide");
  // This value needs more than 32 bits, so cutting it to a 32-bit offset anywhere on the way would
  // show.
  EXPECT_EQ(number_of(0, 0, DW_AT_stmt_list), 0x123456789u);
  EXPECT_EQ(number_of(0, 0, kAtType), 0x17u);
  EXPECT_FALSE(tables().units[1].offset_64);
  // A 64-bit unit starts with a 4-byte escape and an 8-byte length, hence the 12. The second unit
  // begins at 48, and a mistake in any width would put the reader out of step here.
  EXPECT_EQ(tables().units[1].unit_offset, 12 + wide.size());
  EXPECT_EQ(number_of(1, 0, DW_AT_stmt_list), 0x40u);
  EXPECT_EQ(output_count("begins or ends unexpectedly"), 0u);
}

TEST_F(DwarfTablesTest, DepthsSiblingMarksEmptyUnitsAndUnitRelativeReferences) {
  DwarfBytes abbrev;
  abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(2).uleb(kTagVariable).u8(1).uleb(DW_AT_name).uleb(DW_FORM_string).uleb(0).uleb(0);
  abbrev.uleb(3).uleb(kTagVariable).u8(0).uleb(kAtType).uleb(DW_FORM_ref4).uleb(0).uleb(0).uleb(0);
  // cu { a { b } c { } }: c's empty child list closes without a mark.
  DwarfBytes nested = unit_header(2, 0);
  // The first zero closes a's children, the second c's empty list and the third the compile unit's
  // children.
  nested.uleb(1).str("cu").uleb(2).str("a").uleb(3).u32(0x0b).u8(0).uleb(2).str("c").u8(0).u8(0);
  // A header with no entries at all is accepted and still gets its place in the list of units.
  DwarfBytes empty = unit_header(2, 0);
  DwarfBytes refers = unit_header(2, 0);
  refers.uleb(3).u32(0x0b);
  DwarfBytes info;
  info.unit32(nested).unit32(empty).unit32(refers);
  ASSERT_EQ(open(elf_with({debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info)})), 0)
      << output_text();

  ASSERT_EQ(tables().units.size(), 3u);
  const auto& entries = tables().units[0].entries;
  ASSERT_EQ(entries.size(), 4u);
  const std::vector<std::int32_t> depths = {entries[0].depth, entries[1].depth, entries[2].depth,
                                            entries[3].depth};
  EXPECT_EQ(depths, (std::vector<std::int32_t>{0, 1, 2, 1}));
  // A closing zero marks the last entry of the list it ends: b for the first zero and c for the
  // final one. The compile unit stays unmarked because no zero closes the top level.
  const std::vector<bool> marks = {entries[0].last_sibling, entries[1].last_sibling, entries[2].last_sibling,
                                   entries[3].last_sibling};
  EXPECT_EQ(marks, (std::vector<bool>{false, false, true, true}));
  // The lookup goes by an entry's offset and returns a pointer into the unit's own vector, not a
  // copy. For a unit without entries it returns null, as checked below.
  EXPECT_EQ(find_entry(tables().units[0], entries[2].offset), &entries[2]);
  EXPECT_EQ(number_of(0, 2, kAtType), 0x0bu);

  EXPECT_TRUE(tables().units[1].entries.empty());
  EXPECT_EQ(find_entry(tables().units[1], 0), nullptr);
  const std::uint32_t third = tables().units[2].unit_offset;
  // DW_FORM_ref4 is relative to its unit, and the accessor returns it relative to the section. The
  // first two units take 29 and 11 bytes, so this one starts at 40 and 0x0b becomes 51. The first
  // unit starts at 0, where the two readings agree and prove nothing.
  EXPECT_EQ(number_of(2, 0, kAtType), third + 0x0bu);
}

// Ties the bytes in the file to the bytes the reader keeps and to the number the accessor makes of
// them, since these can differ in content.
struct NumberFormCase {
  const char* name;
  std::uint16_t form;
  Bytes stored;  // in file order, little endian
  Bytes value;
  std::uint64_t number;
};
void PrintTo(const NumberFormCase& c, std::ostream* out) { *out << c.name; }

class NumberFormTest : public DwarfTablesTest,
                       public ::testing::WithParamInterface<std::tuple<NumberFormCase, bool>> {};

TEST_P(NumberFormTest, ValuesAreKeptLeastSignificantByteFirstInEitherByteOrder) {
  const auto& [c, big] = GetParam();
  DwarfBytes abbrev;
  abbrev.uleb(1).uleb(DW_TAG_compile_unit).u8(0).uleb(kAtByteSize).uleb(c.form).uleb(0).uleb(0).uleb(0);
  // The builder is told the byte order, so the header fields and the unit length follow it as well
  // as the value.
  DwarfBytes body(big);
  body.u16(4).u32(0).u8(4).uleb(1);
  const bool fixed = c.form == DW_FORM_data2 || c.form == DW_FORM_data4 || c.form == DW_FORM_data8;
  // Fixed-width values are reversed for a big-endian file, while LEB128 bytes have the same order
  // in both. The expected value is not reversed, because the reader keeps the least significant
  // byte first whatever the file's order.
  body.raw(fixed && big ? Bytes(c.stored.rbegin(), c.stored.rend()) : c.stored);
  DwarfBytes info(big);
  info.unit32(body);
  ASSERT_EQ(open(elf_with({debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info)}, big)),
            0)
      << output_text();
  EXPECT_EQ(entry(0, 0).attribute_values[0].bytes, c.value);
  EXPECT_EQ(number_of(0, 0, kAtByteSize), c.number);
}

// Some results are easy to misread. Minus one in sdata is kept as the single byte FF and read as
// 0xFF, without sign extension. The ten-byte udata keeps ten value bytes, one for each stored
// byte, and still reads as 1. DW_FORM_flag_present stores nothing, so it is found but its number
// is 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, NumberFormTest,
    ::testing::Combine(
        ::testing::Values(NumberFormCase{"data2", DW_FORM_data2, {0x34, 0x12}, {0x34, 0x12}, 0x1234},
                          NumberFormCase{"data8",
                                         DW_FORM_data8,
                                         {8, 7, 6, 5, 4, 3, 2, 1},
                                         {8, 7, 6, 5, 4, 3, 2, 1},
                                         0x0102030405060708},
                          NumberFormCase{"udata300", DW_FORM_udata, {0xAC, 0x02}, {0x2C, 0x01}, 300},
                          NumberFormCase{"udataTenBytes",
                                         DW_FORM_udata,
                                         {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
                                         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                         1},
                          NumberFormCase{"sdataMinusOne", DW_FORM_sdata, {0x7F}, {0xFF}, 0xFF},
                          NumberFormCase{"flagPresent", DW_FORM_flag_present, {}, {}, 0}),
        ::testing::Bool()),
    [](const auto& info) {
      // Each form runs in both byte orders, so the suffix is needed to keep the generated test
      // names distinct.
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Msb" : "Lsb");
    });

TEST_F(DwarfTablesTest, AccessorsGiveTheDefaultForAbsentAttributesAndWrongForms) {
  DwarfBytes abbrev;
  abbrev.uleb(1)
      .uleb(DW_TAG_compile_unit)
      .u8(0)
      .uleb(DW_AT_producer)
      .uleb(DW_FORM_string)
      .uleb(kAtLocation)
      .uleb(DW_FORM_block1)
      .uleb(0)
      .uleb(0)
      .uleb(0);
  DwarfBytes body = unit_header(3, 0);
  // The block is its length byte, 2, followed by its two bytes.
  body.uleb(1).str("ours").u8(2).u8(0x91).u8(0x7C);
  DwarfBytes info;
  info.unit32(body);
  ASSERT_EQ(open(elf_with({debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info)})), 0)
      << output_text();

  std::uint64_t n = 0;
  // The four zeros are table, abbreviation, unit and entry. The attribute exists, but a block is
  // not a number, so the result is false and the output gets the default.
  EXPECT_FALSE(get_attribute_number(0, 0, 0, 0, kAtLocation, n, 77));
  EXPECT_EQ(n, 77u);
  // The refused block is still stored, without its length byte.
  EXPECT_EQ(entry(0, 0).attribute_values[1].bytes, (Bytes{0x91, 0x7C}));
  ShortStr255 name;
  // The limit of 3 applies to the default text too, which is why "default" arrives as "def".
  EXPECT_FALSE(get_attribute_short_string(0, 0, 0, 0, DW_AT_name, name, 3, "default"));
  EXPECT_EQ(name, "def");
  EXPECT_TRUE(get_attribute_short_string(0, 0, 0, 0, DW_AT_producer, name, 255, "default"));
  EXPECT_EQ(name, "ours");
  // Starts at a value other than the default, so the check shows that a failed lookup overwrites
  // the output.
  std::uint32_t low = 5;
  EXPECT_FALSE(get_attribute_long(0, 0, 0, 0, DW_AT_producer, low, 9));
  EXPECT_EQ(low, 9u);
  EXPECT_EQ(get_producer_text(), "ours");
}

struct RefusalCase {
  const char* name;
  DwarfBytes info;
  std::uint8_t code;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class UnitRefusalTest : public DwarfTablesTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UnitRefusalTest, AMalformedUnitHeaderRefusesTheFile) {
  EXPECT_EQ(open(elf_with({debug_section(".debug_abbrev", one_attribute_table(DW_AT_name, DW_FORM_string)),
                           debug_section(".debug_info", GetParam().info)})),
            GetParam().code);
  EXPECT_EQ(error_text(), "ERROR - DWARF debug information is not valid  Debug information not loaded.");
}

// A length of 3 cannot cover the 7 header bytes that follow it in a 32-bit unit. The other length,
// 0x7FFFFFF0, claims far more than the 7 bytes present. Both are refused, since without a usable
// length the next unit cannot be found.
INSTANTIATE_TEST_SUITE_P(
    Headers, UnitRefusalTest,
    ::testing::Values(RefusalCase{"LengthBelowItsHeader", DwarfBytes().u32(3).u16(2).u8(0), kElfBadDebugInfo},
                      RefusalCase{"LengthPastTheSection",
                                  DwarfBytes().u32(0x7FFFFFF0).raw(unit_header(2, 0).bytes()),
                                  kElfBadDebugInfo}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DwarfTablesTest, UnitsOfOtherVersionsAreSkippedAndOnlyAFileOfNothingElseLosesItsDebugInformation) {
  DwarfBytes five;
  // Version 5 orders its header differently: a unit type and the address size come before the
  // abbreviation offset. The reader can still step over it, because the length and version stand
  // where they do in older units.
  five.u16(5).u8(1).u8(4).u32(0).uleb(1).str("five");
  DwarfBytes four = unit_header(4, 0);
  four.uleb(1).str("four");
  DwarfBytes mixed;
  // The readable unit sits between two skipped ones, so it is found only if the first is stepped
  // over by its length. It becomes unit 0, as skipped units take no index, and the two skips share
  // one warning.
  mixed.unit32(five).unit32(four).unit32(five);
  const SectionPlan abbrev = debug_section(".debug_abbrev", one_attribute_table(DW_AT_name, DW_FORM_string));
  ASSERT_EQ(open(elf_with({abbrev, debug_section(".debug_info", mixed)})), 0) << output_text();
  ASSERT_EQ(tables().units.size(), 1u);
  EXPECT_EQ(string_of(0, 0, DW_AT_name), "four");
  EXPECT_EQ(
      output_count(
          "Warning - DWARF compilation units of version 5 are skipped; only versions 2, 3 and 4 are read"),
      1u);
  EXPECT_FALSE(output_has("Debug information will not be loaded"));
  close_elf_file();

  DwarfBytes only_five;
  only_five.unit32(five);
  // Losing the debug information is not a load failure: the error code stays 0 and the message
  // appears in the output alone.
  ASSERT_EQ(open(elf_with({abbrev, debug_section(".debug_info", only_five)})), 0);
  EXPECT_TRUE(tables().units.empty());
  EXPECT_TRUE(output_has("ERROR - Debug information is DWARF version 5; only versions 2, 3 and 4 are read. "))
      << output_text();
  EXPECT_TRUE(output_has("Debug information will not be loaded"));
  // The object block can still be built when there are no units, and then has length 16.
  read_elf_object_block();
  EXPECT_EQ(dbinfo::get_object_block_length(), 16u);
}

}  // namespace
}  // namespace kv::elf::testing
