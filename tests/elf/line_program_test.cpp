// The line-number programs from hand-assembled ".debug_line" sections: the
// header layouts of versions 2 to 4, the opcodes, the file registration and
// qualification, and the headers refused before they could divide by zero
// or index past a list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dwarf_builder.h"
#include "dwarf_dump.h"
#include "elf_fixture.h"
#include "kv/dbinfo/debug_text.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/elf/line_program.h"
#include "kv/testing/temp_dir.h"

namespace kv::elf::testing {
namespace {

// Assembles line-number programs byte by byte, wraps them in an ELF file with matching
// abbreviation and unit sections, and compares the rows, files and error codes that the reader
// leaves in the database. A LineHeader and a run of opcodes go through line_program into a
// ".debug_line" section; LineProgramTest::run writes and opens the file, then calls
// analyze_debug_entries, which executes the programs. Results are read from shared state, the
// database and elf_reader(), so they are checked before the fixture closes the file. Tests of the
// debug text must open the trace before run and flush it before reading.
struct LineFile {
  std::string name;
  std::uint64_t directory = 0;
};

// With these defaults a special opcode adds 2 * ((opcode - 13) / 14) to the address and -5 +
// (opcode - 13) % 14 to the line. The one default file has number 1, the file a sequence starts
// with.
struct LineHeader {
  std::uint16_t version = 3;
  std::uint8_t minimum_instruction_length = 2;
  std::uint8_t maximum_operations = 1;
  std::int8_t line_base = -5;
  std::uint8_t line_range = 14;
  std::uint8_t opcode_base = 13;
  std::vector<std::string> directories;
  std::vector<LineFile> files = {{"main.c", 0}};
};

// The operand counts of the standard opcodes 1 to 12, then 1 for any above.
std::uint8_t standard_length(std::size_t opcode) {
  // Indexed by opcode - 1, so opcode 0 must not be asked for; line_program starts its loop at 1.
  static const std::uint8_t known[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
  return opcode <= 12 ? known[opcode - 1] : 1;
}

DwarfBytes line_program(const LineHeader& h, const DwarfBytes& opcodes) {
  DwarfBytes rest;
  rest.u8(h.minimum_instruction_length);
  // Versions before 4 have no such byte, and writing it there would shift each later field by one.
  if (h.version >= 4) rest.u8(h.maximum_operations);
  rest.u8(1).u8(static_cast<std::uint8_t>(h.line_base)).u8(h.line_range).u8(h.opcode_base);
  // An opcode base of 0 or 1 writes no length at all, which lets a test build the refused header
  // with base 0.
  for (std::size_t op = 1; op < h.opcode_base; ++op) rest.u8(standard_length(op));
  for (const std::string& d : h.directories) rest.str(d);
  rest.u8(0);
  for (const LineFile& f : h.files) rest.str(f.name).uleb(f.directory).uleb(0).uleb(0);
  rest.u8(0);
  DwarfBytes body;
  // The header length counts from just behind its own field to the first opcode, which is exactly
  // the size of `rest`. That is why the remainder is assembled first.
  body.u16(h.version).u32(rest.size()).raw(rest.bytes()).raw(opcodes.bytes());
  DwarfBytes program;
  return program.unit32(body);
}

// Opcodes.
DwarfBytes& set_address(DwarfBytes& b, std::uint32_t address) { return b.u8(0).uleb(5).u8(2).u32(address); }
// The 0 introduces an extended opcode, and the length after it counts the sub-opcode too: 1 here,
// 5 for an address of four bytes.
DwarfBytes& end_sequence(DwarfBytes& b) { return b.u8(0).uleb(1).u8(1); }

// A negative statement list selects the abbreviation that has only a name, so the directory is
// then not written either.
struct LineUnit {
  std::string name = "main.c";
  std::string directory = "/home/build";
  std::int64_t statement_list = 0;  // -1: none
};

class LineProgramTest : public ElfFixture {
 protected:
  ~LineProgramTest() override { close_elf_file(); }

  // Opens a file with these units and line section, then runs the programs.
  std::uint8_t run(const std::vector<LineUnit>& units, const DwarfBytes& lines,
                   std::uint8_t address_size = 4) {
    DwarfBytes abbrev;
    abbrev.uleb(1)
        .uleb(DW_TAG_compile_unit)
        .u8(0)
        .uleb(DW_AT_name)
        .uleb(DW_FORM_string)
        .uleb(DW_AT_comp_dir)
        .uleb(DW_FORM_string)
        .uleb(DW_AT_stmt_list)
        .uleb(DW_FORM_data4)
        .uleb(0)
        .uleb(0);
    // The second abbreviation describes a unit without a line program. Its attribute list ends
    // with a pair of zeros, and the last zero ends the whole table.
    abbrev.uleb(2)
        .uleb(DW_TAG_compile_unit)
        .u8(0)
        .uleb(DW_AT_name)
        .uleb(DW_FORM_string)
        .uleb(0)
        .uleb(0)
        .uleb(0);
    DwarfBytes info;
    for (const LineUnit& u : units) {
      DwarfBytes body;
      // The abbreviation offset is 0 for each unit because they share one table. The values that
      // follow must keep the order in which the abbreviation declares its attributes.
      body.u16(3).u32(0).u8(address_size);
      if (u.statement_list < 0)
        body.uleb(2).str(u.name);
      else
        body.uleb(1).str(u.name).str(u.directory).u32(static_cast<std::uint32_t>(u.statement_list));
      info.unit32(body);
    }
    dbinfo::set_load_file_name(file_of(
        write_elf(elf_with({debug_section(".debug_abbrev", abbrev), debug_section(".debug_info", info),
                            debug_section(".debug_line", lines)}))));
    open_elf_file();
    // Checked apart from the returned code, so that a failure to open is not mistaken for an error
    // of the line program. ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
    analyze_debug_entries(elf_reader());
    return dbinfo::get_load_error_code();
  }
  std::uint8_t run(const DwarfBytes& lines) { return run({LineUnit{}}, lines); }

  static std::vector<std::string> file_names() {
    std::vector<std::string> names;
    for (std::uint32_t n = 1; n <= dbinfo::get_debug_file_count(); ++n)
      names.push_back(dbinfo::get_source_file_record(n)->name);
    return names;
  }
};

TEST_F(LineProgramTest, SpecialOpcodesConstAddPcAndANewSequenceFromTheResetState) {
  DwarfBytes ops;
  set_address(ops, 0x100).u8(75);  // address + 2 * (62 / 14), line + (-5 + 62 % 14)
  ops.u8(DW_LNS_const_add_pc).u8(DW_LNS_copy);
  end_sequence(ops).u8(DW_LNS_copy);
  ASSERT_EQ(run(line_program({}, ops)), 0) << output_text();
  EXPECT_EQ(database_rows(),
            (std::vector<LineRow>{{0x0, "main.c", 1}, {0x108, "main.c", 2}, {0x12A, "main.c", 2}}));
}

// The state machine's own trace lines of the first unit's program: the lines
// one level below its header line, without the database routines they call.
std::string first_program_trace(const std::string& trace) {
  std::istringstream lines(trace);
  std::vector<std::string> below;
  std::string line;
  std::size_t depth = std::string::npos;
  while (std::getline(lines, line)) {
    // getline leaves the carriage return of a CRLF ending, which would make a blank line look like
    // text at indent 0.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t indent = line.find_first_not_of(' ');
    if (depth == std::string::npos) {
      if (line.find("ANALYZE_DEBUG_LINE - Processing Header #0") != std::string::npos) depth = indent;
      continue;
    }
    if (indent == std::string::npos || indent <= depth) break;
    below.push_back(line);
  }
  const auto indent_of = [&](std::size_t i) { return below[i].find_first_not_of(' '); };
  std::string program;
  for (std::size_t i = 0; i < below.size(); ++i) {
    // A line followed by a deeper one is the heading of a called routine. It is dropped together
    // with everything nested under it, and only leaf lines at the program's own level remain.
    const bool routine = i + 1 < below.size() && indent_of(i + 1) > indent_of(i);
    if (!routine) {
      program += below[i] + "\n";
      continue;
    }
    const std::size_t level = indent_of(i);
    while (i + 1 < below.size() && indent_of(i + 1) > level) ++i;
  }
  return program;
}

// The header's fields and files, then every opcode kind once, in a version-4
// program whose opcode base 14 leaves opcode 13 a standard opcode this reader
// does not know; the defined file is named through the include directory.
TEST_F(LineProgramTest, WithTheDebugTextOnTheHeaderEveryOpcodeAndEveryRowWriteTheirLines) {
  LineHeader h;
  h.version = 4;
  h.opcode_base = 14;
  h.directories = {"/src/include"};
  DwarfBytes ops;
  set_address(ops, 0x100).u8(14 + 62);  // address + 2 * 4, line + (-5 + 6)
  // From 0x108 the address goes up by 3 * 2 to 0x10E, and the line falls from 2 to 0. The copy and
  // the special opcode, which adds 0 to both, therefore leave no row in the database.
  ops.u8(DW_LNS_advance_pc).uleb(3).u8(DW_LNS_advance_line).sleb(-2).u8(DW_LNS_copy).u8(14 + 5);
  ops.u8(DW_LNS_advance_line).sleb(7).u8(DW_LNS_set_column).uleb(12).u8(DW_LNS_negate_stmt);
  // const_add_pc adds 2 * (241 / 14) = 34 to reach 0x130. The fixed advance is not scaled by the
  // instruction length and adds 0x10 as it is, giving 0x140.
  ops.u8(DW_LNS_set_basic_block).u8(DW_LNS_const_add_pc).u8(DW_LNS_fixed_advance_pc).u16(0x10);
  ops.u8(0).uleb(2).u8(DW_LNE_set_discriminator).uleb(0x2A);
  // The 15 bytes are the sub-opcode, 8 for the name and its terminator, 1 for the directory, 3 for
  // 0x5F00 and 2 for 312.
  ops.u8(0).uleb(15).u8(DW_LNE_define_file).str("extra.c").uleb(1).uleb(0x5F00).uleb(312);
  ops.u8(DW_LNS_set_file).uleb(2).u8(DW_LNS_copy);
  ops.u8(10).u8(12).uleb(0x5B).u8(13).uleb(0x1F);
  end_sequence(ops).u8(DW_LNS_copy);
  kv::testing::TempDir trace_dir;
  const std::string trace = trace_dir.file("trace.txt");
  ASSERT_TRUE(dbinfo::debugtext_open(trace));
  ASSERT_EQ(run(line_program(h, ops)), 0) << output_text();
  dbinfo::debugtext_flush();
  EXPECT_EQ(first_program_trace(kv::testing::read_file(trace)), kv::testing::read_file(KV_LINE_TRACE_GOLDEN));
  EXPECT_EQ(database_rows(),
            (std::vector<LineRow>{{0x0, "main.c", 1}, {0x108, "main.c", 2}, {0x140, "extra.c", 7}}));
}

// Opcode base 4 leaves a length table of three entries, so index 2 is the last one. The expected
// text is one piece, which also proves that nothing is written between the table, the two notices
// and the first opcode.
TEST_F(LineProgramTest, WithTheDebugTextOnAHeaderWithoutDirectoriesOrFilesSaysSo) {
  LineHeader h;
  h.opcode_base = 4;
  h.files = {};
  DwarfBytes ops;
  end_sequence(ops);
  kv::testing::TempDir trace_dir;
  const std::string trace = trace_dir.file("trace.txt");
  ASSERT_TRUE(dbinfo::debugtext_open(trace));
  ASSERT_EQ(run(line_program(h, ops)), 0) << output_text();
  dbinfo::debugtext_flush();
  const std::string text = first_program_trace(kv::testing::read_file(trace));
  const std::string lengths_on =
      "     srh_standard_opcode_lengths[2]=1  (opcode #3)\n"
      "     There is no Include Directories\n"
      "     There are no Source Files for this compiled unit.\n"
      "     Extended Opcode : DW_LNE_end_sequence : WARNING doesn't do anything yet\n";
  EXPECT_NE(text.find(lengths_on), std::string::npos) << text;
  EXPECT_EQ(text.find("srh_file_names"), std::string::npos) << text;
}

struct HeaderCase {
  const char* name;
  LineHeader header;
  DwarfBytes opcodes;
  std::vector<LineRow> rows;
};
// Found by GoogleTest when it prints a parameter, so a failure shows the case name instead of raw
// bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class LineHeaderLayoutTest : public LineProgramTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(LineHeaderLayoutTest, EachVersionsHeaderIsReadWithItsOwnFields) {
  ASSERT_EQ(run(line_program(GetParam().header, GetParam().opcodes)), 0) << output_text();
  EXPECT_EQ(database_rows(), GetParam().rows);
}

LineHeader header(std::uint16_t version, std::uint8_t opcode_base, std::uint8_t minimum_length,
                  std::int8_t line_base) {
  LineHeader h;
  h.version = version;
  h.opcode_base = opcode_base;
  h.minimum_instruction_length = minimum_length;
  h.line_base = line_base;
  return h;
}

DwarfBytes from(std::uint32_t address, const Bytes& opcodes) {
  DwarfBytes b;
  set_address(b, address).raw(opcodes);
  return b;
}

INSTANTIATE_TEST_SUITE_P(Versions, LineHeaderLayoutTest,
                         ::testing::Values(
                             // Opcode 10 is the first special opcode; 9 is still fixed_advance_pc.
                             HeaderCase{"Version2OpcodeBase10",
                                        header(2, 10, 1, 1),
                                        from(0x200, {10, 9, 0x10, 0x00, 10}),
                                        {{0x200, "main.c", 2}, {0x210, "main.c", 3}}},
                             // Opcode 12 (set_isa) has its operand skipped by the length table.
                             HeaderCase{"Version3OpcodeBase13",
                                        header(3, 13, 2, -5),
                                        from(0x300, {12, 0x80, 0x01, DW_LNS_copy}),
                                        {{0x300, "main.c", 1}}},
                             // The maximum-operations byte comes before default_is_stmt.
                             HeaderCase{"Version4MaximumOperations",
                                        header(4, 13, 4, -3),
                                        from(0x400, {13 + 2 * 14 + 4}),
                                        {{0x408, "main.c", 2}}},
                             // A length table longer than the opcodes this reader knows.
                             HeaderCase{"OpcodeBase16",
                                        header(3, 16, 2, -5),
                                        from(0x500, {14, 0x05, DW_LNS_advance_line, 2, DW_LNS_copy}),
                                        {{0x500, "main.c", 3}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineProgramTest, DefineFileUnknownExtendedOpcodesAndRowsWithoutAFile) {
  DwarfBytes ops;
  set_address(ops, 0x100);
  ops.u8(0).uleb(11).u8(DW_LNE_define_file).str("extra.c").uleb(0).uleb(0).uleb(0);
  ops.u8(DW_LNS_set_file).uleb(2).u8(DW_LNS_copy);
  // Length 5 covers the sub-opcode and four bytes of 0xFF. If those ran as special opcodes, they
  // would move the address away from 0x100.
  ops.u8(0).uleb(5).u8(0x80).u32(0xFFFFFFFF);  // skipped whole
  // File numbers start at 1 and two files exist by now, so neither 0 nor the 3 below yields a row.
  ops.u8(DW_LNS_set_file).uleb(0).u8(DW_LNS_copy);
  ops.u8(DW_LNS_set_file).uleb(3).u8(DW_LNS_copy);
  ops.u8(DW_LNS_set_file).uleb(1).u8(DW_LNS_advance_line).sleb(-1).u8(DW_LNS_copy);  // line 0: no row
  ops.u8(DW_LNS_advance_line).sleb(7).u8(DW_LNS_copy);
  ASSERT_EQ(run(line_program({}, ops)), 0) << output_text();
  EXPECT_EQ(database_rows(), (std::vector<LineRow>{{0x100, "extra.c", 1}, {0x100, "main.c", 7}}));
  EXPECT_EQ(elf_reader().line_headers.at(0).srh_file_names, (std::vector<std::string>{"main.c", "extra.c"}));
}

// The programs hold no opcodes, so the names come from the headers alone. Directory 1 is put
// before util.h with its backslash turned round, while far.h names directory 9, past the list, and
// stays bare. The second unit's main.c resolves to the same full name and gets number 1 again;
// only lib.h is new, as number 6.
TEST_F(LineProgramTest, FileNamesAreQualifiedAndSharedAcrossUnits) {
  LineHeader h;
  h.directories = {"inc\\sub", "/opt/lib"};
  h.files = {{"main.c", 0}, {"./lib.c", 0}, {"/usr/include/stdio.h", 0}, {"util.h", 1}, {"far.h", 9}};
  const DwarfBytes first = line_program(h, DwarfBytes{});
  LineHeader other;
  other.directories = {"unused", "/opt/lib"};
  other.files = {{"lib.h", 2}, {"main.c", 0}};
  DwarfBytes lines = first;
  lines.raw(line_program(other, DwarfBytes{}).bytes());
  ASSERT_EQ(
      run({LineUnit{}, LineUnit{"main.c", "/home/build", static_cast<std::int64_t>(first.size())}}, lines), 0)
      << output_text();
  EXPECT_EQ(file_names(), (std::vector<std::string>{"/home/build/main.c", "./lib.c", "/usr/include/stdio.h",
                                                    "inc/sub/util.h", "far.h", "/opt/lib/lib.h"}));
  EXPECT_EQ(elf_reader().line_headers.at(1).srh_kelvane_internal_file_number,
            (std::vector<std::int32_t>{6, 1}));
}

// The unit's address size is 8, so the extended opcode carries eight address bytes behind its
// sub-opcode, length 9 in all. The row keeps only the low 32 bits, 0x12345678.
TEST_F(LineProgramTest, UnitsWithoutAProgramGetNoHeaderAndAddressesFollowTheFirstUnitsSize) {
  DwarfBytes ops;
  ops.u8(0).uleb(9).u8(DW_LNE_set_address).u64(0xABCD000012345678).u8(DW_LNS_copy);
  ASSERT_EQ(run({LineUnit{}, LineUnit{"asm.s", "", -1}}, line_program({}, ops), 8), 0) << output_text();
  EXPECT_EQ(elf_reader().line_headers.size(), 1u);
  EXPECT_EQ(database_rows(), (std::vector<LineRow>{{0x12345678, "main.c", 1}}));
}

struct RefusedHeader {
  const char* name;
  DwarfBytes lines;
  std::uint8_t code;
};
void PrintTo(const RefusedHeader& c, std::ostream* out) { *out << c.name; }

class RefusedLineHeaderTest : public LineProgramTest, public ::testing::WithParamInterface<RefusedHeader> {};

TEST_P(RefusedLineHeaderTest, AHeaderThatCannotBeRunStopsTheRunWithItsError) {
  EXPECT_EQ(run(GetParam().lines), GetParam().code);
  EXPECT_TRUE(output_has("Warning - DWARF line-number program at $00000000 of the debug_line section: "))
      << output_text();
  EXPECT_EQ(dbinfo::get_line_record_count(), 0u);
}

LineHeader with_range(std::uint8_t range, std::uint8_t base = 13, std::uint16_t version = 3) {
  LineHeader h;
  h.line_range = range;
  h.opcode_base = base;
  h.version = version;
  return h;
}

// The copy would add a row at once if the program ran, and the other two opcodes both divide by
// the line range. A header accepted by mistake thus shows in the row count or in a division by
// zero.
DwarfBytes copy_row() { return DwarfBytes().u8(DW_LNS_copy).u8(20).u8(DW_LNS_const_add_pc); }

// The last case claims 0x100 bytes but only six follow the length field. Version 1 has an error
// code of its own, while the other three share the one for bad debug information.
INSTANTIATE_TEST_SUITE_P(
    Headers, RefusedLineHeaderTest,
    ::testing::Values(
        RefusedHeader{"LineRangeZero", line_program(with_range(0), copy_row()), kElfBadDebugInfo},
        RefusedHeader{"OpcodeBaseZero", line_program(with_range(14, 0), copy_row()), kElfBadDebugInfo},
        RefusedHeader{"Version1", line_program(with_range(14, 13, 1), copy_row()), kElfLineProgramVersion},
        RefusedHeader{"LengthPastTheSection", DwarfBytes().u32(0x100).u16(3).u32(0), kElfBadDebugInfo}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kv::elf::testing
