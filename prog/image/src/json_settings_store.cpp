/*
 * Loads and saves the settings file in single attempts that two retry loops drive. An attempt
 * throws Busy when a later one may succeed, and the loop then pauses and starts again from opening
 * the file. Other failures end the loading or saving at once. The setters work only on the store
 * in memory, so a change reaches the file when the caller saves.
 */
#include "kv/prog/json_settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "kv/replace_file.h"
#include "kv/time_base.h"

namespace kv::prog {
namespace {

// The pause falls between attempts, so 26 attempts wait 25 times, about 250 ms in all, before
// giving up.
constexpr int kAttempts = 26;
constexpr std::uint32_t kRetryPauseMs = 10;
constexpr char kRoot[] = "kvsettings";
// A settings file is small; a bigger one is not ours to parse.
constexpr off_t kMaxStoreBytes = 16 * 1024 * 1024;

// An attempt that may succeed when tried again (the file is held).
struct Busy {
  std::string why;
};

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, hence the cast for characters above
  // 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Closing the descriptor also releases its flock lock, so a return or an exception gives up both.
// Copying is ruled out because two owners would close the same descriptor.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string system_error(std::string_view what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Holds the lock of an open settings file; Busy while another holds it.
void lock_or_busy(int fd, int how, const std::string& path) {
  // LOCK_NB makes a held lock fail at once, which leaves the waiting to the retry loop.
  if (::flock(fd, how | LOCK_NB) == 0) return;
  throw Busy{system_error("cannot lock", path)};
}

OpenedStore open_once(const std::string& path) {
  OpenedStore opened;
  // O_NONBLOCK keeps the open from hanging on a pipe before fstat can refuse it, and O_NOFOLLOW
  // refuses a symbolic link as the last part of the path.
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    // The outcome starts as missing, so returning here tells the caller that there is no file.
    if (errno == ENOENT) return opened;
    opened.outcome = StoreOpening::unusable;
    opened.why = system_error("cannot open", path);
    return opened;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxStoreBytes) {
    opened.outcome = StoreOpening::unusable;
    opened.why = path + " is not a regular settings file";
    return opened;
  }
  lock_or_busy(file.get(), LOCK_SH, path);
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(file.get(), text.data() + got, text.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  // The false argument turns parse exceptions off; bad text, an empty file included, comes back as
  // a discarded value.
  JsonStore parsed = JsonStore::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    // Another tool may be writing it without a lock: try again, then leave it.
    throw Busy{path + " does not hold a JSON object"};
  }
  if (!parsed.contains(kRoot) || !parsed[kRoot].is_object()) {
    // A root of another type is refused, since replacing it would lose what the file holds; an
    // absent root is added in memory only.
    if (parsed.contains(kRoot)) {
      opened.outcome = StoreOpening::unusable;
      opened.why = path + ": \"kvsettings\" is not an object";
      return opened;
    }
    parsed[kRoot] = JsonStore::object();
  }
  opened.outcome = StoreOpening::loaded;
  opened.store = std::move(parsed);
  return opened;
}

void save_once(const JsonStore& store, const std::string& path) {
  mode_t mode = 0644;
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() >= 0) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
      throw std::runtime_error(path + " is not a regular settings file");
    }
    // The replacement keeps the permission bits of the existing file; a new one gets 0644.
    mode = info.st_mode & 07777;
    lock_or_busy(file.get(), LOCK_EX, path);
  } else if (errno != ENOENT) {
    throw std::runtime_error(system_error("cannot open", path));
  }
  // The old file's handle lives until the function returns, so its lock is held during the
  // replacement. A failed write counts as Busy and is retried.
  if (!replace_file_contents(path, store.dump(2) + "\n", mode))
    throw Busy{system_error("cannot write", path)};
}

JsonStore& section_of(JsonStore& store, std::string_view section) {
  // Each level that is not an object is replaced by an empty one, whatever it held. Names are
  // lowered first, so "Results" and "RESULTS" reach the same section.
  if (!store.is_object()) store = JsonStore::object();
  JsonStore& root = store[kRoot];
  if (!root.is_object()) root = JsonStore::object();
  JsonStore& named = root[lower(section)];
  if (!named.is_object()) named = JsonStore::object();
  return named;
}

}  // namespace

OpenedStore open_store_with_retries(const std::string& path) {
  std::string why;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      return open_once(path);
    } catch (const Busy& busy) {
      why = busy.why;
    }
    if (attempt + 1 < kAttempts) sleep_ms(kRetryPauseMs);
  }
  return OpenedStore{StoreOpening::unusable, {}, why};
}

bool save_store_with_retries(const JsonStore& store, const std::string& path, std::string& why) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      save_once(store, path);
      return true;
    } catch (const Busy& busy) {
      // The text stays in why even when a later attempt succeeds, so it means something only after
      // a false result.
      why = busy.why;
    } catch (const std::exception& error) {
      // Also catches what dump() throws for a string that is not valid UTF-8; trying again would
      // not help.
      why = error.what();
      return false;
    }
    if (attempt + 1 < kAttempts) sleep_ms(kRetryPauseMs);
  }
  return false;
}

JsonStore new_store() {
  JsonStore store = JsonStore::object();
  store[kRoot] = JsonStore::object();
  return store;
}

void set_store_string(JsonStore& store, std::string_view section, std::string_view name,
                      std::string_view text) {
  section_of(store, section)[lower(name)] = std::string(text);
}

void set_store_integer(JsonStore& store, std::string_view section, std::string_view name,
                       std::int32_t value) {
  section_of(store, section)[lower(name)] = value;
}

}  // namespace kv::prog
