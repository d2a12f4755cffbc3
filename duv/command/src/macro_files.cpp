// The macro-file levels, the run over them, and the recording file.
#include "kv/command/macro_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "kv/command/runner.h"
#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::command {
namespace {

// Characters past the 255th on a line are dropped before the command runs, as read_line_cut
// discards them.
constexpr std::size_t kMacroLineLimit = 255;

struct FileCloser {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A stack of open files: level counts them and the innermost is files[level - 1]. At level 2,
// files[1] is being read while files[0] waits at its next line. The recording file stands apart
// from the levels.
struct MacroFiles {
  std::array<File, kMaxMacroLevels> files;
  std::int32_t level = 0;
  File record_file;
};

MacroFiles& state() {
  static UnitState<MacroFiles> s;
  return *s;
}

std::string error_text(int error) { return std::strerror(error); }

// Only a regular file: a FIFO would block the open and every read, a device
// or socket never ends. The open does not wait for a FIFO's writer.
File open_for_reading(const std::string& path, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = error_text(errno);
    return nullptr;
  }
  struct stat info {};
  // The check is made on the open descriptor, so the file tested is the file read. If fstat itself
  // fails, info is still all zero and the reason becomes "Not a regular file".
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = S_ISDIR(info.st_mode) ? error_text(EISDIR) : "Not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  File file(::fdopen(fd, "r"));
  // Without a stream nothing owns the descriptor, so it is closed by hand, after errno has been
  // turned into text.
  if (!file) {
    reason = error_text(errno);
    ::close(fd);
  }
  return file;
}

// At most `limit` characters of the next line; the rest of a longer line is
// read past and not kept. Empty optional at the end of the file.
std::optional<std::string> read_line_cut(std::FILE* file, std::size_t limit) {
  std::string line;
  int c = std::getc(file);
  // Only an end of file before any character gives no line. A blank line gives an empty string,
  // and a last line without a newline is still returned.
  if (c == EOF) return std::nullopt;
  for (; c != EOF && c != '\n'; c = std::getc(file))
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  return line;
}

// Never through a link: the user names the file, nobody else plants it.
File open_for_recording(const std::string& path, bool append, int& error) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  File file(::fdopen(fd, append ? "a" : "w"));
  if (!file) {
    error = errno;
    ::close(fd);
  }
  return file;
}

void end_macro_run() { gui_status().set_macro_running(false); }

}  // namespace

std::int32_t macro_level() { return state().level; }

// The level goes up before the result is checked because close_macro_file takes it down again.
// When no other file is open, a failed open thereby also ends the macro run. At the highest level
// the call returns false without a message.
bool open_macro_file(std::string_view name) {
  MacroFiles& m = state();
  if (m.level >= kMaxMacroLevels) return false;
  std::string reason;
  File file = open_for_reading(std::string(name), reason);
  ++m.level;
  if (!file) {
    write_status_line("Macro File Error : " + reason + " (" + std::string(name) + ")");
    close_macro_file();
    return false;
  }
  m.files[static_cast<std::size_t>(m.level - 1)] = std::move(file);
  return true;
}

void close_macro_file() {
  MacroFiles& m = state();
  // With no file open the running flag is still cleared.
  if (m.level == 0) return end_macro_run();
  m.files[static_cast<std::size_t>(m.level - 1)].reset();
  if (--m.level == 0) end_macro_run();
}

void close_all_macro_files() {
  while (state().level > 0) close_macro_file();
  end_macro_run();
}

std::string read_macro_line() {
  MacroFiles& m = state();
  if (m.level == 0) return {};
  std::FILE* file = m.files[static_cast<std::size_t>(m.level - 1)].get();
  // Cleared so that a read error is not described by an older errno.
  errno = 0;
  const std::optional<std::string> line = read_line_cut(file, kMacroLineLimit);
  if (!line) {
    if (std::ferror(file)) write_status_line("Macro File Error : " + error_text(errno));
    close_macro_file();
    return {};
  }
  return trim_string(*line);
}

// Runs lines until the level is down to stop_level: with one file at level 1 and a new one at
// level 2, a stop_level of 1 finishes only the new one. A line that opens another file changes the
// level, so the inner loop ends and the outer one starts afresh with that file. A user stop closes
// every file, those at or below stop_level too.
void run_macro_file(std::int32_t stop_level) {
  while (state().level > stop_level) {
    const std::int32_t level = state().level;
    set_macro_stop_flag(false);
    gui_status().set_macro_running(true);
    while (gui_status().macro_running() && !macro_stop_flag() && state().level == level)
      execute_command_line(read_macro_line());
    if (macro_stop_flag()) {
      write_status_line("Macro file execution terminated by user.");
      close_all_macro_files();
    }
    if (state().level == 0 || state().level != level) end_macro_run();
  }
}

void record_macro_line(std::string_view line) {
  MacroFiles& m = state();
  if (!gui_status().macro_recording() || gui_status().macro_running() || !m.record_file) return;
  const std::string text = std::string(ShortStr255(line).view()) + "\n";
  // Each line is flushed at once, so a write error shows at the line that caused it.
  if (std::fputs(text.c_str(), m.record_file.get()) < 0 || std::fflush(m.record_file.get()) != 0) {
    write_status_line("I/O Error while writing to MACRO file - Closing File.");
    const std::string error = end_macro_recording();
    write_status_line(error.empty() ? "Macro recording ended." : "Error while closing file - " + error);
  }
}

std::string start_macro_recording(const std::string& path, bool append) {
  int error = 0;
  // The assignment closes a recording file that was still open.
  state().record_file = open_for_recording(path, append, error);
  if (!state().record_file) return error_text(error);
  gui_status().set_macro_recording(true);
  return {};
}

std::string end_macro_recording() {
  MacroFiles& m = state();
  gui_status().set_macro_recording(false);
  if (!m.record_file) return {};
  const bool written = std::fputs("\n", m.record_file.get()) >= 0;
  // Kept before fclose can change errno. The text returned belongs to the step that failed, with
  // the write taking precedence.
  const int error = errno;
  // Closed by hand because FileCloser ignores the result, and buffered text may fail to be written
  // only at the close.
  const bool closed = std::fclose(m.record_file.release()) == 0;
  if (written && closed) return {};
  return error_text(written ? errno : error);
}

}  // namespace kv::command
