// The tables open builds from ".debug_str", ".debug_abbrev" and
// ".debug_info": every string, every abbreviation declaration, and every
// compilation unit with its entries and the raw bytes of their attribute
// values. The entry passes and the line-number program index them; offsets
// are relative to their section unless a field says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::elf {

struct ElfReader;

// One string of ".debug_str", cut to 255 characters.
struct debug_string_type {
  std::string text;
  std::uint32_t offset = 0;
};

struct debug_abbreviation_type {
  std::uint32_t code = 0;
  std::uint16_t tag = 0;
  std::uint8_t has_children = 0;  // the byte as stored
  std::vector<std::uint16_t> attribute_names;
  std::vector<std::uint16_t> attribute_forms;
};

// One abbreviation table: a run of declarations ended by a zero code.
struct debug_abbreviation_unit_type {
  std::uint32_t offset = 0;  // moved by the unit-header repair
  std::unordered_map<std::uint32_t, std::uint32_t> code_index;
  std::vector<debug_abbreviation_type> declarations;
};

// An attribute's value bytes (numbers least significant byte first, blocks
// as stored, strings without their zero byte) and the form they were read
// in: the declared one, or for DW_FORM_indirect the form the entry named,
// so that entries sharing one abbreviation each keep their own.
struct debug_attribute_value {
  std::uint16_t form = 0;
  std::vector<std::uint8_t> bytes;
};

struct debug_information_type {
  std::uint32_t offset = 0;
  std::uint32_t abbreviation_code = 0;
  std::uint32_t abbreviation = 0;  // position in its table's declarations
  bool last_sibling = false;
  std::int32_t depth = 0;
  std::vector<debug_attribute_value> attribute_values;
};

struct debug_information_unit_type {
  std::uint32_t unit_length = 0;
  bool offset_64 = false;
  std::uint16_t version = 0;
  std::uint32_t abbreviation_offset = 0;
  std::uint32_t unit_offset = 0;
  std::uint8_t address_size = 0;
  std::uint32_t abbreviation_table = 0;  // position in the abbreviation tables
  std::unordered_map<std::uint32_t, std::uint32_t> entry_index;
  std::uint32_t low_pc = 0;
  std::uint32_t high_pc = 0;
  std::int64_t statement_list_offset = -1;
  std::string name;
  std::string compilation_directory;
  std::vector<debug_information_type> entries;
};

// What open keeps of the debug sections and the tables it reads from them.
struct DwarfTables {
  bool debug_abbrev_present = false;
  bool debug_info_present = false;
  std::uint32_t string_section_start = 0;  // file offsets; both 0 without ".debug_str"
  std::uint32_t string_section_end = 0;
  std::uint32_t abbrev_section_offset = 0;
  std::uint32_t abbrev_section_address = 0;
  std::uint32_t abbrev_section_size = 0;
  std::uint32_t info_section_offset = 0;
  // The versions of the units skipped as not 2, 3 or 4, in the order met.
  std::vector<std::uint16_t> skipped_versions;

  std::vector<debug_string_type> strings;
  std::vector<debug_abbreviation_unit_type> abbreviation_tables;
  std::vector<debug_information_unit_type> units;
  // A copy of ".debug_loc", indexed by section offset; empty without one.
  std::vector<std::uint8_t> location_section;
  // A copy of ".debug_ranges", the same way.
  std::vector<std::uint8_t> ranges_section;
};

// The section readers; `start` and `end` are file offsets. Failures set the
// load error code (20, 22 or 24) and end the read.
void read_debug_strings(ElfReader& reader, std::uint32_t start, std::uint32_t end);
void read_debug_abbreviations(ElfReader& reader, std::uint32_t start, std::uint32_t end);
void read_debug_units(ElfReader& reader, std::uint32_t start, std::uint32_t end);

// The abbreviation with `code` in a table, and an entry by its ".debug_info"
// offset in a unit; nullptr when there is none.
const debug_abbreviation_type* find_abbreviation(const debug_abbreviation_unit_type& table,
                                                 std::uint32_t code);
const debug_information_type* find_entry(const debug_information_unit_type& unit, std::uint32_t offset);

}  // namespace kv::elf
