// What open reads of the DWARF sections: ".debug_str" once the section names
// are known, ".debug_abbrev" and ".debug_info" after the segment list, then
// the producer of the first unit.
#pragma once

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

void read_string_section(ElfReader& reader);
void read_debug_tables(ElfReader& reader);

}  // namespace kv::elf::detail
