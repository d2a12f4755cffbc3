// The debug trace log: callback sink and the scrambled debug file, written
// line by line as the lines come.
#include "kv/trace_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "kv/kstring.h"
#include "kv/process_info.h"
#include "kv/short_str.h"
#include "kv/time_base.h"
#include "kv/unit_state.h"

namespace kv {
namespace {

constexpr std::size_t kIndentPerDepth = 5;

// The public functions take the mutex before they touch any other member. It is recursive because
// the callback runs with the lock held and may call functions such as debug_log_depth on the same
// thread.
struct TraceLogState {
  std::recursive_mutex mutex;
  DebugLogCallback callback;
  bool file_open = false;
  int fd = -1;
  std::uint16_t depth = 0;
  std::uint32_t previous_stamp_tick = 0;
  LogScrambler scrambler;
  bool indent = true;
  bool time_stamps = false;
  bool scramble = true;
  // Without a value, open_debug_log_file logs the process's own command line.
  std::optional<std::vector<std::string>> command_line;

  // Library unload or program end: the last line, then the file is closed.
  // The callback is not called here: the host may be gone already.
  ~TraceLogState() {
    if (!file_open) return;
    // An exception leaving a destructor would terminate the program, so a failed last write is
    // dropped.
    try {
      write_file_line(file_line("Done."));
    } catch (...) {
    }
    close_file();
  }

  // Closes the file without the "Done." line, which only the destructor writes. The mutex is left
  // alone, as the caller holds it.
  void reset() {
    close_file();
    callback = nullptr;
    depth = 0;
    previous_stamp_tick = 0;
    scrambler.reset();
    indent = true;
    time_stamps = false;
    scramble = true;
    command_line.reset();
  }

  void close_file() noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
    file_open = false;
  }

  std::string indentation() const {
    return indent ? std::string(kIndentPerDepth * depth, ' ') : std::string();
  }

  // Gives the ticks since the previous stamp, then the absolute ticks: with 45000000 before and
  // 45002000 now, the text is "00002000r:45002000a". Each call moves the previous stamp, so it
  // must run once per line.
  std::string time_stamp() {
    std::uint32_t now = get_timer_ticks();
    long long difference =
        std::llabs(static_cast<long long>(now) - static_cast<long long>(previous_stamp_tick));
    previous_stamp_tick = now;
    char text[64];
    std::snprintf(text, sizeof text, "%08lldr:%08" PRIu32 "a", difference, now);
    return text;
  }

  // For the file only: the callback's lines are built in log and carry the tag but no time stamp.
  std::string file_line(std::string_view text) {
    std::string line;
    if (time_stamps) line = "[" + time_stamp() + "]";
    line += indentation();
    line += text;
    return line;
  }

  // One line, CR LF, scrambled, in one write: nothing stays in this process.
  void write_file_line(std::string line) {
    line += "\r\n";
    // The line end is scrambled too, and the scrambler's state runs on from line to line. Bytes
    // must reach the file in exactly this order, because unscramble_log reads it as one unbroken
    // stream.
    if (scramble)
      for (char& c : line) c = static_cast<char>(scrambler.scramble(static_cast<std::uint8_t>(c)));
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
      // A write may take only part of the line; the loop sends the rest, since the scrambler has
      // already moved past those bytes and a gap would spoil everything after it.
      ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("debug file write failed");
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }

  void log(std::string_view text) {
    if (!file_open && !callback) return;
    // Callers are noexcept, so nothing may escape from here. A callback that throws lands in the
    // same handler as a failed write: the file is closed, while the callback stays attached.
    try {
      if (callback) {
        std::string host_line = indentation() + trace_log_tag() + std::string(text);
        callback(host_line.c_str());
      }
      if (!file_open) return;
      write_file_line(file_line(text));
    } catch (...) {
      close_file();
    }
  }
};

using Lock = std::lock_guard<std::recursive_mutex>;

// The debug file holds the command line and everything the libraries log:
// it is the user's own (0600), never reached through a link, and only a
// regular file is emptied and written (a FIFO or a device is refused; the
// open does not wait for a reader).
int open_regular_file_for_log(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // The file is emptied here rather than by the open call, because its type is known only after
  // fstat. The last step clears O_NONBLOCK, which was needed for the open alone.
  struct stat info {};
  // An older file of another mode becomes private too; another user's stays as it is.
  const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0 &&
                      (info.st_uid != ::geteuid() || ::fchmod(fd, 0600) == 0) && ::fcntl(fd, F_SETFL, 0) == 0;
  if (usable) return fd;
  ::close(fd);
  return -1;
}

TraceLogState& state() {
  // The mutex makes the type unassignable, so defaults are restored member by member through reset
  // instead of by copying in a fresh object.
  static UnitState<TraceLogState> s{[](TraceLogState& log) {
    Lock lock(log.mutex);
    log.reset();
  }};
  return *s;
}

}  // namespace

