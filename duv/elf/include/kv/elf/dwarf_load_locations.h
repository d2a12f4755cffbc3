// Locations analysed once at load: the location table that a variable's
// DW_AT_location becomes (a single expression or a ".debug_loc" list), and
// the frame-base table of the subprogram around it, by whose PC ranges a
// frame-base-relative variable is split. Both hold at most
// kLocationTableCapacity entries; a list or split that would give more stops
// that variable instead of writing past them.
#pragma once

#include <cstdint>
#include <span>

#include "kv/dbinfo/debug_records.h"

namespace kv::elf {

struct debug_information_unit_type;

inline constexpr std::size_t kLocationTableCapacity = 1001;

// Kind of a result whose address is final; the symbol builder gives it the
// symbol's own storage kind.
inline constexpr std::uint32_t kFixedLocationKind = 100;

struct LocationTables {
  dbinfo::dyn_location_list_array locations;    // the location table; its size is the count
  dbinfo::dyn_location_list_array frame_bases;  // only the ranges and frame-base expressions
};

// The one pair of tables of the reader, rewritten for every variable.
LocationTables& location_tables();

// One expression (a block or DW_FORM_exprloc value) over the scope
// [range_start, range_end] into the location table.
void evaluate_location_block(std::span<const std::uint8_t> expression, std::uint8_t address_size,
                             std::uint32_t range_start, std::uint32_t range_end);

// The ".debug_loc" list at `list_offset`, made absolute, clipped to the scope,
// each entry's expression analysed, sorted by start. False, with the table
// empty and a status line saying why, for an offset past the section, a
// truncated entry, an address size that is not 1, 2, 4 or 8, or more entries
// than the table holds.
bool read_location_list(std::uint32_t list_offset, const debug_information_unit_type& unit,
                        std::uint32_t scope_start, std::uint32_t scope_end);

// -1, 0 or 1 by pc_start, unsigned.
int compare_location_starts(const dbinfo::location_list_type& a, const dbinfo::location_list_type& b);

// The frame base of the subprogram that encloses entry `entry` of unit
// `unit`, into the frame-base table (emptied first). False when its frame
// base is a list that read_location_list refuses.
bool find_frame_base(std::uint32_t unit, std::uint32_t entry);

// The start of the first allocated section (in ascending address order)
// that holds `address`; 0 when none does.
std::uint32_t section_base_address(std::uint32_t address);

}  // namespace kv::elf
