// What the first entry pass will note of each unit's compile-unit entry for
// the line-number programs (DW_AT_stmt_list, DW_AT_name, DW_AT_comp_dir), so
// that tests can run the programs before that pass exists.
#pragma once

#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::testing {

inline void note_line_program_fields() {
  DwarfTables& d = elf_reader().dwarf;
  for (std::uint32_t u = 0; u < d.units.size(); ++u) {
    debug_information_unit_type& unit = d.units[u];
    if (unit.entries.empty()) continue;
    const std::uint32_t table = unit.abbreviation_table;
    const std::uint32_t declaration = unit.entries[0].abbreviation;
    std::uint64_t offset = 0;
    if (get_attribute_number(table, declaration, u, 0, DW_AT_stmt_list, offset, 0))
      unit.statement_list_offset = static_cast<std::int64_t>(offset);
    get_attribute_string(table, declaration, u, 0, DW_AT_name, unit.name, "");
    get_attribute_string(table, declaration, u, 0, DW_AT_comp_dir, unit.compilation_directory, "");
  }
}

}  // namespace kv::elf::testing
