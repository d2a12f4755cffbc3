// The abbreviation tables of ".debug_abbrev", each with its code index.
#include <string>

#include "dwarf_refusal.h"
#include "kv/elf/dwarf_tables.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/kstring.h"

namespace kv::elf {
namespace {

// Splits the section into tables, reading declarations in sequence from the image's position until
// a zero code closes each one. Once a table is closed, its codes are mapped to positions in its
// declaration vector. The lookups at the end go through such maps, for abbreviations by code and
// for unit entries by offset, and give nullptr on a miss.
void read_declaration(ElfFileImage& file, debug_abbreviation_type& d) {
  d.tag = static_cast<std::uint16_t>(read_uleb128(file));
  d.has_children = read_u8(file);
  for (;;) {
    const std::uint64_t name = read_uleb128(file);
    const std::uint64_t form = read_uleb128(file);
    // Both numbers are read before the test, so the closing zero pair is consumed whole; a zero
    // left behind would be taken for the table's end code.
    if (name == 0 || form == 0) return;
    d.attribute_names.push_back(static_cast<std::uint16_t>(name));
    d.attribute_forms.push_back(static_cast<std::uint16_t>(form));
  }
}

void read_tables(ElfReader& reader, std::uint32_t start, std::uint32_t end) {
  ElfFileImage& file = reader.image;
  std::vector<debug_abbreviation_unit_type>& tables = reader.dwarf.abbreviation_tables;
  file.seek(start);
  while (static_cast<std::uint32_t>(file.position()) < end) {
    debug_abbreviation_unit_type& table = tables.emplace_back();
    // Taken before the first code is read and relative to the section: start 0x400 and position
    // 0x42C give 0x2C.
    table.offset = static_cast<std::uint32_t>(file.position()) - start;
    // A zero met at once, such as a padding byte, still leaves an empty table.
    for (std::uint64_t code; (code = read_uleb128(file)) != 0;) {
      debug_abbreviation_type& d = table.declarations.emplace_back();
      d.code = static_cast<std::uint32_t>(code);
      read_declaration(file, d);
      // A table without its zero code would go on into whatever follows the section.
      if (static_cast<std::uint32_t>(file.position()) > end)
        throw detail::DwarfRefusal{
            kElfBadAbbreviations,
            {"Warning - DWARF abbreviation table at offset $" + std::string(hex_long(table.offset).view()) +
             " runs past the end of the debug_abbrev section"}};
    }
    // The first declaration of a code counts, as a search from the start would find it.
    for (std::uint32_t i = 0; i < table.declarations.size(); ++i)
      table.code_index.emplace(table.declarations[i].code, i);
  }
}

}  // namespace

void read_debug_abbreviations(ElfReader& reader, std::uint32_t start, std::uint32_t end) {
  reader.dwarf.abbreviation_tables.clear();
  detail::refusing_read([&] { read_tables(reader, start, end); });
}

// The result points into the table's own vector, so it must not be kept across a new read, which
// clears the tables.
const debug_abbreviation_type* find_abbreviation(const debug_abbreviation_unit_type& table,
                                                 std::uint32_t code) {
  const auto it = table.code_index.find(code);
  return it == table.code_index.end() ? nullptr : &table.declarations[it->second];
}

const debug_information_type* find_entry(const debug_information_unit_type& unit, std::uint32_t offset) {
  const auto it = unit.entry_index.find(offset);
  return it == unit.entry_index.end() ? nullptr : &unit.entries[it->second];
}

}  // namespace kv::elf
