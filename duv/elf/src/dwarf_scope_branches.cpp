// The compile-unit and subprogram branches: the unit's range and line-program
// data, and each subprogram as a procedure type, a function symbol and an
// entry of the address index.
#include <optional>

#include "dwarf_entry_ranges.h"
#include "dwarf_range_lists.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/dwarf_constants.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf {

using detail::PcRange;

void enter_compile_unit(const EntryRef& ref, std::uint32_t& entry) {
  debug_information_unit_type& unit = elf_reader().dwarf.units.at(ref.unit);
  if (ref.first(DW_AT_low_pc) != nullptr || ref.first(DW_AT_high_pc) != nullptr) {
    const PcRange range = detail::entry_range(ref);
    if (ref.first(DW_AT_low_pc) != nullptr) unit.low_pc = range.start;
    if (ref.first(DW_AT_high_pc) != nullptr) unit.high_pc = range.end;
  }
  std::uint64_t statements = 0;
  get_attribute_number(ref.table, ref.abbreviation, ref.unit, ref.entry, DW_AT_stmt_list, statements,
                       ~std::uint64_t{0});
  unit.statement_list_offset = static_cast<std::int64_t>(statements);
  get_attribute_string(ref.table, ref.abbreviation, ref.unit, ref.entry, DW_AT_name, unit.name, "");
  get_attribute_string(ref.table, ref.abbreviation, ref.unit, ref.entry, DW_AT_comp_dir,
                       unit.compilation_directory, "");
  entry = ref.entry + 1;
}

void enter_subprogram(const EntryRef& ref, std::uint32_t& entry) {
  entry = ref.entry + 1;
  // A prototype, the abstract instance of an inlined function and an
  // instance whose code was dropped have no code of their own: as functions
  // at address 0 they would win look-ups by name.
  if (ref.first(DW_AT_declaration) != nullptr || ref.first(DW_AT_inline) != nullptr) return;
  if (ref.first(DW_AT_low_pc) == nullptr && ref.origin()) return;
  // An inlined call keeps its decimal name: under its function's name its
  // caller's scope would make it answer for that function.
  const std::string name = ref.tag() == DW_TAG_inlined_subroutine ? ref.name(true) : ref.symbol_name();
  const bool has_address = ref.first(DW_AT_low_pc) != nullptr || ref.first(DW_AT_ranges) != nullptr;
  PcRange range = detail::entry_range(ref);
  // Code in parts (a cold part split off) has a range list instead, whose
  // first part holds the entry. A list that cannot be read gives no
  // function rather than one at address 0.
  if (ref.first(DW_AT_low_pc) == nullptr && ref.first(DW_AT_ranges) != nullptr) {
    const std::optional<PcRange> listed = detail::first_listed_range(ref);
    if (!listed) return;
    range = *listed;
  }
  const PcRange scope = detail::symbol_scope(ref);
  dbinfo::debug_more_record values;
  if (const std::uint32_t returned = ref.symbol_type_offset(); returned > 0)
    values.return_type = returned + kTypeNumberBase;
  values.byte_size = range.start >= range.end ? ref.unit_record().address_size : range.end - range.start + 1;
  add_type_record(name, ref.type_number(), dbinfo::type_code::procedure, values);
  if (!dbinfo::PUT_DEBUG_SYMBOL(dbinfo::MAJOR_ATTR_FUNCTION,
                                dbinfo::minor_attribute_bit(dbinfo::MINOR_ATTR_NONE), ref.type_number(),
                                nullptr, scope.start, scope.end, static_cast<std::int32_t>(range.start), {},
                                name, nullptr))
    return;
  // A declaration has no address: in the index at 0 it would answer for
  // the vector table.
  if (has_address) dbinfo::PUT_DEBUG_ADDRESS(range.start, dbinfo::get_last_debug_symbol());
}

}  // namespace kv::elf
