/*
 * Hands out a file's bytes through one 64 KB buffer, where next_ and end_ bound what is not yet
 * consumed. Construction leaves either an open descriptor or a refusal text. Whole-file and line
 * reads share the same position and refill only when the buffer is empty, so each continues where
 * the last one stopped.
 */
#include "image_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kv::unitwin::command_detail {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

ImageFileReader::ImageFileReader(std::string_view path) : buffer_(kChunk) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    refusal_ = "a file that cannot be opened";
    return;
  }
  struct stat st {};
  // The check is made on the open descriptor, not the path, so it holds for the very file that is
  // read later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal_ = "not a regular file";
    ::close(fd);
    return;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
}

ImageFileReader::~ImageFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

// Call only when the buffer is used up, as its content is discarded. False means end of file or an
// error; read_failed_ tells them apart.
bool ImageFileReader::fill() {
  next_ = end_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read_failed_ = true;
    return false;
  }
}

std::optional<std::vector<std::uint8_t>> ImageFileReader::read_all(std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  if (!is_open()) return std::nullopt;
  while (next_ < end_ || fill()) {
    const std::size_t take = end_ - next_;
    if (bytes.size() + take > limit) return std::nullopt;
    bytes.insert(bytes.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(next_),
                 buffer_.begin() + static_cast<std::ptrdiff_t>(end_));
    next_ = end_;
  }
  if (read_failed_) return std::nullopt;
  return bytes;
}

bool ImageFileReader::read_line(std::string& line, std::size_t limit) {
  line.clear();
  if (!is_open()) return false;
  bool any = false;
  while (next_ < end_ || fill()) {
    any = true;
    const char* from = buffer_.data() + next_;
    const auto* line_end = static_cast<const char*>(std::memchr(from, '\n', end_ - next_));
    const std::size_t length = line_end ? static_cast<std::size_t>(line_end - from) : end_ - next_;
    // The line never exceeds the limit, so the subtraction cannot wrap; next_ still moves past the
    // part that was cut.
    line.append(from, std::min(length, limit - line.size()));
    next_ += length;
    if (line_end) {
      ++next_;
      break;
    }
  }
  // Done after the loop because '\r' and '\n' may arrive in different buffer fills.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

}  // namespace kv::unitwin::command_detail
