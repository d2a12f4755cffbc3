// Macro files: text files of command lines, up to 10 open at once (one per
// nesting level), and the recording of the lines the host sends into a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::command {

inline constexpr std::int32_t kMaxMacroLevels = 10;

std::int32_t macro_level();
// Opens `name` as the next level; an error gives "Macro File Error : ..."
// and takes the level back (false).
bool open_macro_file(std::string_view name);
void close_macro_file();
// Closes every open level and ends the macro run.
void close_all_macro_files();
// The next line of the innermost file, trimmed; empty at its end (which
// closes it) or after a read error (reported, file closed).
std::string read_macro_line();
// Runs the open files until the level is no longer above `stop_level`. A
// file that opens another continues after the nested one ends. A
// CommandException ends the run and passes.
void run_macro_file(std::int32_t stop_level);

// Appends a line to the recording file while recording and no macro runs.
void record_macro_line(std::string_view line);
// Creates or replaces (or appends to) the recording file; empty on success,
// else the error's text.
std::string start_macro_recording(const std::string& path, bool append);
// Ends the line list with an empty line and closes the file; empty on
// success, else the error's text.
std::string end_macro_recording();

}  // namespace kv::command
