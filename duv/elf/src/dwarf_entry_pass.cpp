// The two walks over the unit table: every entry first (symbols and scopes),
// then the type entries, so that every type is built once whatever refers to
// it; then the line-number programs.
#include <algorithm>
#include <array>

#include "dwarf_entry_walk.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/elf_reader.h"
#include "kv/elf/line_program.h"
#include "kv/unit_state.h"

namespace kv::elf {
namespace {

struct EntryPassState {
  bool type_pass = false;
};

EntryPassState& state() {
  static UnitState<EntryPassState> s;
  return *s;
}

// The second walk hands only these tags to process_debug_entry, so a type tag with a branch there
// but no place here would never be built.
constexpr std::array<std::uint16_t, 10> kTypeTags = {
    DW_TAG_array_type,      DW_TAG_enumeration_type, DW_TAG_pointer_type, DW_TAG_structure_type,
    DW_TAG_subroutine_type, DW_TAG_typedef,          DW_TAG_union_type,   DW_TAG_base_type,
    DW_TAG_const_type,      DW_TAG_volatile_type};

bool is_type_tag(std::uint16_t tag) {
  return std::find(kTypeTags.begin(), kTypeTags.end(), tag) != kTypeTags.end();
}

// The declaration an entry names, or nullptr when its unit's table lacks it.
const debug_abbreviation_type* declaration_of(const DwarfTables& d, const debug_information_unit_type& unit,
                                              const debug_information_type& entry) {
  if (unit.abbreviation_table >= d.abbreviation_tables.size()) return nullptr;
  const auto& declarations = d.abbreviation_tables[unit.abbreviation_table].declarations;
  return entry.abbreviation < declarations.size() ? &declarations[entry.abbreviation] : nullptr;
}

// process_debug_entry receives index by reference and moves it past whatever it consumed, so this
// loop does not advance by itself. An entry without a declaration is stepped over alone, and its
// children are then visited in turn.
bool walk_all_entries(const DwarfTables& d) {
  for (std::uint32_t u = 0; u < d.units.size(); ++u) {
    const debug_information_unit_type& unit = d.units[u];
    std::uint32_t index = 0;
    while (index < unit.entries.size()) {
      const std::uint32_t before = index;
      if (declaration_of(d, unit, unit.entries[index]) != nullptr)
        process_debug_entry(unit.abbreviation_table, unit.entries[index].abbreviation, u, index);
      if (dbinfo::get_load_error_code() != 0) return false;
      // Guarantees progress: an index left in place or moved back would otherwise repeat the same
      // entry forever.
      if (index <= before) index = before + 1;
    }
  }
  return true;
}

void walk_type_entries(const DwarfTables& d) {
  for (std::uint32_t u = 0; u < d.units.size(); ++u) {
    const debug_information_unit_type& unit = d.units[u];
    for (std::uint32_t e = 0; e < unit.entries.size(); ++e) {
      const debug_abbreviation_type* declaration = declaration_of(d, unit, unit.entries[e]);
      if (declaration == nullptr || !is_type_tag(declaration->tag)) continue;
      // The dispatcher moves its argument past the children of a type. Passing a copy keeps the
      // loop going entry by entry, so types nested inside other entries are built too.
      std::uint32_t copy = e;
      process_debug_entry(unit.abbreviation_table, unit.entries[e].abbreviation, u, copy);
    }
  }
}

}  // namespace

bool type_pass() { return state().type_pass; }

// The flag must be false for the first walk, or types would be built in both. A load error in that
// walk skips the types and the line programs.
void analyze_debug_entries(ElfReader& reader) {
  const DwarfTables& d = reader.dwarf;
  state().type_pass = false;
  if (!walk_all_entries(d)) return;
  state().type_pass = true;
  walk_type_entries(d);
  ANALYZE_DEBUG_LINE(reader);
}

}  // namespace kv::elf
