// How the reader refuses a file for a reason of its own.
#pragma once

#include <cstdint>

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// Fails the load with `code`: its error text, and but for code 2 (no ELF
// file, so detection goes on quietly) the text as a status line.
void refuse_elf_file(ElfReader& reader, std::uint8_t code);

}  // namespace kv::elf::detail
