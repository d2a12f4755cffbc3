// Outside libraries loaded by name and bound entry by entry.
#include "kv/dyn_lib.h"

#include <dlfcn.h>

#include <cerrno>
#include <utility>

namespace kv {

DynLib::~DynLib() { close(); }

// The source is left without a handle, so the library is closed once, by the new owner.
DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      last_error_(std::move(other.last_error_)),
      last_errno_(other.last_errno_) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
  // Moving an object onto itself would otherwise close the library it is meant to keep.
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    last_error_ = std::move(other.last_error_);
    last_errno_ = other.last_errno_;
  }
  return *this;
}

bool DynLib::open(const std::string& path, SymbolBinding binding) {
  close();
  // Kept on failure too, so the path names the last attempt.
  path_ = path;
  errno = 0;
  // With RTLD_NOW an unresolved function fails the open, with RTLD_LAZY it shows at its first
  // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
  int mode = (binding == SymbolBinding::lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL;
  handle_ = ::dlopen(path.c_str(), mode);
  if (handle_ != nullptr) {
    last_error_.clear();
    last_errno_ = 0;
    return true;
  }
  // Read before dlerror() can change it; 0 means the loader left errno alone.
  last_errno_ = errno;
  const char* message = ::dlerror();
  last_error_ = message != nullptr ? message : "cannot load " + path;
  return false;
}

// The first success wins; after a complete failure the error fields describe the last candidate.
// An empty list leaves a library that is already open in place.
bool DynLib::open_first(const std::vector<std::string>& candidates, SymbolBinding binding) {
  for (const std::string& candidate : candidates)
    if (open(candidate, binding)) return true;
  return false;
}

void DynLib::close() noexcept {
  // Addresses taken from the library must not be used after this. A DynTable is not told, so its
  // unbind() is a separate step.
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
}

void* DynLib::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  ::dlerror();
  // Older loader messages were dropped just before, so a message read below belongs to this
  // lookup.
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) {
    const char* message = ::dlerror();
    last_error_ = message != nullptr ? message : std::string("no symbol ") + name;
  }
  return address;
}

// Really loads the library, running its initialisers, and unloads it when probe goes out of scope.
bool DynLib::loadable(const std::string& path) {
  DynLib probe;
  return probe.open(path, SymbolBinding::lazy);
}

// Builds full paths without testing that they exist, so dlopen does no folder search of its own.
// The architecture's folders come first: "/lib/" + arch, then "/usr/lib/" + arch, then the general
// ones.
std::vector<std::string> system_library_candidates(std::string_view bare_name) {
  if (bare_name.empty() || bare_name.find('/') != std::string_view::npos) return {};
  std::vector<std::string> folders;
  const std::string arch = KV_LIBRARY_ARCH;
  if (!arch.empty()) {
    folders.push_back("/lib/" + arch);
    folders.push_back("/usr/lib/" + arch);
  }
  for (const char* folder : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) folders.emplace_back(folder);
  std::vector<std::string> candidates;
  for (const std::string& folder : folders) candidates.push_back(folder + "/" + std::string(bare_name));
  return candidates;
}

// The table keeps this address, so an entry must stay where it is for as long as the table is
// used.
DynEntryBase::DynEntryBase(DynTable& table, const char* name) : name_(name) {
  table.entries_.push_back(this);
}

// A missing entry does not stop the loop: it becomes null, even if it was bound before, and is
// listed in the report.
BindReport DynTable::bind(const DynLib& library, const EntryObserver& observer) {
  BindReport report;
  for (DynEntryBase* entry : entries_) {
    entry->address_ = library.symbol(entry->name_);
    if (entry->address_ != nullptr)
      ++report.bound;
    else
      report.missing.emplace_back(entry->name_);
    if (observer) observer(entry->name_, entry->address_ != nullptr);
  }
  return report;
}

void DynTable::unbind() noexcept {
  for (DynEntryBase* entry : entries_) entry->address_ = nullptr;
}

// Also true for a table without entries.
bool DynTable::all_bound() const noexcept {
  for (const DynEntryBase* entry : entries_)
    if (entry->address_ == nullptr) return false;
  return true;
}

}  // namespace kv
