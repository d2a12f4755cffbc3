// The run over every unit's line-number program, and the qualification of
// its file names.
#include "kv/elf/line_program.h"

#include <algorithm>

#include "dwarf_refusal.h"
#include "kv/dbinfo/debug_text.h"
#include "kv/elf/elf_module.h"
#include "kv/elf/elf_reader.h"
#include "kv/kstring.h"
#include "line_program_steps.h"

namespace kv::elf {
namespace {

// Runs the line-number program of each unit that has one: seek to it, read its header into a new
// line_headers entry, then run its opcodes up to the program's end. The image position is the link
// between these steps. A DwarfRefusal is traced, then passed on to refusing_read around the whole
// run. Header reading calls back into qualify_line_file_name, which looks the unit up through
// elf_reader().
void trace(std::string_view text) {
  if (dbinfo::debugtext_on()) dbinfo::debugtext_writeln(text);
}

void run_unit(ElfReader& reader, std::uint32_t unit) {
  const elf32_section_header_type& section = reader.section_headers[reader.debug_line_section];
  const std::int64_t offset = reader.dwarf.units[unit].statement_list_offset;
  if (offset >= section.sh_size)
    throw detail::DwarfRefusal{kElfBadDebugInfo,
                               {"Warning - DWARF statement list offset $" +
                                std::string(hex_long(static_cast<std::uint32_t>(offset)).view()) +
                                " lies past the debug_line section"}};
  reader.image.seek(section.sh_offset + offset);
  state_register_header_type& header = reader.line_headers.emplace_back();
  const detail::LineProgramBounds bounds = detail::read_line_program_header(reader, unit, header);
  // The stated header length decides where the opcodes start, not the place where header reading
  // stopped.
  reader.image.seek(bounds.opcodes);
  if (bounds.opcodes < bounds.end) detail::run_line_opcodes(reader, unit, header, bounds.end);
}

void run_units(ElfReader& reader) {
  for (std::uint32_t unit = 0; unit < reader.dwarf.units.size(); ++unit) {
    if (reader.dwarf.units[unit].statement_list_offset < 0) continue;
    // Numbered by the headers so far, not by unit: if unit 1 has no program, unit 2 is header #1.
    dbinfo::DebugTextRoutine routine("ANALYZE_DEBUG_LINE - Processing Header #" +
                                     std::to_string(reader.line_headers.size()));
    try {
      run_unit(reader, unit);
    } catch (const detail::DwarfRefusal&) {
      trace("ERROR!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
      throw;
    }
  }
}

}  // namespace

void ANALYZE_DEBUG_LINE(ElfReader& reader) {
  if (reader.debug_line_section == 0 || reader.section_headers[reader.debug_line_section].sh_size == 0)
    return;
  trace("ANALYZE_DEBUG_LINE - Start *********************************************");
  detail::refusing_read([&] { run_units(reader); });
}

void qualify_line_file_name(std::string& name, std::size_t max_length, std::uint32_t unit) {
  std::replace(name.begin(), name.end(), '\\', '/');
  // The stored unit name is changed too, so that the comparison below sees the same separators on
  // both sides.
  std::string& unit_name = elf_reader().dwarf.units[unit].name;
  std::replace(unit_name.begin(), unit_name.end(), '\\', '/');
  if (!just_pathname(name).empty() && name.front() != '.') return;
  // Only the unit's own source gets the compilation directory: in unit main.c a bare util.h stays
  // as it is.
  if (name != unit_name) return;
  const std::string& directory = elf_reader().dwarf.units[unit].compilation_directory;
  name = std::string(add_path_delimiter(directory).view()) + name;
  if (name.size() > max_length) name.resize(max_length);
}

}  // namespace kv::elf
