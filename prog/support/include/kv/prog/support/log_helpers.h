// Small helpers around the debug trace log (kv/trace_log.h).
#pragma once

#include <string>

namespace kv::prog {

// A null text logs an empty line.
void debug_log_text(const char* text);

// The local date and time ("2026/12/27 10:15:03") made safe for a file name
// ("2026-12-27-10-15-03"), as timed debug-file names carry it.
std::string time_stamp_for_file_name();

}  // namespace kv::prog
