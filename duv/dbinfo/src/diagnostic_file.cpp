/*
 * Creates diagnostic files in a folder that belongs to the user and writes them through a buffer.
 * The support folder is used when its owner and mode fit, otherwise a private folder under the
 * temporary directory. A folder or file of the wrong kind is reported on the status output and
 * gives no file, while other system failures are thrown as std::system_error. After create, lines
 * gather in the buffer, and close writes the remainder and reports a late failure.
 */
#include "kv/dbinfo/diagnostic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::dbinfo {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;
constexpr mode_t kFileMode = 0644;
constexpr mode_t kPrivateFolderMode = 0700;

struct DiagnosticFolderState {
  // The private folder the status output has named already.
  std::string announced_folder;
};

DiagnosticFolderState& state() {
  static UnitState<DiagnosticFolderState> s;
  return *s;
}

// Reads errno, so it must be called before anything else can change it.
[[noreturn]] void throw_system_error(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Sole owner of a file descriptor, with -1 for none. Moving or release() leaves -1 behind, so the
// descriptor is closed once.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  bool open() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Asks about the open descriptor, not a path, so the answer holds for the very object used
// afterwards, even if its name has since come to mean another.
struct stat status_of(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw_system_error("fstat");
  return info;
}

// With the group and other write bits forbidden, mode 0755 passes and 0775 fails, as 0775 & 0022
// leaves 0020.
bool is_users_folder(const struct stat& info, mode_t forbidden_bits) {
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & forbidden_bits) == 0;
}

Descriptor open_folder(const std::string& path, int extra_flags) {
  return Descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extra_flags));
}

std::string support_folder() {
  return std::string(add_path_delimiter(just_pathname(get_support_folder())).view());
}

// Without a trailing "/": with one, the open would follow a link in its place.
std::string private_folder_name() { return get_temp_directory() + "kvdebug-" + std::to_string(::geteuid()); }

struct Folder {
  Descriptor descriptor;
  std::string path;
};

// Says it once for as long as the folder stays the same, not for each file.
void announce(const std::string& folder, const std::string& support) {
  if (state().announced_folder == folder) return;
  state().announced_folder = folder;
  write_status_line("Diagnostic files go to " + folder + " (the support folder " + support +
                    " is missing or open to others).");
}

// The support folder when it is this user's and closed to others, else the
// private folder; none (said on the status output) when that one is not private.
std::optional<Folder> diagnostic_folder(std::string_view file_name) {
  const std::string support = support_folder();
  if (Descriptor folder = open_folder(support, 0); folder.open()) {
    if (is_users_folder(status_of(folder.get()), S_IWGRP | S_IWOTH))
      return Folder{std::move(folder), support};
  }
  const std::string own_name = private_folder_name();
  const std::string own = own_name + "/";
  // EEXIST is no failure: the folder may be left from an earlier run. Its owner and mode are
  // checked below in either case.
  if (::mkdir(own_name.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
    throw_system_error("making " + own);
  Descriptor folder = open_folder(own_name, O_NOFOLLOW);
  // ELOOP and ENOTDIR mean that something other than a real folder has the name. That is refused
  // with a message below, not thrown.
  if (!folder.open() && errno != ELOOP && errno != ENOTDIR) throw_system_error("opening " + own);
  if (!folder.open() || !is_users_folder(status_of(folder.get()), S_IRWXG | S_IRWXO)) {
    write_status_line("ERROR - " + std::string(file_name) + " not written: " + own +
                      " is not a folder of this user's alone.");
    return std::nullopt;
  }
  announce(own, support);
  return Folder{std::move(folder), own};
}

// The errors open gives for a link under O_NOFOLLOW, for a folder, or for a FIFO without a reader.
bool names_a_link_or_special_file(int error) {
  return error == ELOOP || error == EMLINK || error == EISDIR || error == ENXIO || error == EOPNOTSUPP;
}

void refuse(const std::string& path) {
  write_status_line("ERROR - " + path + " not written: it is a link or not a regular file.");
}

}  // namespace

std::optional<DiagnosticFile> DiagnosticFile::create(std::string_view name) {
  // The name must be a plain one, since a "/" could lead out of the folder that was checked.
  if (name.empty() || name.find('/') != std::string_view::npos)
    throw std::invalid_argument("diagnostic file name with a folder part: " + std::string(name));
  std::optional<Folder> folder = diagnostic_folder(name);
  if (!folder) return std::nullopt;
  const std::string file_name(name);
  const std::string path = folder->path + file_name;
  // Not opened for truncation: only a file found to be regular is emptied.
  // O_NONBLOCK keeps a planted FIFO from blocking the open.
  Descriptor file(::openat(folder->descriptor.get(), file_name.c_str(),
                           O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kFileMode));
  if (!file.open()) {
    if (!names_a_link_or_special_file(errno)) throw_system_error("creating " + path);
    refuse(path);
    return std::nullopt;
  }
  // O_NONBLOCK lets some special files open without an error, so the type is checked before
  // anything is emptied.
  if (!S_ISREG(status_of(file.get()).st_mode)) {
    refuse(path);
    return std::nullopt;
  }
  if (::ftruncate(file.get(), 0) != 0) throw_system_error("emptying " + path);
  return DiagnosticFile(file.release(), path);
}

DiagnosticFile::DiagnosticFile(DiagnosticFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), buffer_(std::move(other.buffer_)) {}

// Closes without flushing: lines still in the buffer are lost unless flush() or close() came
// first.
DiagnosticFile::~DiagnosticFile() {
  if (fd_ >= 0) ::close(fd_);
}

void DiagnosticFile::write_line(std::string_view text) {
  buffer_.append(text).push_back('\n');
  if (buffer_.size() >= kFlushSize) flush();
}

void DiagnosticFile::flush() {
  std::string_view rest = buffer_;
  // write may take only part of the data, so the loop goes on with the rest. An interrupted call
  // is simply repeated.
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so one is supplied for the exception.
    if (written == 0) errno = EIO;
    if (written <= 0) throw_system_error("writing " + path_);
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  buffer_.clear();
}

void DiagnosticFile::close() {
  flush();
  // The member is set to -1 before closing, so the destructor doesn't close the descriptor a
  // second time when this close fails.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) throw_system_error("closing " + path_);
}

}  // namespace kv::dbinfo
