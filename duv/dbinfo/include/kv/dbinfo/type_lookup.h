// The type record a type number names, for the look-ups, the listing, the
// source view and the evaluators.
#pragma once

#include <cstdint>

#include "kv/dbinfo/debug_records.h"

namespace kv::dbinfo {

// The record of the current core that `type_number` resolves to: the first
// record created with that number; for ELF/DWARF loads, type names ('T')
// and qualifiers ('n') are followed to the type they name while that is a
// record. Nil for numbers below 256 (type codes), for a number without a
// record anywhere on the way, and for a chain that comes back on itself.
// The evaluation state is not touched.
debug_type_record* find_type_record(std::uint32_t type_number);

}  // namespace kv::dbinfo
