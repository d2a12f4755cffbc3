// This library's Windows builds of the shared units it carries: the INI
// path, the debug log with its thread-id line prefix, the message dialog and
// the high-resolution timer. Their start-up runs when the library loads; no
// export uses them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::usbmanager {

// Sets the INI file name "unitlibnew.ini".
void initialize_unitdecl();
const std::string& ini_file_name();

// The debug log is off unless a sink is attached; each line is the prefix
// "[ThreadID=" + the calling thread's id right-aligned in 6 characters + "]"
// and the text.
class DebugLogSink {
 public:
  virtual ~DebugLogSink() = default;
  virtual void write_line(std::string_view line) = 0;
};
void attach_debug_log(DebugLogSink* sink);  // nullptr: off
bool debug_log_active();
void debug_log(std::string_view text);
std::string debug_line_prefix();

// Logs "KVMessageDlg : " and the text; answers 1 (OK) without asking anyone.
std::int32_t KVMessageDlg(std::string_view text);

// Takes the timer's first reading; without a high-resolution counter it says
// so through the message dialog and the timer reads 0.
void initialize_timer();
// Microseconds since the first reading.
std::int64_t get_time_microseconds();
// Counter counts in microseconds: counts × 1000 / (frequency / 1000) with the
// counts cut to 52 bits above 99,999,999 counts per second, else
// counts × 1,000,000 / frequency with the counts cut to 43 bits.
std::int64_t counts_to_microseconds(std::int64_t counts, std::int64_t frequency);

// Every unit's start-up, in the order the library runs them when it loads.
void initialize_shared_units();

}  // namespace kv::usbmanager
