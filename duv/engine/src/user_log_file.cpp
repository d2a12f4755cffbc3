#include "kv/engine/user_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kv/gui_decl.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"

namespace kv::engine {
namespace {

constexpr std::size_t kSnapshotWidth = 78;

struct LogFileState {
  std::FILE* file = nullptr;
};

void close_file(LogFileState& s) {
  if (s.file != nullptr) std::fclose(s.file);
  s.file = nullptr;
}

LogFileState& state() {
  static UnitState<LogFileState> s{[](LogFileState& st) { close_file(st); }};
  return *s;
}

std::string error_text() { return std::strerror(errno); }

// Never through a link, and never into a FIFO or socket: a name in a shared
// folder must not let someone else's link decide what gets written. Regular
// files and devices (a terminal, /dev/null) are what a user names; a file is
// emptied only once it is known to be regular.
std::FILE* open_log_file(const std::string& path, LogFileMode mode, std::string& error) {
  const bool append = mode == LogFileMode::append;
  const int flags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    error = errno == ELOOP ? "the file is a link" : error_text();
    return nullptr;
  }
  struct stat info {};
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
    error = known ? "not a regular file" : error_text();
    ::close(fd);
    return nullptr;
  }
  const bool emptied = append || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) == 0;
  if (!emptied || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = error_text();
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, append ? "a" : "w");
  if (file == nullptr) {
    error = error_text();
    ::close(fd);
  }
  return file;
}

// Every write is flushed, so an error shows at once and nothing waits in memory.
bool write_text(std::string_view text, bool line_end) {
  std::FILE* f = state().file;
  if (f == nullptr) return false;
  bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (ok && line_end) ok = std::fputc('\n', f) != EOF;
  return ok && std::fflush(f) == 0;
}

class UserLogFile final : public StatusLogFile {
 public:
  bool write(std::string_view text, bool line_end) override { return write_text(text, line_end); }
  void close() noexcept override { close_file(state()); }
};

UserLogFile& status_log_file() {
  static UserLogFile file;
  return file;
}

}  // namespace

std::string open_user_log_file(const std::string& path, LogFileMode mode) {
  close_user_log_file();
  std::string error;
  std::FILE* f = open_log_file(path, mode, error);
  if (f == nullptr) return error;
  state().file = f;
  set_status_log_file(&status_log_file());
  gui_status().set_logfile_open(true);
  return {};
}

std::string close_user_log_file() {
  gui_status().set_logfile_open(false);
  LogFileState& s = state();
  if (s.file == nullptr) return {};
  const bool closed = std::fclose(s.file) == 0;
  s.file = nullptr;
  return closed ? std::string() : error_text();
}

bool user_log_file_open() { return gui_status().logfile_open() && state().file != nullptr; }

void log_snapshot_line(std::string_view text) {
  if (!user_log_file_open()) return;
  std::string framed(text.substr(0, kSnapshotWidth));
  framed.resize(kSnapshotWidth, ' ');
  if (!write_text("*" + framed + "*", true)) close_user_log_file();
}

}  // namespace kv::engine
