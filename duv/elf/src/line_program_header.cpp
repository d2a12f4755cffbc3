// A line-number program's header and the registration of its files, traced
// field by field while the debug text is on. Headers that would make the
// state machine divide by zero or index past a list are refused here, before
// any opcode runs.
#include <string>

#include "dwarf_refusal.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_values.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/line_program.h"
#include "kv/kstring.h"
#include "line_header_trace.h"
#include "line_program_steps.h"

namespace kv::elf::detail {
namespace {

// Reads one program's header in field order from the image's position, checking values as they
// arrive, and registers each listed file with the debug database. The file lists in the header are
// parallel and count from 0, while the program's file numbers count from 1. read_line_file adds
// one entry to all of them and serves both the header and DW_LNE_define_file during the opcode
// run.
constexpr std::size_t kMaxNameLength = 255;

// The whole string is read before the cut, so a long name does not shift the reads after it.
std::string short_name(ElfFileImage& file) {
  std::string name = read_string(file);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

[[noreturn]] void refuse_header(std::uint8_t code, std::uint32_t at, const std::string& why) {
  throw DwarfRefusal{code,
                     {"Warning - DWARF line-number program at $" + std::string(hex_long(at).view()) +
                      " of the debug_line section: " + why}};
}

// A directory index past the list names no directory: the name stands alone.
bool names_include_directory(const state_register_header_type& h, std::size_t file) {
  const std::int32_t directory = h.srh_directory_index[file];
  // Directory numbers count from 1. A huge one may have turned negative when it was narrowed; it
  // fails the first test, before the cast.
  return directory > 0 && static_cast<std::size_t>(directory) <= h.srh_include_directories.size();
}

std::string file_path(const state_register_header_type& h, std::size_t file) {
  if (!names_include_directory(h, file)) return h.srh_file_names[file];
  return std::string(add_path_delimiter(h.srh_include_directories[h.srh_directory_index[file] - 1]).view()) +
         h.srh_file_names[file];
}

void register_file(std::uint32_t unit, state_register_header_type& h, std::size_t file) {
  std::string name = file_path(h, file);
  qualify_line_file_name(name, kMaxNameLength, unit);
  const std::uint32_t number = dbinfo::PUT_DEBUG_FILE(name, true);
  // 0 is the database's sign of failure, so a registered file has a number of at least 1.
  if (number < 1) throw DwarfRefusal{kElfDebugFileMemory, {}};
  h.srh_kelvane_internal_file_number[file] = static_cast<std::int32_t>(number);
  trace_registered_line_file(h, file, name, names_include_directory(h, file));
}

}  // namespace

void read_line_file(ElfReader& reader, std::uint32_t unit, state_register_header_type& h) {
  ElfFileImage& file = reader.image;
  h.srh_file_names.push_back(short_name(file));
  h.srh_directory_index.push_back(static_cast<std::int32_t>(read_uleb128(file)));
  h.srh_time.push_back(static_cast<std::int32_t>(read_uleb128(file)));
  h.srh_length.push_back(static_cast<std::int32_t>(read_uleb128(file)));
  // The placeholder keeps the lists equally long until register_file stores the number.
  h.srh_kelvane_internal_file_number.push_back(0);
  trace_line_file(h, h.srh_file_names.size() - 1);
  register_file(unit, h, h.srh_file_names.size() - 1);
}

LineProgramBounds read_line_program_header(ElfReader& reader, std::uint32_t unit,
                                           state_register_header_type& h) {
  ElfFileImage& file = reader.image;
  const elf32_section_header_type& section = reader.section_headers[reader.debug_line_section];
  const std::uint32_t at = static_cast<std::uint32_t>(file.position()) - section.sh_offset;
  const std::uint64_t section_end = std::uint64_t{section.sh_offset} + section.sh_size;
  LineProgramBounds bounds;
  h.srh_unit_length = static_cast<std::int32_t>(read_initial_length(file, h.srh_offset_64));
  // The length counts from the byte after the length field: position 1004 with length 60 ends at
  // 1064. The cast back to unsigned keeps a length above 7FFFFFFF (hex) from being sign-extended.
  const std::uint64_t end = std::uint64_t{static_cast<std::uint32_t>(file.position())} +
                            static_cast<std::uint32_t>(h.srh_unit_length);
  if (end > section_end) refuse_header(kElfBadDebugInfo, at, "its length runs past the section");
  bounds.end = static_cast<std::uint32_t>(end);
  h.srh_version = read_u16(file);
  // Version 5 lays out its directory and file tables differently.
  if (h.srh_version < 2 || h.srh_version > 4)
    refuse_header(kElfLineProgramVersion, at, "version " + std::to_string(h.srh_version) + " is not read");
  h.srh_header_length = read_offset(file, h.srh_offset_64);
  const std::uint64_t opcodes =
      std::uint64_t{static_cast<std::uint32_t>(file.position())} + h.srh_header_length;
  if (opcodes > end) refuse_header(kElfBadDebugInfo, at, "its header runs past the program");
  bounds.opcodes = static_cast<std::uint32_t>(opcodes);
  h.srh_minimum_instruction_length = read_u8(file);
  // The byte exists from version 4 on; reading it in an older header would shift every later
  // field.
  h.srh_maximum_operations_per_instruction = h.srh_version >= 4 ? read_u8(file) : 1;
  h.srh_default_is_stmt = read_u8(file);
  // Signed, so that special opcodes can step back: byte FB is -5.
  h.srh_line_base = static_cast<std::int8_t>(read_u8(file));
  h.srh_line_range = read_u8(file);
  h.srh_opcode_base = read_u8(file);
  const auto& units = reader.dwarf.units;
  h.srh_address_size_from_debug_info = !units.empty() && units[0].address_size == 8 ? 8 : 4;
  if (h.srh_line_range == 0) refuse_header(kElfBadDebugInfo, at, "its line range is 0");
  // Tested before the subtraction below, which would otherwise give -1.
  if (h.srh_opcode_base == 0) refuse_header(kElfBadDebugInfo, at, "its opcode base is 0");
  const std::span<const std::uint8_t> lengths = file.take(h.srh_opcode_base - 1);
  h.srh_standard_opcode_lengths.assign(lengths.begin(), lengths.end());
  for (std::string name; !(name = short_name(file)).empty();) h.srh_include_directories.push_back(name);
  trace_line_header(h, bounds);
  while (file.rest().size() != 0 && file.rest()[0] != 0) read_line_file(reader, unit, h);
  if (h.srh_file_names.empty()) trace_no_line_files();
  // The image now stands at the zero that ends the file list, or at the end of the file; the
  // caller seeks to the opcodes.
  return bounds;
}

}  // namespace kv::elf::detail
