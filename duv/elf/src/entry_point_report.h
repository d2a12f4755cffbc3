// The line that ends an ELF load: where the program starts. The debug
// library says it or sets the PC there; the session library's build says
// nothing. Each build links the one source file of its variant.
#pragma once

namespace kv::elf {

struct ElfReader;

void report_elf_entry_point(const ElfReader& reader);

}  // namespace kv::elf
