// The DWARF tables and line-number programs of the test firmware (DWARF 2, 3
// and 4 builds) and of hand-assembled sections (fixtures/dwarf_forms.S: the
// forms and headers no compiler writes) against llvm-dwarfdump and readelf:
// every entry with its
// depth, tag, attributes, forms and values, and every line row, after a
// normalising step on each side. A DWARF 5 build is set aside with its
// version named, its object data still loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_output.h"
#include "dwarf_dump.h"
#include "elf_fixture.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/elf/line_program.h"
#include "kvelf/fixtures.h"
#include "kvfw/firmware.h"

namespace kv::elf::testing {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string basename_of(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// readelf's view of one entry: its depth and each attribute's value text.
struct ReadelfEntry {
  int depth = 0;
  std::vector<std::string> values;
};

std::map<std::uint32_t, ReadelfEntry> readelf_entries(const std::string& path) {
  static const std::regex entry(R"(^\s*<(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+))");
  static const std::regex attribute(R"(^\s*<[0-9a-f]+>\s+DW_AT_\w+\s*: (.*)$)");
  std::map<std::uint32_t, ReadelfEntry> entries;
  ReadelfEntry* current = nullptr;
  for (const std::string& line : lines_of(command_output("readelf --debug-dump=info " + path))) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) {
      current = m[3] == "0" ? nullptr : &entries[std::stoul(m[2], nullptr, 16)];
      if (current != nullptr) current->depth = std::stoi(m[1]);
    } else if (current != nullptr && std::regex_search(line, m, attribute)) {
      current->values.push_back(m[1]);
    }
  }
  return entries;
}

// A number as readelf prints it ("52", "0x74", "<0x60>", "-20"), or a
// block's bytes ("5 byte block: 3 0 0 0 20 \t(DW_OP_addr: 0)").
std::string readelf_value(const std::string& text, bool block) {
  static const std::regex bytes(R"(^\d+ byte block: ([0-9a-f ]*?)\s*(\t|\(|$))");
  std::smatch m;
  if (block) return std::regex_search(text, m, bytes) ? std::string(m[1]) : "no block: " + text;
  // An indirect form's value comes after the form's name.
  const std::string value = text.rfind("DW_FORM_", 0) == 0 ? text.substr(text.find(' ') + 1) : text;
  std::string token = value.substr(0, value.find_first_of(" \t"));
  if (token.size() > 2 && token.front() == '<' && token.back() == '>')
    token = token.substr(1, token.size() - 2);
  try {
    return token.front() == '-' ? std::to_string(std::stoll(token, nullptr, 0))
                                : std::to_string(std::stoull(token, nullptr, 0));
  } catch (const std::exception&) {
    return "not a number: " + text;
  }
}

// llvm-dwarfdump's entries, attributes and forms (a location list's value
// goes on over the following lines), with strings from it and
// numbers and blocks from readelf (which prints enumerated values as numbers).
std::vector<std::string> oracle_entries(const std::string& path) {
  static const std::regex entry(R"(^0x([0-9a-f]{8}): (\s*)(DW_TAG_\w+|NULL))");
  static const std::regex attribute(R"(^\s+(DW_AT_\w+) \[(DW_FORM_\w+)\]\t(.*)$)");
  const std::map<std::uint32_t, ReadelfEntry> readelf = readelf_entries(path);
  std::vector<std::string> lines;
  const ReadelfEntry* current = nullptr;
  std::size_t index = 0;
  for (const std::string& line : lines_of(command_output("llvm-dwarfdump --debug-info -v " + path))) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) {
      current = nullptr;
      if (m[3] == "NULL") continue;
      const std::uint32_t offset = std::stoul(m[1], nullptr, 16);
      const auto it = readelf.find(offset);
      EXPECT_NE(it, readelf.end()) << "readelf has no entry at " << m[1];
      if (it == readelf.end()) continue;
      current = &it->second;
      index = 0;
      std::ostringstream head;
      head << "0x" << std::hex << offset << std::dec << " " << current->depth << " " << m[3];
      lines.push_back(head.str());
    } else if (current != nullptr && std::regex_search(line, m, attribute)) {
      const std::string form = m[2];
      const std::string raw = m[3];
      std::string value;
      if (form == "DW_FORM_string" || form == "DW_FORM_strp") {
        const std::size_t open = raw.find('"');
        value = raw.substr(open + 1, raw.rfind('"') - open - 1).substr(0, 255);
      } else if (form == "DW_FORM_flag_present") {
        value = "true";
      } else {
        const bool block = form.find("block") != std::string::npos || form == "DW_FORM_exprloc";
        value = index < current->values.size() ? readelf_value(current->values[index], block) : "missing";
      }
      lines.push_back("  " + std::string(m[1]) + " " + form + " " + value);
      ++index;
    }
  }
  return lines;
}

