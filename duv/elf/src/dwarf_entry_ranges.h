// The address ranges the symbol branches read: an entry's own (DW_AT_low_pc
// and DW_AT_high_pc, made inclusive), its parent's, and the scope a symbol
// gets from them.
#pragma once

#include <cstdint>

#include "dwarf_entry_walk.h"
#include "dwarf_location_results.h"

namespace kv::elf::detail {

// A constant-form high value is a length from the low one; (0, 0) is no range.
PcRange entry_range(const EntryRef& ref);

// The nearest earlier entry one level up; the unit's first entry when there is none.
EntryRef parent_of(const EntryRef& ref);

// The parent's range (the unit's when the parent has none or the entry sits
// right below the unit), else the file's load-address range; moved on by
// DW_AT_start_scope.
PcRange symbol_scope(const EntryRef& ref);

}  // namespace kv::elf::detail
