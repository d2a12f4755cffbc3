// The header check of the file the current core loads.
#pragma once

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// Loads the file and checks its header. Success leaves the image loaded
// and the header valid; a failure leaves its load error code, its text and
// a status line, and frees the image. A file that is no ELF file (code 2)
// and a missing one (code 1) write no status line: detection goes on with
// the next format.
void read_elf_header(ElfReader& reader);

}  // namespace kv::elf::detail
