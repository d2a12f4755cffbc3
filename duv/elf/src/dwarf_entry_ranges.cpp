// Entry ranges and symbol scopes.
#include "dwarf_entry_ranges.h"

#include "kv/dbinfo/dwarf_form_class.h"
#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {
namespace {

bool no_range(PcRange range) { return range.start == 0 && range.end == 0; }

EntryRef entry_of(const EntryRef& like, std::uint32_t index) {
  return EntryRef{like.table, like.unit_record().entries[index].abbreviation, like.unit, index};
}

}  // namespace

PcRange entry_range(const EntryRef& ref) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  get_attribute_long(ref.table, ref.abbreviation, ref.unit, ref.entry, DW_AT_low_pc, low, 0);
  // The form must be read right after this lookup, before another one replaces last_attribute.
  // With low 0x100 and a constant 0x20, high becomes 0x120 and the inclusive end 0x11F.
  if (get_attribute_long(ref.table, ref.abbreviation, ref.unit, ref.entry, DW_AT_high_pc, high, 0) &&
      dbinfo::get_dwarf_form_class(last_attribute().form) == dbinfo::FORM_class_constant)
    high += low;
  // A high value of 0 stays 0, since decrementing it would wrap to the largest address.
  if (high != 0) --high;
  return {low, high};
}

EntryRef parent_of(const EntryRef& ref) {
  const auto& entries = ref.unit_record().entries;
  const std::int32_t depth = entries[ref.entry].depth;
  // Entries are searched backwards by depth because a parent is stored before its children; the
  // nearest one a level up is therefore the parent.
  for (std::uint32_t i = ref.entry; i > 0; --i)
    if (entries[i - 1].depth == depth - 1) return entry_of(ref, i - 1);
  return entry_of(ref, 0);
}

PcRange symbol_scope(const EntryRef& ref) {
  const debug_information_unit_type& unit = ref.unit_record();
  const PcRange unit_range{unit.low_pc, unit.high_pc};
  PcRange scope = unit_range;
  if (ref.record().depth > 1) {
    scope = entry_range(parent_of(ref));
    if (no_range(scope)) scope = unit_range;
  }
  if (no_range(scope)) scope = {elf_reader().lowest_load_address, elf_reader().highest_load_address};
  // Only the start moves, by an offset relative to the scope chosen above; the end stays.
  if (const debug_attribute_value* start_scope = ref.first(DW_AT_start_scope); start_scope != nullptr)
    scope.start += value_of(*start_scope);
  return scope;
}

}  // namespace kv::elf::detail
