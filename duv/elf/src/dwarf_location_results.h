// The location-table entries that the two load-time analyses write: one
// result over a range, and the split of a frame-base-relative variable by the
// frame base's ranges.
#pragma once

#include <cstdint>
#include <span>

#include "kv/elf/dwarf_load_locations.h"

namespace kv::elf::detail {

struct PcRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;  // inclusive
};

dbinfo::location_list_type location_result(PcRange range, std::uint32_t kind, std::int32_t address = 0);

// False, adding nothing, when the table is full.
bool add_location(dbinfo::dyn_location_list_array& table, dbinfo::location_list_type entry);

// One kind-98 entry per frame-base range that overlaps `range`, over the
// overlap; a fixed entry at address 0 when none does. False when the table
// would overflow.
bool add_frame_base_split(LocationTables& tables, std::span<const std::uint8_t> expression, PcRange range);

}  // namespace kv::elf::detail
