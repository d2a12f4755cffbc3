// Reading one attribute value while the units are read.
#pragma once

#include <cstdint>

#include "kv/elf/dwarf_tables.h"
#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// Reads the value of `form` at the image's position into `value` (its bytes
// and the form it was read in, DW_FORM_indirect resolved). Throws
// UnreadableUnitRest for a form whose size is not known.
void read_attribute_value(ElfReader& reader, const debug_information_unit_type& unit, std::uint16_t form,
                          debug_attribute_value& value);

}  // namespace kv::elf::detail
