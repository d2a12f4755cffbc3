// The user's log file: while it is open, every status line and status text
// also goes there (through the shared status output). The LOGFILE command
// opens and closes it; SNAPSHOT frames a line into it.
#pragma once

#include <string>
#include <string_view>

namespace kv::engine {

enum class LogFileMode { replace, append };

// Opens the file (closing one that is open), never through a link and only
// as a regular file; empty on success, else the error's message, and the log
// stays closed.
std::string open_user_log_file(const std::string& path, LogFileMode mode);
// Empty on success, else the error's message; the log counts as closed either way.
std::string close_user_log_file();
bool user_log_file_open();

// "*" + the text padded with blanks or cut to 78 characters + "*", into the
// log file only. A write error closes the file; nothing is shown.
void log_snapshot_line(std::string_view text);

}  // namespace kv::engine
