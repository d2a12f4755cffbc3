// The object blocks handed to the load front end.
#pragma once

#include "kv/elf/elf_reader.h"

namespace kv::elf::detail {

// The stager at the first byte of the first sorted segment; stages that
// segment's address and address space.
void start_block_stager(ElfReader& reader);
// The next block: at most 256 bytes, never across two segments; length 0
// once every segment's bytes are out.
void stage_next_block(ElfReader& reader);

}  // namespace kv::elf::detail
