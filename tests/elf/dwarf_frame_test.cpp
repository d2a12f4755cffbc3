// The call-frame tables from hand-built ".debug_frame" sections: the CFA rule
// of every row, remember/restore state, the CIE slots with their 0x5A mark,
// both mismatch warnings and the tables of cores 1 to 15.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elf_fixture.h"
#include "kv/current_core.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {
namespace {

// Unless a test says otherwise, an FDE covers 0x1000 up to but not including 0x1040.
constexpr std::uint32_t kStart = 0x1000;
constexpr std::uint32_t kRange = 0x40;

void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Entries of a little-endian, 32-bit ".debug_frame", CIEs of version 1.
class FrameSection {
 public:
  // The id 0xFFFFFFFF marks the entry as a CIE. After it come version 1, an empty augmentation
  // string, the code and data alignment factors and the return address register 14. Both factors
  // are LEB128 numbers written as one byte, so they must fit in seven bits; the signed 0x7c is -4.
  // The returned offset is what fde takes as its cie_pointer.
  std::uint32_t cie(const Bytes& instructions, std::uint8_t caf = 1, std::uint8_t daf = 0x7c) {
    Bytes body;
    put32(body, 0xFFFFFFFF);
    body.insert(body.end(), {1, 0, caf, daf, 14});
    body.insert(body.end(), instructions.begin(), instructions.end());
    return add(body);
  }
  std::uint32_t fde(std::uint32_t cie_pointer, const Bytes& instructions, std::uint32_t start = kStart,
                    std::uint32_t range = kRange) {
    Bytes body;
    put32(body, cie_pointer);
    put32(body, start);
    put32(body, range);
    body.insert(body.end(), instructions.begin(), instructions.end());
    return add(body);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  // Pads the body, puts its length in front and returns where that length field starts. The length
  // leaves out its own four bytes: a CIE with three instruction bytes has a body of 4 + 5 + 3 = 12
  // and takes up 16 in the section.
  std::uint32_t add(Bytes body) {
    while (body.size() % 4 != 0) body.push_back(0);  // DW_CFA_nop
    const std::uint32_t offset = static_cast<std::uint32_t>(bytes_.size());
    put32(bytes_, static_cast<std::uint32_t>(body.size()));
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return offset;
  }
  Bytes bytes_;
};

struct Rule {
  std::uint32_t reg;
  std::int64_t offset;
  bool operator==(const Rule&) const = default;
};
struct Row {
  std::uint32_t address;
  std::optional<Rule> rule;
};

class DwarfFrame : public ElfFixture {
 protected:
  // Writes the section as a whole file, so it starts at offset 0. The return type has to be void,
  // because ASSERT_TRUE leaves the function with a plain return.
  void read(const FrameSection& section, CallFrameTable& table) const {
    ASSERT_TRUE(elf_reader().image.load(write("frame.bin", section.bytes())));
    table.read_debug_frame(elf_reader(), 0, static_cast<std::uint32_t>(section.bytes().size()));
  }
  static std::optional<Rule> rule_at(CallFrameTable& table, std::uint32_t address) {
    const auto row = table.frame_row(address);
    if (!row) return std::nullopt;
    return Rule{row->cfa_register, row->cfa_offset};
  }
};

TEST_F(DwarfFrame, RowsFollowTheInstructions) {
  struct Case {
    const char* name;
    Bytes cie;
    Bytes fde;
    std::uint8_t caf;
    std::vector<Row> rows;
  };
  // DW_CFA_def_cfa with register 13 and offset 0, the rule in force until an FDE changes it.
  const Bytes sp_plus_0 = {0x0c, 13, 0};
  // Opcodes 0x40 to 0x7f advance by their low six bits times the code alignment factor: 0x43 with
  // a factor of 2 moves 6 bytes, so kStart + 5 still has the old rule. The _sf forms multiply by
  // the data alignment factor, -4: 0x7e is -2 and gives 8. In the restore_state case the offset
  // becomes 16 at +2, is remembered, drops to 0 at +4 and returns to 16 at +6. The last case works
  // only if the operands of each register rule are skipped at their exact length.
  const std::vector<Case> cases = {
      {"an advance, then a new offset",
       sp_plus_0,
       {0x42, 0x0e, 8},
       1,
       {{kStart - 1, {}},
        {kStart, Rule{13, 0}},
        {kStart + 1, Rule{13, 0}},
        {kStart + 2, Rule{13, 8}},
        {kStart + kRange - 1, Rule{13, 8}},
        {kStart + kRange, {}}}},
      {"def_cfa_sf factors its offset", sp_plus_0, {0x12, 13, 0x7e}, 1, {{kStart, Rule{13, 8}}}},
      {"def_cfa_offset_sf factors its offset", sp_plus_0, {0x13, 0x7c}, 1, {{kStart, Rule{13, 16}}}},
      {"the code alignment factor multiplies the advance",
       sp_plus_0,
       {0x43, 0x0e, 16},
       2,
       {{kStart + 5, Rule{13, 0}}, {kStart + 6, Rule{13, 16}}}},
      {"restore_state brings back the remembered rule",
       sp_plus_0,
       {0x42, 0x0e, 16, 0x0a, 0x42, 0x0e, 0, 0x42, 0x0b, 0x42, 0x0e, 0},
       1,
       {{kStart + 1, Rule{13, 0}},
        {kStart + 2, Rule{13, 16}},
        {kStart + 4, Rule{13, 0}},
        {kStart + 6, Rule{13, 16}},
        {kStart + 8, Rule{13, 0}}}},
      {"nested states",
       sp_plus_0,
       {0x0e, 8, 0x0a, 0x0e, 16, 0x0a, 0x0e, 24, 0x41, 0x0b, 0x41, 0x0b, 0x41, 0x0b},
       1,
       {{kStart, Rule{13, 24}},
        {kStart + 1, Rule{13, 16}},
        {kStart + 2, Rule{13, 8}},
        {kStart + 3, Rule{13, 8}}}},
      {"a rule set only after the first advance",
       {},
       {0x42, 0x0c, 7, 8},
       1,
       {{kStart, {}}, {kStart + 2, Rule{7, 8}}}},
      {"def_cfa_register keeps the offset",
       sp_plus_0,
       {0x0e, 8, 0x41, 0x0d, 7},
       1,
       {{kStart, Rule{13, 8}}, {kStart + 1, Rule{7, 8}}}},
      {"advance_loc1, 2 and 4",
       sp_plus_0,
       {0x02, 4, 0x0e, 4, 0x03, 4, 0, 0x0e, 8, 0x04, 4, 0, 0, 0, 0x0e, 12},
       1,
       {{kStart + 3, Rule{13, 0}},
        {kStart + 4, Rule{13, 4}},
        {kStart + 8, Rule{13, 8}},
        {kStart + 12, Rule{13, 12}}}},
      {"set_loc",
       sp_plus_0,
       {0x01, 0x10, 0x10, 0, 0, 0x0e, 4},
       1,
       {{kStart + 0x0F, Rule{13, 0}}, {kStart + 0x10, Rule{13, 4}}}},
      {"register rules are read past",
       sp_plus_0,
       {0x84, 1,    0x05, 0x81, 0x01, 0x02, 0x11, 4, 0x7c, 0x14, 4,    4,    0x15, 4,
        0x7c, 0x09, 1,    2,    0x06, 4,    0x07, 4, 0x08, 4,    0xc4, 0x41, 0x0e, 4},
       1,
       {{kStart, Rule{13, 0}}, {kStart + 1, Rule{13, 4}}}},
  };
  for (const Case& c : cases) {
    FrameSection section;
    section.fde(section.cie(c.cie, c.caf), c.fde);
    CallFrameTable table;
    read(section, table);
    ASSERT_EQ(table.fde_count(), 1u) << c.name;
    for (const Row& row : c.rows)
      EXPECT_EQ(rule_at(table, row.address), row.rule) << c.name << " at " << std::hex << row.address;
  }
}

TEST_F(DwarfFrame, EachCieHasItsMarkedSlot) {
  FrameSection section;
  const std::uint32_t first = section.cie({0x0c, 13, 0});
  const std::uint32_t second = section.cie({0x0c, 7, 4});
  // The FDEs name the CIEs in reverse order, so an index taken from the FDE's own position would
  // give the wrong rule.
  section.fde(second, {}, kStart);
  section.fde(first, {}, kStart + kRange);
  CallFrameTable table;
  read(section, table);
  ASSERT_EQ(table.cie_count(), 2u);
  ASSERT_EQ(table.fde_count(), 2u);
  // Four entries of 16 bytes make 64, hence 9 slots. The CIEs at offsets 0 and 16 mark slots 0 and
  // 2, with their index added to the mark; the other slots stay 0.
  EXPECT_EQ(table.cie_slots().size(), section.bytes().size() / 8 + 1);
  for (std::size_t slot = 0; slot < table.cie_slots().size(); ++slot) {
    const std::uint32_t expected = slot == first / 8    ? kCieSlotMark
                                   : slot == second / 8 ? kCieSlotMark + 1
                                                        : 0u;
    EXPECT_EQ(table.cie_slots()[slot], expected) << slot;
  }
  EXPECT_EQ(table.fde_table()[0].cie_index, 1u);
  EXPECT_EQ(rule_at(table, kStart), (Rule{7, 4}));
  EXPECT_EQ(rule_at(table, kStart + kRange), (Rule{13, 0}));
}

TEST_F(DwarfFrame, ACiePointerThatNamesNoCieEmptiesTheTables) {
  struct Case {
    const char* name;
    std::uint32_t pointer;
    const char* warning;
  };
  // The section holds a CIE at 0 and FDEs at 0x10, 0x20 and 0x30, so it has 9 slots. Pointer
  // 0x1000 asks for slot 512; 0x20 falls in slot 4, where an FDE starts; 0x04 falls in slot 0,
  // which is marked, but the CIE there starts at 0.
  const std::vector<Case> cases = {
      {"beyond the last slot", 0x1000, "Warning - mismatch in Frame Base Table 11."},
      {"into a slot where no CIE starts", 0x20, "Warning - mismatch in Frame Base Table 22."},
      {"into a CIE's slot, not at its start", 0x04, "Warning - mismatch in Frame Base Table 22."},
  };
  for (const Case& c : cases) {
    FrameSection section;
    section.cie({0x0c, 13, 0});
    // Two valid FDEs come first, so the tables have something to lose when the third one fails.
    section.fde(0, {});
    section.fde(0, {});
    section.fde(c.pointer, {});
    CallFrameTable table;
    read(section, table);
    EXPECT_TRUE(output_has(c.warning)) << c.name << "\n" << output_text();
    EXPECT_EQ(table.cie_count() + table.fde_count(), 0u) << c.name;
    EXPECT_TRUE(table.cie_slots().empty()) << c.name;
    EXPECT_EQ(table.frame_row(kStart), std::nullopt) << c.name;
  }
}

TEST_F(DwarfFrame, AnEntryPastTheSectionEndEndsTheReading) {
  FrameSection section;
  section.fde(section.cie({0x0c, 13, 0}), {});
  Bytes bytes = section.bytes();
  // The added entry claims 0x100 bytes, but only four follow its length.
  put32(bytes, 0x100);
  put32(bytes, 0);
  CallFrameTable table;
  ASSERT_TRUE(elf_reader().image.load(write("frame.bin", bytes)));
  table.read_debug_frame(elf_reader(), 0, static_cast<std::uint32_t>(bytes.size()));
  EXPECT_EQ(table.fde_count(), 1u) << "the entries before it stay";
  EXPECT_TRUE(output_has("runs past the end of the section")) << output_text();
}

TEST_F(DwarfFrame, AnExpressionRuleGivesNoCfaAndOneLinePerRequest) {
  FrameSection section;
  // Advances one byte, then sets the CFA by an expression of two bytes, so the start address keeps
  // the register rule of the CIE.
  section.fde(section.cie({0x0c, 13, 0}), {0x41, 0x0f, 2, 0x7d, 0x00});
  CallFrameTable table;
  read(section, table);
  EXPECT_EQ(table.frame_row(kStart)->cfa_rule, CFA_RULE_REGISTER_OFFSET);
  EXPECT_EQ(table.frame_row(kStart + 1)->cfa_rule, CFA_RULE_EXPRESSION);
  EXPECT_TRUE(table.fde_table()[0].has_expression);
  const std::string warning = "Warning : Elf Expression not supported in Frame infomation";
  EXPECT_EQ(table.frame_cfa(kStart + 1), std::nullopt);
  EXPECT_EQ(table.compute_frame_cfa(kStart + 1), 0u);
  const auto lines = output();
  // One line for each of the two CFA requests; the frame_row calls before them must add none.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 2) << output_text();
}

TEST_F(DwarfFrame, CoresOneToFifteenKeepTablesOfTheirOwn) {
  set_core_count(16);
  // The core number also serves as the CFA offset and picks the start address, 0x3000 for core 3,
  // so a table that lands in the wrong core is noticed. Core 16 is loaded as well, to show that it
  // gets no table.
  for (std::uint8_t core = 1; core <= 16; ++core) {
    FrameSection section;
    section.fde(section.cie({0x0c, 13, core}), {}, kStart * core);
    ASSERT_TRUE(elf_reader().image.load(write("frame" + std::to_string(core) + ".bin", section.bytes())));
    // Index 0 stands for no such section, as the last part of this test uses it, so the section
    // takes header 1.
    elf_reader().section_headers.assign(2, {});
    elf_reader().section_headers[1].sh_size = static_cast<std::uint32_t>(section.bytes().size());
    elf_reader().debug_frame_section = 1;
    if (core != get_debug_info_core()) select_core(core);
    ASSERT_EQ(get_debug_info_core(), core);
    read_core_frame_table(elf_reader());
  }
  // Checked only after all the loads, so a later core overwriting an earlier one's table would
  // show.
  for (std::uint32_t core = 1; core <= 15; ++core) {
    CallFrameTable* table = frame_table_of_core(core);
    ASSERT_NE(table, nullptr) << core;
    ASSERT_EQ(table->fde_count(), 1u) << core;
    EXPECT_EQ(table->fde_table()[0].initial_location, kStart * core) << core;
    EXPECT_EQ(rule_at(*table, kStart * core), (Rule{13, static_cast<std::int64_t>(core)})) << core;
  }
  EXPECT_EQ(frame_table_of_core(0), nullptr);
  EXPECT_EQ(frame_table_of_core(16), nullptr);
  EXPECT_EQ(current_frame_cfa(kStart * 16), std::nullopt) << "core 16 has no table";
  EXPECT_EQ(get_frame_cfa(kStart * 16), 0u);

  select_core(3);
  elf_reader().debug_frame_section = 0;
  read_core_frame_table(elf_reader());
  EXPECT_EQ(frame_table_of_core(3)->fde_count(), 0u) << "a load without .debug_frame empties the table";
  EXPECT_EQ(frame_table_of_core(4)->fde_count(), 1u);
}

}  // namespace
}  // namespace kv::elf::testing