// llvm-dwarfdump's rows but the end of each sequence and rows of line 0.
std::vector<LineRow> dwarfdump_rows(const std::string& path) {
  static const std::regex file_name(R"(^file_names\[\s*(\d+)\]:)");
  static const std::regex name(R"(^\s+name: \"(.*)\"$)");
  static const std::regex row(R"(^0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s+\d+\s+\d+\s*(.*)$)");
  std::vector<LineRow> rows;
  std::vector<std::string> files;
  bool in_file = false;
  for (const std::string& line : lines_of(command_output("llvm-dwarfdump --debug-line " + path))) {
    std::smatch m;
    if (line.rfind("debug_line[", 0) == 0) {
      files.clear();
    } else if (std::regex_search(line, m, file_name)) {
      in_file = true;
    } else if (in_file && std::regex_search(line, m, name)) {
      files.push_back(basename_of(m[1]));
      in_file = false;
    } else if (std::regex_search(line, m, row)) {
      const std::size_t file = std::stoul(m[3]);
      const std::int32_t number = std::stoi(m[2]);
      if (std::string(m[4]).find("end_sequence") != std::string::npos || number == 0) continue;
      rows.push_back({static_cast<std::uint32_t>(std::stoull(m[1], nullptr, 16)),
                      file >= 1 && file <= files.size() ? files[file - 1] : "?", number});
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<LineRow> readelf_rows(const std::string& path) {
  static const std::regex row(R"(^(\S+)\s+(\d+)\s+(0x[0-9a-f]+))");
  std::vector<LineRow> rows;
  for (const std::string& line : lines_of(command_output("readelf --debug-dump=decodedline " + path))) {
    std::smatch m;
    if (!std::regex_search(line, m, row) || m[2] == "0") continue;
    rows.push_back({static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16)), m[1], std::stoi(m[2])});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

struct FirmwareFile {
  const char* name;
  const char* path;
};
void PrintTo(const FirmwareFile& f, std::ostream* out) { *out << f.name; }

class DwarfOracleTest : public ElfFixture, public ::testing::WithParamInterface<FirmwareFile> {};

TEST_P(DwarfOracleTest, EntriesAndLineRowsAreTheOraclesOnes) {
  dbinfo::set_load_file_name(GetParam().path);
  open_elf_file();
  ASSERT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  ASSERT_FALSE(elf_reader().dwarf.units.empty());
  // As texts, so that a difference shows as a diff of lines.
  EXPECT_EQ(joined(dump_entries()), joined(oracle_entries(GetParam().path)));

  analyze_debug_entries(elf_reader());
  EXPECT_EQ(dbinfo::get_load_error_code(), 0) << output_text();
  const std::vector<LineRow> rows = database_rows();
  EXPECT_FALSE(rows.empty());
  EXPECT_EQ(rows, dwarfdump_rows(GetParam().path));
  EXPECT_EQ(rows, readelf_rows(GetParam().path));
  close_elf_file();
}

std::vector<FirmwareFile> dwarf_files() {
  std::vector<FirmwareFile> files = {
      {"dwarf4", KVFW_M4_ELF}, {"dwarf3", KVFW_M4_DWARF3_ELF}, {"dwarf2", KVFW_M4_DWARF2_ELF}};
  // The forms and headers no compiler writes, from tests/elf/fixtures/dwarf_forms.S.
  for (const KvElfFixture* f = kKvElfFixtures; f->name != nullptr; ++f)
    if (std::string(f->name) == "dwarf_forms") files.push_back({"hand_assembled", f->elf});
  return files;
}

INSTANTIATE_TEST_SUITE_P(Firmware, DwarfOracleTest, ::testing::ValuesIn(dwarf_files()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ElfFixture, TheCompilersDefaultDwarf5IsRefusedByVersionWhileItsObjectDataLoads) {
  std::uint8_t error = 0;
  const std::vector<StagedBlock> blocks = stage_all(KVFW_M4_DWARF5_ELF, error, true);
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(blocks.empty());
  EXPECT_TRUE(elf_reader().dwarf.units.empty());
  EXPECT_TRUE(output_has("ERROR - Debug information is DWARF version 5; only versions 2, 3 and 4 are read. "))
      << output_text();
  EXPECT_TRUE(output_has("Debug information will not be loaded"));
  close_elf_file();
}

}  // namespace
}  // namespace kv::elf::testing
