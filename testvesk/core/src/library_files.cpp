// Where the session finds its library files, and the numbered copy that
// gives a second session a library with state of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "kv/session/session_core.h"

namespace kv::session {

std::string numbered_library_path(std::string_view path, std::uint32_t session) {
  std::string numbered(path);
  if (session <= 1) return numbered;
  const std::size_t at = numbered.size() >= 3 ? numbered.size() - 3 : 0;
  numbered.insert(at, "_" + std::to_string(session));
  return numbered;
}

bool plain_library_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool write_all(int fd, const char* bytes, ssize_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, static_cast<std::size_t>(count));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

bool copy_contents(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(to, buffer, got)) return false;
  }
}

}  // namespace

// Written beside the target and renamed over it, so a loader never sees half
// a file and a link at the target is replaced rather than followed.
bool copy_library_file(const std::string& from, const std::string& to) {
  Fd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (source.get() < 0 || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::string temporary = to + ".XXXXXX";
  Fd target(::mkstemp(temporary.data()));
  if (target.get() < 0) return false;
  const bool copied = copy_contents(source.get(), target.get()) &&
                      ::fchmod(target.get(), info.st_mode & 0755) == 0 && ::close(target.release()) == 0;
  if (!copied || ::rename(temporary.c_str(), to.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace kv::session
