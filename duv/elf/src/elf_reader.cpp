// The reader's one instance and the way every failure ends.
#include "kv/elf/elf_reader.h"

#include "kv/dbinfo/per_core.h"
#include "kv/unit_state.h"

namespace kv::elf {

// Keeps the ELF reader's state and offers two partial resets. fail_elf_load records the code,
// frees the image and marks the header invalid, but leaves the tables. clear_elf_tables empties
// the tables, but leaves the image, header and refusal text, so a full close needs both kinds of
// cleanup.
ElfReader& elf_reader() {
  static UnitState<ElfReader> s;
  return *s;
}

void fail_elf_load(ElfReader& reader, std::uint8_t code) {
  dbinfo::set_load_error_code(code);
  reader.image.free();
  reader.elf_header_valid = false;
}

void clear_elf_tables(ElfReader& reader) {
  reader.program_headers = {};
  reader.section_headers = {};
  reader.section_names = {};
  reader.sorted_segments = {};
  reader.allocated_sections = {};
  reader.section_headers_present = false;
  reader.use_physical_addresses = false;
  reader.lowest_load_address = 0;
  reader.highest_load_address = 0;
  reader.debug_frame_section = 0;
  reader.debug_line_section = 0;
  reader.stager = {};
  reader.dwarf = {};
  reader.line_headers = {};
  reader.locations = {};
}

LocationTables& location_tables() { return elf_reader().locations; }

}  // namespace kv::elf
