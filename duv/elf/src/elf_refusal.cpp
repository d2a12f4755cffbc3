// A refusal: the load error, its text and, but for no ELF file, a status line.
#include "elf_refusal.h"

#include "kv/dbinfo/per_core.h"
#include "kv/elf/elf_module.h"
#include "kv/host_services.h"

namespace kv::elf::detail {

void refuse_elf_file(ElfReader& reader, std::uint8_t code) {
  fail_elf_load(reader, code);
  report_elf_error();
  if (code != kElfInvalidHeader) write_status_line(dbinfo::get_load_error_text().view());
}

}  // namespace kv::elf::detail