void debug_log(std::string_view text) noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  s.log(text);
}

bool debug_log_active() noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  return s.file_open || static_cast<bool>(s.callback);
}

// The name is logged before the depth grows, so at depth 0 it starts in column 0 and the lines
// inside start in column 5. Each call needs a matching debug_log_leave. With neither file nor
// callback, the depth does not move.
void debug_log_enter(std::string_view name) noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  if (!s.file_open && !s.callback) return;
  s.log(name);
  if (s.depth < UINT16_MAX) ++s.depth;
}

void debug_log_indent() noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  if (!s.file_open && !s.callback) return;
  if (s.depth < UINT16_MAX) ++s.depth;
}

void debug_log_leave() noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  if (!s.file_open && !s.callback) return;
  // At depth 0 a further decrement would wrap to 65535 and indent later lines enormously, so the
  // unpaired call is logged instead.
  if (s.depth > 0)
    --s.depth;
  else
    s.log("DEBUGICD : error in keeping routine depth");
}

std::uint16_t debug_log_depth() noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  return s.depth;
}

void attach_debug_output(DebugLogCallback callback) {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  s.callback = std::move(callback);
  // Logged after the callback is stored, so it is the first line the new callback receives.
  s.log("Callback has been attached!");
}

void detach_debug_output() {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  // Logged while the callback is still attached, so that it receives this last line.
  s.log("Detaching Debug Output!");
  s.callback = nullptr;
}

void open_debug_log_file(std::string_view file_name) {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  if (s.file_open) {
    // This line still goes to the old file, as its last one.
    s.log("Opening new debug file = " + std::string(file_name));
    s.close_file();
  }
  try {
    s.fd = open_regular_file_for_log(std::string(file_name));
    // No file is open at this point, so a refused name leaves logging to the callback alone.
    if (s.fd < 0) return;
    // Each file starts from the initial key, as unscramble_log does, so it can be read from its
    // first byte.
    s.scrambler.reset();
    // Must be set before the lines below are logged, or they would miss the file.
    s.file_open = true;
    s.depth = 0;
    // Arguments given through set_log_command_line replace the process's own; they count only if
    // set before the file is opened.
    std::vector<std::string> arguments = s.command_line ? *s.command_line : process_command_line();
    s.log(ShortStr255("CMDLINE = " + redacted_command_line(arguments)));
    s.log("Paramstr(0) = " + program_path());
  } catch (...) {
    s.close_file();
  }
}

void close_debug_log() {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  if (s.file_open) s.close_file();
}

bool debug_log_file_open() noexcept {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  return s.file_open;
}

void set_log_command_line(std::vector<std::string> arguments) {
  TraceLogState& s = state();
  Lock lock(s.mutex);
  s.command_line = std::move(arguments);
}

void set_log_indent(bool on) noexcept {
  Lock lock(state().mutex);
  state().indent = on;
}
bool log_indent() noexcept {
  Lock lock(state().mutex);
  return state().indent;
}
void set_log_time_stamps(bool on) noexcept {
  Lock lock(state().mutex);
  state().time_stamps = on;
}
bool log_time_stamps() noexcept {
  Lock lock(state().mutex);
  return state().time_stamps;
}
void set_log_scramble(bool on) noexcept {
  Lock lock(state().mutex);
  state().scramble = on;
}
bool log_scramble() noexcept {
  Lock lock(state().mutex);
  return state().scramble;
}

// Null or zero bytes give just "$". Unless full is set, at most 16 bytes are listed: 20 bytes give
// 16 values followed by "...", while exactly 16 give no dots.
std::string format_hex_byte_list(const std::uint8_t* bytes, std::size_t count, bool full) {
  std::string text = "$";
  if (bytes == nullptr || count == 0) return text;
  constexpr std::size_t kShortListLength = 16;
  std::size_t shown = full ? count : std::min(count, kShortListLength);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += ',';
    text += hex_byte(bytes[i]).view();
  }
  if (shown < count) text += "...";
  return text;
}

}  // namespace kv
