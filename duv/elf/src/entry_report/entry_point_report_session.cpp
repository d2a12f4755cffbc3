// The session library's build: its host sets the PC itself, so an ELF load
// ends without a report.
#include "entry_point_report.h"

namespace kv::elf {

void report_elf_entry_point(const ElfReader&) {}

}  // namespace kv::elf
