// The UI commands that concern the user's work rather than the target: the
// symbol commands, EVAL, the log file, the source paths and the diagnostic
// switches. ui_command_handler dispatches them by number.
#pragma once

#include <cstdint>
#include <string_view>

namespace kv::command {

// BELL [n]: the bell hook (silent here) once, or n times.
void bell_command();
// SYMBOL [name value]: lists the user symbols, or adds one.
void symbol_command();
// WHEREIS address: the address and its symbol name.
void whereis_command();
// INFO: the source-line details of a line (none here).
void info_command();
// _FINDVAR name: evaluates the name with the symbol look-up trace on.
void findvar_command();
// HLOADMAP [file]: loads the debug information of a file, no object data.
void hloadmap_command();
// The map-file load of LOADALL, LOADV and LOADMAP; FALSE when the file is missing.
bool load_map_command(std::string_view name);

// EVAL expression: one operator at most, shown in four radixes.
void eval_command();
// "0005H 5T 000005O 0000000000000101Q " (a 16-bit form below 0x10000, signed),
// else the 32-bit form; printable values get their character in quotes.
void show_value_in_radixes(std::uint32_t value);

// LOGFILE, LF (and CAPTURE): closes the open log file, or opens one; _LFR
// replaces an existing file without a question.
void logfile_command(bool replace_existing);
// SNAPSHOT: a line of stars into the open log file.
void snapshot_command();

// SOURCEPATH [paths]: adds ";"-separated folders, or explains and lists them.
void sourcepath_command();
// SHOWPOPUP text: the information popup (no dialog in this library).
void showpopup_command();
// TEST: the settings folder.
void test_command();
// DEBUG1: dump files of the loads; DEBUGINT: that and the interpreter trace file.
void debug1_command();
void debugint_command();

}  // namespace kv::command
