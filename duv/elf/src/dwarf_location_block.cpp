// evaluate_location_block: a variable's single location expression, analysed
// at load into one entry (a split into several for a frame-base-relative one).
#include "dwarf_load_analysis.h"
#include "dwarf_location_results.h"
#include "kv/elf/dwarf_load_locations.h"

namespace kv::elf {

using detail::LoadOutcome;
using detail::location_result;
using detail::PcRange;

void evaluate_location_block(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                             std::uint32_t range_start, std::uint32_t range_end) {
  LocationTables& tables = location_tables();
  tables.locations.clear();
  const PcRange range{range_start, range_end};
  const detail::LoadAnalysis analysis = analyze_expression_at_load(expression, address_size);
  dbinfo::location_list_type entry;
  switch (analysis.outcome) {
    case LoadOutcome::frame_relative:
      // The frame-base table holds no more entries than the location table,
      // so the split always fits.
      detail::add_frame_base_split(tables, expression, range);
      return;
    case LoadOutcome::register_variable:
      entry = location_result(range, dbinfo::MAJOR_ATTR_REG_VAR);
      entry.register_number = analysis.register_number;
      break;
    case LoadOutcome::computed:
      entry = location_result(range, dbinfo::MAJOR_ATTR_MULTIPLE_ADDR_VAR);
      entry.location_expression.assign(expression.begin(), expression.end());
      break;
    case LoadOutcome::value:
    case LoadOutcome::other_address_space:
      entry = location_result(range, kFixedLocationKind, static_cast<std::int32_t>(analysis.value));
      break;
    case LoadOutcome::undetermined:
      entry = location_result(range, kFixedLocationKind);
      break;
  }
  tables.locations.push_back(std::move(entry));
}

}  // namespace kv::elf
