// The steps of one unit's line-number program: its header with the file
// registration, and the opcodes.
#pragma once

#include <cstdint>

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// Where a program's parts lie in the file.
struct LineProgramBounds {
  std::uint32_t opcodes = 0;  // file offset of the first opcode
  std::uint32_t end = 0;      // file offset after the program
};

// Reads the header at the image's position into `header` and registers its
// files for `unit`. Throws DwarfRefusal on a header that cannot be run.
LineProgramBounds read_line_program_header(ElfReader& reader, std::uint32_t unit,
                                           state_register_header_type& header);
// One file of the header (or of DW_LNE_define_file), read at the image's
// position and registered with the database.
void read_line_file(ElfReader& reader, std::uint32_t unit, state_register_header_type& header);
// Runs the opcodes from the image's position up to `end`.
void run_line_opcodes(ElfReader& reader, std::uint32_t unit, state_register_header_type& header,
                      std::uint32_t end);

}  // namespace kv::elf::detail
