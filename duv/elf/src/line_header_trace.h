// The debug-text lines of a line-number program's header and of each of its
// files. Each writes only while the trace is on and builds nothing otherwise.
#pragma once

#include <cstddef>
#include <string>

#include "kv/elf/line_program.h"
#include "line_program_steps.h"

namespace kv::elf::detail {

// The fixed fields, the standard opcode lengths and the include directories.
void trace_line_header(const state_register_header_type& header, const LineProgramBounds& bounds);
// The fields of file `file` as read.
void trace_line_file(const state_register_header_type& header, std::size_t file);
// The name file `file` was registered under, and its source-file number.
void trace_registered_line_file(const state_register_header_type& header, std::size_t file,
                                const std::string& name, bool via_include_directory);
// The line for a header that lists no file.
void trace_no_line_files();

}  // namespace kv::elf::detail
