// kvlog-unscramble [--raw] FILE: prints a scrambled debug file in clear,
// with LF line ends (--raw keeps the file's CR LF).
//
// The file is read in pieces and printed line by line; a line is held only
// up to kMaxLineLength bytes, so a file that is no debug file (one without
// line ends, however large) is refused as soon as a line grows past it.
//
// Exit status: 0 printed; 1 the file is no regular file, cannot be read, is
// empty, holds a line longer than kMaxLineLength, or ends in the middle of a
// line (its complete lines are printed first); 2 bad arguments.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kv/trace_log.h"

namespace {

// Debug lines are short texts; a memory dump line stays far below this.
constexpr std::size_t kMaxLineLength = 1 << 20;
constexpr std::size_t kReadPiece = 64 * 1024;

class LineWriter {
 public:
  explicit LineWriter(bool raw) : raw_(raw) {}

  // False when the line grew past kMaxLineLength.
  bool take(char c) {
    line_ += c;
    const std::size_t n = line_.size();
    if (n >= 2 && line_[n - 2] == '\r' && line_[n - 1] == '\n') {
      if (!raw_) line_.erase(n - 2, 1);
      std::fwrite(line_.data(), 1, line_.size(), stdout);
      printed_ += n;
      line_.clear();
      return true;
    }
    return n <= kMaxLineLength;
  }
  std::size_t pending() const { return line_.size(); }
  std::size_t printed() const { return printed_; }

 private:
  bool raw_;
  std::string line_;
  std::size_t printed_ = 0;  // file bytes of the lines printed
};

int refuse(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "kvlog-unscramble: %s\n", message.c_str());
  return 1;
}

int unscramble_file(const char* path, bool raw) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  const std::string name(path);
  if (fd < 0) return refuse("cannot read " + name + ": " + std::strerror(errno));
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!regular) {
    ::close(fd);
    return refuse(name + " is not a regular file");
  }
  kv::LogScrambler scrambler;
  LineWriter lines(raw);
  std::vector<char> piece(kReadPiece);
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return refuse("cannot read " + name + ": " + std::strerror(error));
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const auto clear = static_cast<char>(scrambler.unscramble(static_cast<std::uint8_t>(piece[i])));
      if (!lines.take(clear)) {
        ::close(fd);
        return refuse(name + " is no debug file: a line runs past " + std::to_string(kMaxLineLength) +
                      " bytes without a line end");
      }
    }
    total += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (total == 0) return refuse(name + " is empty");
  if (lines.pending() == 0) return 0;
  return refuse(name + " ends in the middle of a line (" + std::to_string(total - lines.printed()) +
                " bytes after the last line end)");
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = false;
  bool usage_error = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--raw") == 0)
      raw = true;
    else if (path == nullptr && argv[i][0] != '-')
      path = argv[i];
    else
      usage_error = true;
  }
  if (usage_error || path == nullptr) {
    std::fprintf(stderr, "usage: kvlog-unscramble [--raw] FILE\n");
    return 2;
  }
  return unscramble_file(path, raw);
}
