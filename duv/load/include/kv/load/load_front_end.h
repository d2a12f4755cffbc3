// The load front end: one file into the current core's debug-information
// database through the format module that recognises it. It tries the
// modules in table order, drives the winner through open, object blocks,
// debug information and close, and reports on the status output; it keeps
// the core's table of source-file names. Every core has a front end of its
// own (the instance of the current debug-information core, as the database
// picks it); the format modules are shared.
#pragma once

#include <cstdint>
#include <string_view>

#include "kv/short_str.h"

namespace kv::load {

// What a load reads.
enum class load_type : std::uint8_t { Load_object = 0, Load_Debug = 1, Load_All = 2 };

inline constexpr std::uint32_t kMaxSourceFileNames = 20000;

// The winning module's number, 0 when none recognises the file named by the
// load file name; a win also sets the core's debug-file format.
std::uint16_t detect_load_format();
// The whole load of one file; false on any failure. Each load first empties
// the core's database, so two loads never merge.
bool load_file_data(std::string_view file_name, load_type type);
// load_file_data, then the file names into the source-file name table and
// the statistics lines.
bool load_file(std::string_view file_name, load_type type);
// Releases every file, line, symbol, address and type record of the core.
void clear_debug_information();

// Entry n (from 1) of the source-file name table; empty outside 1..20000.
ShortStr255 get_source_file_name(std::uint32_t number);
void set_source_file_name(std::uint32_t number, std::string_view name);
// Empties every entry; the count stays.
void clear_source_file_names();
std::uint32_t get_source_file_name_count();

// A line of the current core's load log: written only while the dump flag
// is on and the log is open.
void write_load_log_line(std::string_view text);

// The folder part of the last file whose debug information was read.
ShortStr255 get_load_folder();
void set_load_folder(std::string_view folder);

// Start-up of the current core's front end happens on its first use; these
// are for a library that starts and ends it on purpose. After finalize a
// load does nothing and fails.
void init_load_front_end();
void finalize_load_front_end();

}  // namespace kv::load
