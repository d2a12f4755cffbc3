/*
 * Gives the target file operations on the host, limited to paths below one folder. A name first
 * passes through confined_path, then open_file records the descriptor in a table and hands out a
 * number that the read, write, seek, length and close calls look up again. The table has to be
 * created and then filled with its three console entries before files are opened. Those entries
 * have no host descriptor, so file operations on them fail here. Failures are reported as
 * kHostFileFailed.
 */
#include "kv/gdbserver/semihosting_host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>

#include "kv/gdbserver/settings_requests.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kConsoleHandles = 3;

// Owns one host file descriptor.
class HostFd {
 public:
  HostFd() = default;
  explicit HostFd(int fd) : fd_(fd) {}
  HostFd(HostFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  HostFd& operator=(HostFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~HostFd() { reset(); }
  int get() const { return fd_; }
  bool reset() {
    // The member is cleared before closing, so a failed close is not tried a second time. With
    // nothing held the result is true.
    const int fd = std::exchange(fd_, -1);
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// A closed entry stays in the table with is_open false, so its handle is not given to a later
// file.
struct SemiFile {
  HostFd stream;  // none for the console entries and after closing
  std::uint32_t handle = 0;
  std::string file_name;  // as the target gave it
  bool is_open = false;
  std::uint8_t open_mode = 0;
};

// Without a value there is no table: lookups find nothing and opening fails. An empty vector means
// created but not yet filled.
struct FileTableState {
  std::optional<std::vector<SemiFile>> table;
};

FileTableState& state() {
  static UnitState<FileTableState> s;
  return *s;
}

SemiFile* find_file(std::uint32_t handle) {
  std::optional<std::vector<SemiFile>>& table = state().table;
  if (!table) return nullptr;
  for (SemiFile& file : *table)
    if (file.handle == handle && file.is_open) return &file;
  return nullptr;
}

// The host file behind an open handle that is no console entry.
int host_fd(std::uint32_t handle) {
  const SemiFile* file = find_file(handle);
  // Unknown, closed and console handles all give -1, so callers need a single check before using
  // the descriptor.
  return file == nullptr ? -1 : file->stream.get();
}

// Host open flags by semihosting mode; none for the refused ones.
std::optional<int> open_flags(std::uint8_t mode) {
  // Each access kind takes a group of four modes, and the upper half of the group is refused.
  // Modes 4 and 5 give 4 / 4 = 1 and 5 / 4 = 1 and open for writing; 6 and 7 fall in the same
  // group but are rejected.
  switch (mode / 4) {
    case 0:
      if (mode >= 2) return std::nullopt;  // r+
      return O_RDONLY;
    case 1:
      if (mode >= 6) return std::nullopt;  // w+
      return O_WRONLY | O_CREAT | O_TRUNC;
    case 2:
      if (mode >= 10) return std::nullopt;  // a+
      return O_WRONLY | O_CREAT | O_APPEND;
    default:
      return std::nullopt;
  }
}

// Compares whole path parts, not characters: /a/b does not contain /a/bc, because the parts "b"
// and "bc" differ. The folder itself does not count as inside, since no part is left over.
bool strictly_inside(const fs::path& folder, const fs::path& path) {
  const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

// A link as the last part is refused by the open itself (O_NOFOLLOW) when
// it dangles, so it cannot create a file wherever it points; a FIFO does not
// block the open (O_NONBLOCK), and only regular files are kept.
int open_regular_file(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat info {};
  // The type is read from the open descriptor, not the path, so it describes the very file that
  // was opened.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

fs::path semihosting_folder() {
  const std::string setting = read_setting("STARTUP", "SEMIHOSTING_FOLDER", "");
  std::error_code error;
  return setting.empty() ? fs::current_path(error) : fs::path(setting);
}

// Returns the resolved path of a name below the folder, or nothing. With follow_link the last part
// is resolved too, so a link leading outside is refused; without it the link itself is the result,
// which is what removing and renaming act on.
std::optional<fs::path> confined_path(const fs::path& folder, std::string_view name, bool follow_link) {
  // An embedded NUL would end the name early in the system calls, which would then see a different
  // path from the one checked here.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path given{std::string(name)};
  // Checked before normalizing, which would fold "a/../b" into "b" and hide the "..".
  if (std::any_of(given.begin(), given.end(), [](const fs::path& part) { return part == ".."; }))
    return std::nullopt;
  // An absolute name is kept as given and passes only if it ends up below the root.
  const fs::path full = (given.is_absolute() ? given : root / given).lexically_normal();
  if (!full.has_filename()) return std::nullopt;
  // Links in the parent folders are resolved here, so the comparison with the canonical root is
  // made on real locations.
  const fs::path parent = fs::weakly_canonical(full.parent_path(), error);
  if (error) return std::nullopt;
  fs::path resolved = parent / full.filename();
  if (follow_link) {
    resolved = fs::weakly_canonical(resolved, error);
    if (error) return std::nullopt;
  }
  if (!strictly_inside(root, resolved)) return std::nullopt;
  return resolved;
}

void create_file_table() {
  // A second call keeps the existing table and its open files.
  if (!state().table) state().table.emplace();
}

void init_file_table() {
  std::optional<std::vector<SemiFile>>& table = state().table;
  // Does nothing before create_file_table, or once the table has entries, so the console handles
  // are not added twice.
  if (!table || !table->empty()) return;
  constexpr std::array<std::uint8_t, kConsoleHandles> kModes = {0, 4, 4};
  for (std::uint32_t handle = 0; handle < kConsoleHandles; ++handle)
    table->push_back(SemiFile{HostFd{}, handle, ":tt", true, kModes[handle]});
}

// Destroying the entries closes their descriptors through HostFd.
void close_all_files() { state().table.reset(); }

bool is_console_handle(std::uint32_t handle) { return handle < kConsoleHandles; }

std::int32_t open_file(std::string_view name, std::uint8_t mode) {
  std::optional<std::vector<SemiFile>>& table = state().table;
  if (!table) return kHostFileFailed;
  const std::optional<int> flags = open_flags(mode);
  const std::optional<fs::path> path = confined_path(semihosting_folder(), name, true);
  if (!flags || !path) return kHostFileFailed;
  const int fd = open_regular_file(*path, *flags);
  if (fd < 0) return kHostFileFailed;
  // Entries are not removed one by one, so the size keeps growing and handles stay unique. With
  // the three console entries present, the first file gets 3 + 1 = 4.
  const auto handle = static_cast<std::uint32_t>(table->size() + 1);
  // Growing the vector can move its entries, so a pointer from find_file must not be kept across
  // an open.
  table->push_back(SemiFile{HostFd{fd}, handle, std::string(name), true, mode});
  return static_cast<std::int32_t>(handle);
}

std::int32_t close_file(std::uint32_t handle) {
  SemiFile* file = find_file(handle);
  if (file == nullptr || is_console_handle(handle)) return kHostFileFailed;
  // Marked closed first, so the handle is dead even when the host reports an error on closing.
  file->is_open = false;
  return file->stream.reset() ? 0 : kHostFileFailed;
}

std::int32_t write_file(std::uint32_t handle, std::span<const std::uint8_t> bytes, std::uint32_t& done) {
  done = 0;
  const int fd = host_fd(handle);
  if (fd < 0) return kHostFileFailed;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // On failure, done still tells how many bytes were written before it.
    if (n <= 0) return kHostFileFailed;
    done += static_cast<std::uint32_t>(n);
  }
  return 0;
}

std::int32_t read_file(std::uint32_t handle, std::span<std::uint8_t> bytes, std::uint32_t& done) {
  done = 0;
  const int fd = host_fd(handle);
  if (fd < 0) return kHostFileFailed;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return kHostFileFailed;
    // End of file is a success with a short count: asking for 100 bytes with 30 left gives done =
    // 30 and result 0.
    if (n == 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return 0;
}

std::int32_t seek_file(std::uint32_t handle, std::uint32_t position) {
  const int fd = host_fd(handle);
  if (fd < 0) return kHostFileFailed;
  return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) < 0 ? kHostFileFailed : 0;
}

std::int32_t file_length(std::uint32_t handle) {
  const int fd = host_fd(handle);
  struct stat info {};
  // A larger size would not fit the signed 32-bit result.
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size > INT32_MAX) return kHostFileFailed;
  return static_cast<std::int32_t>(info.st_size);
}

std::int32_t remove_file(std::string_view name) {
  const std::optional<fs::path> path = confined_path(semihosting_folder(), name, false);
  return path && ::unlink(path->c_str()) == 0 ? 0 : kHostFileFailed;
}

std::int32_t rename_file(std::string_view old_name, std::string_view new_name) {
  // Read once, so both names are checked against the same folder.
  const fs::path folder = semihosting_folder();
  const std::optional<fs::path> from = confined_path(folder, old_name, false);
  const std::optional<fs::path> to = confined_path(folder, new_name, false);
  return from && to && ::rename(from->c_str(), to->c_str()) == 0 ? 0 : kHostFileFailed;
}

}  // namespace kv::gdbserver
