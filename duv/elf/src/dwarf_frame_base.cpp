// find_frame_base and section_base_address: what the location analyses need
// of the code around a variable.
#include "dwarf_entry_ranges.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/dwarf_load_locations.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf {
namespace {

using detail::PcRange;

// Rebuilds the shared frame_bases list for the subprogram around an entry, and finds the start of
// the allocated section that holds an address. find_frame_base climbs to the nearest subprogram or
// inlined subroutine, takes its address range and turns its frame-base attribute into ranged
// expressions. A location list is read into the shared locations table and copied from there.
// Having no frame base is a success with an empty list; only a failed list read returns false.
bool is_subprogram(std::uint16_t tag) { return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine; }

std::optional<EntryRef> enclosing_subprogram(std::uint32_t unit_index, std::uint32_t entry) {
  const DwarfTables& d = elf_reader().dwarf;
  const debug_information_unit_type& unit = d.units.at(unit_index);
  const auto& declarations = d.abbreviation_tables.at(unit.abbreviation_table).declarations;
  std::int32_t level = unit.entries.at(entry).depth;
  for (std::uint32_t i = entry; i > 0; --i) {
    const debug_information_type& earlier = unit.entries[i - 1];
    // Going backwards, only an entry shallower than the current level is an ancestor. With depths
    // 1, 2, 3, 2, 3 and entry 4, entry 3 is the parent, 2 and 1 are passed over, and 0 comes next.
    if (earlier.depth >= level || earlier.abbreviation >= declarations.size()) continue;
    if (is_subprogram(declarations[earlier.abbreviation].tag))
      return EntryRef{unit.abbreviation_table, earlier.abbreviation, unit_index, i - 1};
    level = earlier.depth;
  }
  return std::nullopt;
}

}  // namespace

bool find_frame_base(std::uint32_t unit, std::uint32_t entry) {
  LocationTables& tables = location_tables();
  tables.frame_bases.clear();
  const std::optional<EntryRef> subprogram = enclosing_subprogram(unit, entry);
  if (!subprogram) return true;
  const PcRange range = detail::entry_range(*subprogram);
  const debug_attribute_value* frame_base = subprogram->first(DW_AT_frame_base);
  if (frame_base == nullptr) return true;
  if (is_expression_form(frame_base->form)) {
    // A single expression holds for the subprogram's whole range.
    dbinfo::location_list_type only = detail::location_result(range, 0);
    only.frame_base_expression = frame_base->bytes;
    tables.frame_bases.push_back(std::move(only));
    return true;
  }
  if (!is_location_list_form(frame_base->form)) return true;
  if (!read_location_list(value_of(*frame_base), subprogram->unit_record(), range.start, range.end))
    return false;
  for (const dbinfo::location_list_type& location : tables.locations) {
    // Each list entry keeps its own range, as the frame base can change within a subprogram.
    dbinfo::location_list_type base = detail::location_result({location.range_start, location.range_end}, 0);
    base.frame_base_expression = location.location_expression;
    tables.frame_bases.push_back(std::move(base));
  }
  return true;
}

std::uint32_t section_base_address(std::uint32_t address) {
  const ElfReader& reader = elf_reader();
  if (!reader.section_headers_present) return 0;
  for (const std::uint32_t index : reader.allocated_sections) {
    if (index >= reader.section_headers.size()) continue;
    const elf32_section_header_type& section = reader.section_headers[index];
    // The end is summed in 64 bits: a section at 0xFFFFF000 of size 0x1000 would otherwise end at
    // 0 and hold nothing.
    if (section.sh_addr <= address &&
        std::uint64_t{address} < std::uint64_t{section.sh_addr} + section.sh_size)
      return section.sh_addr;
  }
  return 0;
}

}  // namespace kv::elf
