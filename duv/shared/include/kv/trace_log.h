// The debug trace log: the one diagnostic channel of the shared units.
//
// A line goes to up to two sinks: the attached debug-output callback (at once,
// as <indent><tag><text>, where the tag names the library and is chosen by the
// consumer target by linking one of kvshared_tag_duv / _prog / _unit), and the
// debug file opened with open_debug_log_file. File lines are
// ["[" stamp "]"]<indent><text>, CR LF, passed through the log scrambler and
// written to the file as they come (one write per line), so nothing waits in
// memory and a crash loses nothing. Indentation is five blanks per routine depth.
//
// No routine here raises; an error while writing turns file output off.
// Calls are serialised internally, so threads may log concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The host's sink; receives one zero-terminated line.
using DebugLogCallback = std::function<void(const char* line)>;

void debug_log(std::string_view text) noexcept;
// When the log is active: logs `name`, then one level deeper.
void debug_log_enter(std::string_view name) noexcept;
// When the log is active: one level deeper without a line.
void debug_log_indent() noexcept;
// When the log is active: one level up; at depth 0 logs
// "DEBUGICD : error in keeping routine depth" and stays at 0.
void debug_log_leave() noexcept;
// True while a file is open or a callback is attached.
bool debug_log_active() noexcept;
std::uint16_t debug_log_depth() noexcept;

// Brackets a routine body with debug_log_enter / debug_log_leave.
class DebugLogScope {
 public:
  explicit DebugLogScope(std::string_view name) noexcept : active_(debug_log_active()) {
    if (active_) debug_log_enter(name);
  }
  ~DebugLogScope() {
    if (active_) debug_log_leave();
  }
  DebugLogScope(const DebugLogScope&) = delete;
  DebugLogScope& operator=(const DebugLogScope&) = delete;

 private:
  bool active_;
};

// Stores the callback, then logs "Callback has been attached!".
void attach_debug_output(DebugLogCallback callback);
// Logs "Detaching Debug Output!", then drops the callback.
void detach_debug_output();

// Closes an open file first (after logging "Opening new debug file = " + name
// into it), creates the file, resets the scrambler and the depth, then logs
// "CMDLINE = " with the program path and the arguments with their values
// redacted (cut to 255 characters) and "Paramstr(0) = " with the program path.
void open_debug_log_file(std::string_view file_name);
void close_debug_log();
bool debug_log_file_open() noexcept;

// The command line that the CMDLINE line shows (argv[0] first). Without a
// call, the process's own command line is read from /proc/self/cmdline.
void set_log_command_line(std::vector<std::string> arguments);
// "CMDLINE = " text body: the program path, then each argument redacted:
// "-name=value" keeps "-name=" and shows "*" for the value, "-flag" stays,
// any other argument (a plain value) shows as "*".
std::string redacted_command_line(const std::vector<std::string>& arguments);
// One argument as the CMDLINE line shows it.
std::string redacted_argument(const std::string& argument);

// Switches: indent (on), time stamps in file lines (off), scramble (on).
void set_log_indent(bool on) noexcept;
bool log_indent() noexcept;
void set_log_time_stamps(bool on) noexcept;
bool log_time_stamps() noexcept;
void set_log_scramble(bool on) noexcept;
bool log_scramble() noexcept;

// "$" + two hex digits per byte, "," between; without `full` at most 16 bytes,
// and "..." follows the 16th only when more bytes were left out.
std::string format_hex_byte_list(const std::uint8_t* bytes, std::size_t count, bool full);

// The tag in front of callback lines ("DUV:", "PROG:", "UNIT:"); defined by
// the tag object library that the consumer links.
const char* trace_log_tag() noexcept;

// The log scrambler: a byte-wise running transform whose state carries on
// from line to line and is reset when a file is opened. Obfuscation only.
class LogScrambler {
 public:
  void reset() noexcept;
  std::uint8_t scramble(std::uint8_t clear) noexcept;
  std::uint8_t unscramble(std::uint8_t scrambled) noexcept;

 private:
  void advance(std::uint8_t clear, std::uint8_t scrambled) noexcept;
  std::uint8_t key_ = kInitialKey;
  std::uint8_t step_ = kInitialStep;
  static constexpr std::uint8_t kInitialKey = 0xA7;
  static constexpr std::uint8_t kInitialStep = 0x3C;
};

// The clear text of a whole scrambled debug file.
std::string unscramble_log(std::string_view file_bytes);

}  // namespace kv
