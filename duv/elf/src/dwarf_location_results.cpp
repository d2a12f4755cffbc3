// The entries both load-time analyses write.
#include "dwarf_location_results.h"

#include <algorithm>

namespace kv::elf::detail {

// Builds the entries of the location table and adds them up to a fixed capacity. A frame-relative
// variable gets one entry for each frame-base range it overlaps, each with its own copy of both
// expressions, so a later lookup needs only the entry.
dbinfo::location_list_type location_result(PcRange range, std::uint32_t kind, std::int32_t address) {
  dbinfo::location_list_type entry;
  entry.range_start = range.start;
  entry.range_end = range.end;
  entry.kind = kind;
  entry.address = address;
  return entry;
}

bool add_location(dbinfo::dyn_location_list_array& table, dbinfo::location_list_type entry) {
  if (table.size() >= kLocationTableCapacity) return false;
  table.push_back(std::move(entry));
  return true;
}

bool add_frame_base_split(LocationTables& tables, std::span<const std::uint8_t> expression, PcRange range) {
  bool overlapped = false;
  for (const dbinfo::location_list_type& frame_base : tables.frame_bases) {
    // Both ends are inclusive, so ranges that share a single PC still overlap.
    if (frame_base.range_end < range.start || frame_base.range_start > range.end) continue;
    overlapped = true;
    const PcRange overlap{std::max(range.start, frame_base.range_start),
                          std::min(range.end, frame_base.range_end)};
    dbinfo::location_list_type entry = location_result(overlap, dbinfo::MAJOR_ATTR_FRAMEBASE_RELATIVE_VAR);
    entry.location_expression.assign(expression.begin(), expression.end());
    entry.frame_base_expression = frame_base.frame_base_expression;
    // Entries already added stay in the table on this return; the list reader clears them when it
    // refuses the list.
    if (!add_location(tables.locations, std::move(entry))) return false;
  }
  if (overlapped) return true;
  return add_location(tables.locations, location_result(range, kFixedLocationKind));
}

}  // namespace kv::elf::detail
