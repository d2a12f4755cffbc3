// DWARF sections as a compiler, an assembler or a corrupt file may give
// them: the string, abbreviation and unit tables, the entry passes and the
// line-number programs must take any bytes, read nothing outside the file, and register
// no line row without its source file. The input's first byte picks the byte
// order, the next six give the sizes of ".debug_str", ".debug_abbrev" and
// ".debug_info"; ".debug_line" is the rest.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/elf_reader.h"
#include "kv/elf/line_program.h"
#include "kv/host_settings.h"

namespace {

using namespace kv::elf;

constexpr std::size_t kHeader = 7;

std::uint32_t size_at(const std::uint8_t* data, std::size_t i) { return data[i] | (data[i + 1] << 8); }

void read_sections(ElfReader& r, const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t at = kHeader;
  const auto next = [&](std::uint32_t length) {
    const std::uint32_t start = at;
    at = std::min(size, at + length);
    return std::pair{start, at};
  };
  const auto [str_start, str_end] = next(size_at(data, 1));
  const auto [abbrev_start, abbrev_end] = next(size_at(data, 3));
  const auto [info_start, info_end] = next(size_at(data, 5));
  r.dwarf.string_section_start = str_start;
  r.dwarf.string_section_end = str_end;
  read_debug_strings(r, str_start, str_end);
  r.dwarf.abbrev_section_offset = abbrev_start;
  r.dwarf.abbrev_section_size = abbrev_end - abbrev_start;
  if (abbrev_start < abbrev_end) read_debug_abbreviations(r, abbrev_start, abbrev_end);
  if (kv::dbinfo::get_load_error_code() != 0 || info_start == info_end) return;
  read_debug_units(r, info_start, info_end);
  if (kv::dbinfo::get_load_error_code() != 0) return;
  r.section_headers.assign(2, {});
  r.section_headers[1].sh_offset = info_end;
  r.section_headers[1].sh_size = size - info_end;
  r.debug_line_section = 1;
  analyze_debug_entries(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader || size > 1 << 20) return 0;
  static const std::string path = kv::get_temp_directory() + "kvdwarf-fuzz-" + std::to_string(::getpid());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ElfReader& r = elf_reader();
  clear_elf_tables(r);
  kv::dbinfo::clear_debug_records();
  kv::dbinfo::set_load_error_code(0);
  if (!r.image.load(path)) return 0;
  r.image.set_byte_order((data[0] & 1) != 0 ? ByteOrder::big : ByteOrder::little);
  try {
    read_sections(r, data, static_cast<std::uint32_t>(size));
  } catch (const ElfRangeError&) {
  }
  for (const kv::dbinfo::debug_line_record* l = kv::dbinfo::get_line_list_head(); l != nullptr; l = l->higher)
    if (l->file_number < 1 || l->file_number > kv::dbinfo::get_debug_file_count()) __builtin_trap();
  r.image.free();
  return 0;
}
