// The server's debug log: the shared trace log (kv/trace_log.h), whose file
// lines are written as they come. What the server adds is how its file is
// opened and finished.
#pragma once

#include <string>
#include <string_view>

namespace kv::gdbserver {

// Finishes an open file first (its last line "Opening new debug file = " +
// path), then starts `path` with its "CMDLINE = " and "Paramstr(0) = " lines;
// `time_stamped` puts "[" + stamp + "]" in front of each file line.
void open_server_debug_file(std::string_view path, bool time_stamped);
// "gdbserverdebug-" + stamp + ".out" with blanks, "*", "&", "\\", "/", ":",
// "|", "<", ">" and double quotes of the stamp as "-".
std::string timed_debug_file_name(std::string_view stamp);
// "Done." as the last line, then the file is closed.
void finish_debug_log();
// A packet handler's reply, after "Result = " + reply in the debug log.
std::string logged_reply(std::string reply);

}  // namespace kv::gdbserver
