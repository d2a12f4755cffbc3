// The header and file lines of the line-number program's debug-text trace.
#include "line_header_trace.h"

#include "kv/dbinfo/debug_text.h"

namespace kv::elf::detail {
namespace {

// Writes a line-number program's header and file entries to the debug-text trace as name=value
// lines. The functions called from outside test debugtext_on before any text is built; write
// itself does not, so new callers in here need the same test first. Indices in brackets count from
// 0, like the vectors they show.
void write(const std::string& text) { dbinfo::debugtext_writeln(text); }

std::string element(const char* list, std::size_t index) {
  return std::string(list) + "[" + std::to_string(index) + "]";
}

}  // namespace

// Needs the header filled up to the include directories; the files are traced later, as they are
// read.
void trace_line_header(const state_register_header_type& h, const LineProgramBounds& bounds) {
  if (!dbinfo::debugtext_on()) return;
  write("srh_unit_length=" + std::to_string(h.srh_unit_length));
  write("End_Machine=" + std::to_string(bounds.end));
  write("Elf Dwarf Version srh_version=" + std::to_string(h.srh_version));
  write("srh_header_length=" + std::to_string(h.srh_header_length));
  write("begin_machine=" + std::to_string(bounds.opcodes));
  write("srh_minimum_instruction_length=" + std::to_string(h.srh_minimum_instruction_length));
  write("srh_default_is_stmt" + std::to_string(h.srh_default_is_stmt));
  write("srh_line_base=" + std::to_string(h.srh_line_base));
  write("srh_line_range=" + std::to_string(h.srh_line_range));
  write("srh_opcode_base=" + std::to_string(h.srh_opcode_base) + "  (NUMBER OF STANDARD OPCODES+1)");
  write("srh_address_size_from_debug_info=" + std::to_string(h.srh_address_size_from_debug_info));
  // Entry i belongs to opcode i + 1, because opcode 0 introduces the extended ones. An opcode base
  // of 10 gives nine entries, for opcodes 1 to 9.
  for (std::size_t i = 0; i < h.srh_standard_opcode_lengths.size(); ++i)
    write(element("srh_standard_opcode_lengths", i) + "=" + std::to_string(h.srh_standard_opcode_lengths[i]) +
          "  (opcode #" + std::to_string(i + 1) + ")");
  if (h.srh_include_directories.empty()) write("There is no Include Directories");
  for (std::size_t i = 0; i < h.srh_include_directories.size(); ++i)
    write(element("srh_include_directories", i) + "=" + h.srh_include_directories[i]);
}

// The lists are parallel, so the entry must already be present in all four printed here.
void trace_line_file(const state_register_header_type& h, std::size_t file) {
  if (!dbinfo::debugtext_on()) return;
  write(element("srh_file_names", file) + "=" + h.srh_file_names[file]);
  write(element("srh_directory_index", file) + "=" + std::to_string(h.srh_directory_index[file]));
  write(element("srh_time", file) + "=" + std::to_string(h.srh_time[file]));
  write(element("srh_length", file) + "=" + std::to_string(h.srh_length[file]));
}

// Called once the database number is stored, as it is printed here. The {fullpath} mark means that
// no include directory was put in front; the name can still be relative.
void trace_registered_line_file(const state_register_header_type& h, std::size_t file,
                                const std::string& name, bool via_include_directory) {
  if (!dbinfo::debugtext_on()) return;
  write(element("srh_file_names", file) + (via_include_directory ? " {viaincludes} =" : " {fullpath} =") +
        name);
  write(element("srh_kelvane_internal_file_number", file) + "=" +
        std::to_string(h.srh_kelvane_internal_file_number[file]));
}

void trace_no_line_files() {
  if (dbinfo::debugtext_on()) write("There are no Source Files for this compiled unit.");
}

}  // namespace kv::elf::detail
