// The DWARF steps of open. A missing or empty ".debug_abbrev" or
// ".debug_info" only loses the debug information, and so does a file whose
// every unit is of a DWARF version not read here: its object data loads.
#include "dwarf_open_steps.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_attributes.h"
#include "kv/elf/dwarf_tables.h"
#include "kv/elf/elf_module.h"
#include "kv/host_services.h"

namespace kv::elf::detail {
namespace {

const elf32_section_header_type* first_section(const ElfReader& reader, std::string_view name) {
  const auto it = std::find(reader.section_names.begin(), reader.section_names.end(), name);
  if (it == reader.section_names.end()) return nullptr;
  return &reader.section_headers[static_cast<std::size_t>(it - reader.section_names.begin())];
}

// The section header's bounds as file offsets; a section that does not lie
// inside the file stops the read with the image's range error.
std::uint32_t section_end(const ElfReader& reader, const elf32_section_header_type& s) {
  const std::uint64_t end = std::uint64_t{s.sh_offset} + s.sh_size;
  if (end > static_cast<std::uint64_t>(reader.image.size()))
    throw ElfRangeError("Error Loading Elf/Dware : Object Data Out of Range 1.");
  return static_cast<std::uint32_t>(end);
}

const elf32_section_header_type* present_section(const ElfReader& reader, std::string_view name,
                                                 std::string_view missing, std::string_view empty) {
  const elf32_section_header_type* s = first_section(reader, name);
  if (s == nullptr || s->sh_size == 0) {
    write_status_line(s == nullptr ? missing : empty);
    write_status_line("Debug information will not be loaded");
    return nullptr;
  }
  return s;
}

void recognise_producer() {
  std::string text(get_producer_text().view());
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto has = [&](std::string_view part) { return text.find(part) != std::string::npos; };
  using P = dbinfo::debug_producer_enum;
  if (text == "ICCGAVRIL" || text == "AGAVRIL")
    dbinfo::set_debug_producer(P::IAR);
  else if (text == "AC EABI PPC C-COMPILER")
    dbinfo::set_debug_producer(P::ASHCOMBE_PPC_EABI);
  else if (text == "FENWRIGHT MIRTOK/L-ISA C/C++ COMPILER")
    dbinfo::set_debug_producer(P::ASHCOMBE_DRAVIN_LISA_COMPILER);
  else if (has("SOVREK"))
    dbinfo::set_debug_producer(P::SOVREK_GENERIC);
  else if (has("IAR ANSI C/C++ COMPILER") || has("IAR ASSEMBLER"))
    dbinfo::set_debug_producer(P::IAR_ARM);
}

// Every unit of another DWARF version (a compiler's default DWARF 5): the
// debug information is refused by its version, the object data still loads.
void refuse_by_version(ElfReader& reader) {
  dbinfo::set_load_error_code(kElfNotDwarf2);
  report_elf_error();
  dbinfo::set_load_error_code(0);
  write_status_line(dbinfo::get_load_error_text().view());
  write_status_line("Debug information will not be loaded");
  reader.dwarf.debug_info_present = false;
}

void read_units(ElfReader& reader) {
  DwarfTables& d = reader.dwarf;
  const elf32_section_header_type* info = present_section(
      reader, ".debug_info", "WARNING - ELF file does not contain DWARF 2.0 debug_info section.",
      "WARNING - ELF file contains empty DWARF 2.0 debug_info section");
  if (info == nullptr) return;
  d.debug_info_present = true;
  d.info_section_offset = info->sh_offset;
  read_debug_units(reader, info->sh_offset, section_end(reader, *info));
  if (dbinfo::get_load_error_code() != 0) return;
  if (d.units.empty() && !d.skipped_versions.empty()) {
    refuse_by_version(reader);
    return;
  }
  recognise_producer();
}

}  // namespace

void read_string_section(ElfReader& reader) {
  DwarfTables& d = reader.dwarf;
  d.string_section_start = 0;
  d.string_section_end = 0;
  const elf32_section_header_type* s = first_section(reader, ".debug_str");
  if (s == nullptr || s->sh_size == 0) return;
  d.string_section_start = s->sh_offset;
  d.string_section_end = section_end(reader, *s);
  read_debug_strings(reader, d.string_section_start, d.string_section_end);
}

void read_debug_tables(ElfReader& reader) {
  DwarfTables& d = reader.dwarf;
  const elf32_section_header_type* abbrev = present_section(
      reader, ".debug_abbrev", "WARNING - ELF file does not contain DWARF 2.0 debug_abbrev section",
      "WARNING - ELF file contains empty DWARF 2.0 debug_abbrev section");
  if (abbrev == nullptr) return;
  d.debug_abbrev_present = true;
  d.abbrev_section_offset = abbrev->sh_offset;
  d.abbrev_section_address = abbrev->sh_addr;
  d.abbrev_section_size = abbrev->sh_size;
  read_debug_abbreviations(reader, abbrev->sh_offset, section_end(reader, *abbrev));
  if (dbinfo::get_load_error_code() == 0) read_units(reader);
}

}  // namespace kv::elf::detail
