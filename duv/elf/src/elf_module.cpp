// The module routines: open and close with their steps, the error texts,
// and the edge where a refused read or exhausted memory becomes error 20.
#include "kv/elf/elf_module.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "dwarf_open_steps.h"
#include "elf_block_stager.h"
#include "elf_header_check.h"
#include "elf_refusal.h"
#include "elf_section_tables.h"
#include "elf_segments.h"
#include "entry_point_report.h"
#include "kv/dbinfo/per_core.h"
#include "kv/elf/dwarf_entries.h"
#include "kv/elf/dwarf_frame.h"
#include "kv/elf/elf_reader.h"
#include "kv/host_services.h"

namespace kv::elf {
namespace {

// A range refusal ends the routine at hand with error 20 and its message on
// the status output; the front end then reports the failure as for any
// other code (detection tries the next format, a load fails).
template <typename Body>
void guarded(Body body) {
  ElfReader& reader = elf_reader();
  try {
    body(reader);
  } catch (const ElfRangeError& refused) {
    write_status_line(refused.message());
    // Kept so that report_elf_error can later give this message instead of the memory text that
    // shares the code.
    reader.refusal = refused.message();
    fail_elf_load(reader, kElfMemory);
  } catch (const std::bad_alloc&) {
    fail_elf_load(reader, kElfMemory);
  }
}

void size_tables(ElfReader& reader) {
  const elf_header_type& h = reader.elf_header;
  // The header check has refused a count of 0 program headers, but e_shnum may be 0 and then
  // leaves both section tables empty. Names and headers are parallel: one index serves both.
  reader.program_headers.assign(h.e_phnum, {});
  reader.section_headers.assign(h.e_shnum, {});
  reader.section_names.assign(h.e_shnum, {});
}

// Section names are themselves stored in a section, so the headers must be read before the names.
void read_sections(ElfReader& reader) {
  detail::read_section_headers(reader);
  detail::read_section_names(reader);
  detail::note_debug_sections(reader);
  detail::read_string_section(reader);
  detail::list_allocated_sections(reader);
}

// The DWARF tables' refusals end open as the image's do.
bool failed(ElfReader& reader) {
  // The table readers leave their failure only as a load error code. Passing that code to
  // fail_elf_load also frees the image and marks the header invalid.
  if (dbinfo::get_load_error_code() == 0) return false;
  fail_elf_load(reader, dbinfo::get_load_error_code());
  return true;
}

void open_file(ElfReader& reader) {
  clear_elf_tables(reader);
  detail::read_elf_header(reader);
  if (!reader.elf_header_valid) return;
  // From here the flag stands for the whole open, not just the header. It is taken back until the
  // last step is done, so an early return or a throw does not leave a half-read file marked as
  // open.
  reader.elf_header_valid = false;
  reader.section_headers_present = reader.elf_header.e_shnum != 0;
  size_tables(reader);
  if (reader.section_headers_present) read_sections(reader);
  detail::read_program_headers(reader);
  if (!detail::has_loadable_segment(reader)) {
    detail::refuse_elf_file(reader, kElfNoLoadableSegments);
    return;
  }
  if (!reader.section_headers_present) {
    // Written only after the segment test, so a file refused there does not also get these
    // warnings.
    write_status_line("WARNING - ELF/DWARF file contains no section header table.");
    write_status_line("No debug information will be loaded.");
  }
  if (!detail::build_segment_list(reader)) return;
  if (reader.section_headers_present) detail::read_debug_tables(reader);
  if (failed(reader)) return;
  // Comes last because it sets the image position the first block is read from; a table read after
  // it would move that position away.
  detail::start_block_stager(reader);
  reader.elf_header_valid = true;
}

// A section whole, through the image's range-tested reads; left empty when
// the file has none.
void copy_section(ElfReader& reader, std::string_view name, std::vector<std::uint8_t>& copy) {
  // The first section of that name is used; its place in the names is also its index in the
  // headers.
  const auto it = std::find(reader.section_names.begin(), reader.section_names.end(), name);
  if (it == reader.section_names.end()) return;
  const elf32_section_header_type& section =
      reader.section_headers[static_cast<std::size_t>(it - reader.section_names.begin())];
  // An empty section may lie at the very end of the file, and seek would refuse that offset.
  // Returning first keeps it from failing the load.
  if (section.sh_size == 0) return;
  reader.image.rewind();
  reader.image.seek(section.sh_offset);
  const std::span<const std::uint8_t> bytes = reader.image.take(section.sh_size);
  // Copied because take gives only a view into the image's buffer, which is gone once the image is
  // freed.
  copy.assign(bytes.begin(), bytes.end());
}

// Frames, the ".debug_loc" and ".debug_ranges" copies, the entry passes with the line programs;
// a failure frees the image and reports no entry point.
void read_debug_information(ElfReader& reader) {
  // Lacking either section is not an error: the load error code stays 0 and only the entry point
  // is reported.
  if (!reader.dwarf.debug_abbrev_present || !reader.dwarf.debug_info_present)
    return report_elf_entry_point(reader);
  read_core_frame_table(reader);
  if (dbinfo::get_load_error_code() != 0) return fail_elf_load(reader, dbinfo::get_load_error_code());
  // Both copies are made before the entry pass, since entries can refer to location and range
  // lists in these sections.
  copy_section(reader, ".debug_loc", reader.dwarf.location_section);
  copy_section(reader, ".debug_ranges", reader.dwarf.ranges_section);
  analyze_debug_entries(reader);
  if (dbinfo::get_load_error_code() != 0) return fail_elf_load(reader, dbinfo::get_load_error_code());
  report_elf_entry_point(reader);
}

// Most texts are fixed by the code alone. A missing file, a wrong DWARF version and kElfMemory
// also draw on the reader, so their text must be asked for while that state still stands.
std::string error_text(std::uint8_t code, const ElfReader& reader) {
  switch (code) {
    case kElfNoFile:
      return "ERROR - Load file " + reader.file_name + " does not exist.";
    case kElfInvalidHeader:
      return "ERROR - Invalid ELF header.";
    case kElfNotExecutable:
      return "ERROR - File is not an executable ELF file.";
    case kElfWrongArchitecture:
      return "ERROR - ELF file incompatible with target architecture.";
    case kElfBadDataEncoding:
      return "ERROR - ELF file format is neither Little nor Big Endian.";
    case kElfNoProgramHeaders:
      return "ERROR - ELF file contains no program headers.";
    case kElfBadAlignment:
      return "ERROR - ELF program header contains an incorrect alignment.";
    case kElfBadClass:
      return "ERROR - ELF file is neither 32 bit nor 64 bit format.";
    case kElfNoSectionHeaders:
      return "ERROR - ELF file contains no section headers.";
    case kElfNoLoadableSegments:
      return "ERROR - ELF program headers specify no loadable segments.";
    case kElfNoAllocatableSections:
      return "ERROR - ELF section headers specify no allocatable sections.";
    case kElfNoDebugLine:
      return "ERROR - ELF file contains no .debug_line section. Recompile file to include DWARF 2.0 debug "
             "information.";
    case kElfDebugFileMemory:
      return "ERROR - Memory allocation error during debug file analysis.";
    case kElfDebugLineMemory:
      return "ERROR - Memory allocation error during debug line analysis.";
    case kElfNoDebugAbbrev:
      return "ERROR - ELF file contains no .debug_abbrev section. Recompile file to include DWARF 2.0 debug "
             "information.";
    case kElfNoDebugInfo:
      return "ERROR - ELF file contains no .debug_info section. Recompile file to include DWARF 2.0 debug "
             "information.";
    case kElfNotCLanguage:
      return "ERROR - ELF file does not specify C language source code. ELF functionality supports only the "
             "C "
             "language.";
    case kElfNotDwarf2:
      // With 5 as the first skipped version the text names DWARF version 5; later ones in the list
      // are not mentioned.
      if (reader.dwarf.skipped_versions.empty())
        return "ERROR - Debug information is not Dwarf version 2.0. ";
      return "ERROR - Debug information is DWARF version " +
             std::to_string(reader.dwarf.skipped_versions.front()) + "; only versions 2, 3 and 4 are read. ";
    case kElfDwarf1:
      return "ERROR - Debug information is Dwarf version 1. Debugger currently supports version 2.0 only.";
    case kElfMemory:
      // This code serves exhausted memory, refused reads and a file that could not be read whole.
      // The last two leave their own message in refusal.
      return reader.refusal.empty() ? "ERROR - Memory allocation error. " : reader.refusal;
    case kElfLineProgramVersion:
      return "ERROR - DWARF line number information is not version 2.0  Debug information not loaded.";
    case kElfBadAbbreviations:
      return "ERROR - DWARF debug abbreviation information is not valid  Debug information not loaded.";
    case kElfBadDebugInfo:
      return "ERROR - DWARF debug information is not valid  Debug information not loaded.";
    default:
      return "ERROR - Unknown";
  }
}

}  // namespace

void test_elf_file() { guarded(detail::read_elf_header); }

void name_elf_format() { dbinfo::set_load_format_name("ELF/DWARF"); }

// Works from the code now set, so it must run before a later step sets the code back to 0.
void report_elf_error() {
  dbinfo::set_load_error_text(error_text(dbinfo::get_load_error_code(), elf_reader()));
}

// Runs the header check itself and loads the file again, so it does not depend on an earlier
// test_elf_file.
void open_elf_file() { guarded(open_file); }

// A block outside the file leaves length 0, just as the end of the data does. The load error code
// tells them apart: 0 at the end, kElfMemory after a refused read.
void read_elf_object_block() { guarded(detail::stage_next_block); }

void read_elf_debug_information() {
  // read_debug_information tests the code between its steps and would take one left from earlier
  // for a failure of its own.
  dbinfo::set_load_error_code(0);
  guarded(read_debug_information);
}

// The load error code, file name and refusal text outlive the close, but the skipped DWARF
// versions do not, so an error text asked for afterwards can no longer name the version.
void close_elf_file() {
  ElfReader& reader = elf_reader();
  reader.image.free();
  reader.elf_header_valid = false;
  clear_elf_tables(reader);
}

ShortStr255 describe_elf_format() { return "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out;*.afx"; }

}  // namespace kv::elf
