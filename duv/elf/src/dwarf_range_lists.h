// An entry's DW_AT_ranges list in ".debug_ranges" (DWARF 2 to 4), for code
// that has no DW_AT_low_pc of its own.
#pragma once

#include <optional>

#include "dwarf_entry_walk.h"
#include "dwarf_location_results.h"

namespace kv::elf::detail {

// The first non-empty range of the entry's list, counted from the unit's base
// address or the last base-address selection before it; the producer lists
// the part that holds the entry first (a function's cold part may lie below
// it). None without DW_AT_ranges, without the section, or for a list that
// lies past the section, is cut off by its end, or holds no range.
std::optional<PcRange> first_listed_range(const EntryRef& ref);

}  // namespace kv::elf::detail
