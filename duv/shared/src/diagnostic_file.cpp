// Diagnostic files in folders closed to others, opened without following links.
#include "kv/diagnostic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kv/host_settings.h"

namespace kv {
namespace {

// Text below this amount waits in pending_ until flush() or close().
constexpr std::size_t kFlushThreshold = 64 * 1024;

bool owned_directory_closed_to(const struct stat& info, mode_t forbidden) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & forbidden) == 0;
}

// A link to a folder passes here, because stat follows it, and others may read the folder; only
// write access for group or others rules it out.
bool usable_preferred_folder(const std::string& folder) {
  struct stat info {};
  return !folder.empty() && ::stat(folder.c_str(), &info) == 0 &&
         owned_directory_closed_to(info, S_IWGRP | S_IWOTH);
}

// Made by this process or found: either way it must be this user's alone,
// and not a link that someone else could have placed.
bool usable_private_folder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // lstat judges the name itself, so a link fails the folder test even when it leads to a proper
  // folder.
  return ::lstat(folder.c_str(), &info) == 0 && owned_directory_closed_to(info, S_IRWXG | S_IRWXO);
}

std::string with_delimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// Empty when neither folder will do; open() refuses an empty folder, so the result can be passed
// on unchecked.
std::string diagnostic_folder(std::string_view preferred) {
  std::string folder = with_delimiter(std::string(preferred));
  if (usable_preferred_folder(folder)) return folder;
  std::string private_folder = get_temp_directory() + "kv-diagnostics-" + std::to_string(::geteuid());
  if (usable_private_folder(private_folder)) return with_delimiter(private_folder);
  return {};
}

DiagnosticFile::~DiagnosticFile() { close(); }

bool DiagnosticFile::open(const std::string& folder, std::string_view name) {
  close();
  // A slash in the name could lead out of the folder that was checked.
  if (folder.empty() || name.empty() || name.find('/') != std::string_view::npos) return false;
  const std::string path = with_delimiter(folder) + std::string(name);
  // No truncation before the checks: a file that is refused stays as it was.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  // A link as the last part of the path ends here, and so does a FIFO without a reader, which
  // would block without O_NONBLOCK.
  if (fd < 0) return false;
  struct stat info {};
  // The checks go by descriptor, so the file examined is the very one that is emptied and written.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void DiagnosticFile::write(std::string_view text) {
  if (fd_ < 0) return;
  pending_ += text;
  if (pending_.size() >= kFlushThreshold) flush();
}

void DiagnosticFile::write_line(std::string_view text) {
  write(text);
  write("\n");
}

void DiagnosticFile::flush() {
  if (fd_ < 0) return;
  std::string_view rest = pending_;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // On an error the unwritten rest is dropped below, so a full disk cannot make the buffer grow.
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
}

void DiagnosticFile::close() {
  if (fd_ < 0) return;
  // Must come before the descriptor is closed, or the buffered text is lost.
  flush();
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace kv
