// The program headers and the list of loadable segments.
#pragma once

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// Header i at e_phoff + i * 32 (56 in a 64-bit file), one line each on the
// debug-text trace while it is on.
void read_program_headers(ElfReader& reader);
bool has_loadable_segment(const ElfReader& reader);

// The PT_LOAD headers with file bytes, in ascending load-address order
// (program-header order among equal addresses), and the load-address range.
// Every segment's bytes must lie inside the file and below address
// 100000000 (a range refusal otherwise). False, with load error 10, when no
// segment has file bytes.
bool build_segment_list(ElfReader& reader);

}  // namespace kv::elf::detail
