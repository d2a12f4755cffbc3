// The one ELF reader of this library copy: the file image, the header, the
// tables that open builds and the object-block stager. Every per-core
// instance of the load front end shares it, so one load runs at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kv/elf/dwarf_load_locations.h"
#include "kv/elf/dwarf_tables.h"
#include "kv/elf/elf_file_image.h"
#include "kv/elf/elf_records.h"
#include "kv/elf/line_program.h"

namespace kv::elf {

struct ElfBlockStager {
  std::uint32_t current_segment = 0;  // index into sorted_segments
  std::uint64_t remaining_object_bytes = 0;
  std::uint32_t segment_bytes_left = 0;
  std::uint32_t next_block_address = 0;
};

struct ElfReader {
  ElfFileImage image;
  // The file the header check read: the load file, or that name with the
  // extension "elf" when only that one exists.
  std::string file_name;
  // Why the last read was refused, when a range test refused it; the error
  // text of code 20 is this rather than the memory text then.
  std::string refusal;

  elf_header_type elf_header;
  bool elf_header_valid = false;

  std::vector<elf32_program_header_type> program_headers;
  std::vector<elf32_section_header_type> section_headers;
  std::vector<std::string> section_names;  // at most 255 characters each
  std::vector<elf_program_header_sorted_type> sorted_segments;
  std::vector<std::uint32_t> allocated_sections;  // ascending sh_addr

  bool section_headers_present = false;
  bool use_physical_addresses = false;
  std::uint32_t lowest_load_address = 0;
  std::uint32_t highest_load_address = 0;
  std::uint32_t debug_frame_section = 0;  // 0: none
  std::uint32_t debug_line_section = 0;

  ElfBlockStager stager;

  DwarfTables dwarf;
  std::vector<state_register_header_type> line_headers;
  LocationTables locations;
};

ElfReader& elf_reader();

// Sets the current core's load error code, frees the image and clears the
// header-valid flag: how every failure of the reader ends.
void fail_elf_load(ElfReader& reader, std::uint8_t code);

// Empties every table (the DWARF ones too) and the stager.
void clear_elf_tables(ElfReader& reader);

}  // namespace kv::elf
