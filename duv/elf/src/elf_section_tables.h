// The section headers, their names, and the sections open notes.
#pragma once

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// Header i at e_shoff + i * e_shentsize.
void read_section_headers(ElfReader& reader);
// From the section-name table that e_shstrndx names (through section 0's
// sh_link for SHN_XINDEX); every name is empty without a table (SHN_UNDEF).
// An index past the section headers fails the read.
void read_section_names(ElfReader& reader);
// The last non-empty ".debug_frame" and ".debug_line".
void note_debug_sections(ElfReader& reader);
// The allocated sections with contents or space, in ascending sh_addr order
// (index order among equal addresses).
void list_allocated_sections(ElfReader& reader);

}  // namespace kv::elf::detail
