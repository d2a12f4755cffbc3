// Binding of outside libraries loaded by name.
//
// DynLib owns one dlopen handle. A unit declares the entries it needs as a
// table of typed entries, each with the value that a call returns while the
// entry is not bound; calling an unbound entry never calls anything:
//
//   struct SerialApi : kv::DynTable {
//     kv::DynEntry<int(int, int)> InitPort{*this, "InitPort", -1};
//     kv::DynEntry<void(int)> ClosePort{*this, "ClosePort"};
//   };
//   SerialApi api;
//   kv::DynLib lib;
//   if (lib.open_first(kv::library_search_order("kelvane_serialcm2.so")))
//     api.bind(lib, [](const char* name, bool found) { if (!found) kv::debug_log(...); });
//   int rc = api.InitPort(1, 2);   // -1 when InitPort is missing
//
// Unbind a table before its library is closed: a DynLib does not know the
// tables bound to it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv {

enum class SymbolBinding { now, lazy };

class DynLib {
 public:
  DynLib() = default;
  ~DynLib();
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;
  DynLib(DynLib&& other) noexcept;
  DynLib& operator=(DynLib&& other) noexcept;

  // Opens one file (closing a library held before). The path is handed to the
  // dynamic loader as it is; RTLD_LOCAL always.
  bool open(const std::string& path, SymbolBinding binding = SymbolBinding::now);
  // Tries the candidates in the caller's order; the first that loads stays open.
  bool open_first(const std::vector<std::string>& candidates, SymbolBinding binding = SymbolBinding::now);
  void close() noexcept;

  bool is_open() const noexcept { return handle_ != nullptr; }
  // The path that loaded, or the last one tried.
  const std::string& path() const noexcept { return path_; }
  // The loader's message of the last failed open or symbol lookup.
  const std::string& last_error() const noexcept { return last_error_; }
  // The system error number saved at the last failed open (0 when none).
  int last_errno() const noexcept { return last_errno_; }

  // nullptr when the library is closed or has no such symbol.
  void* symbol(const char* name) const;

  // True when the file can be loaded; it is unloaded again at once.
  static bool loadable(const std::string& path);

 private:
  void* handle_ = nullptr;
  std::string path_;
  mutable std::string last_error_;
  int last_errno_ = 0;
};

// The absolute paths of a bare library file name in the fixed system library
// folders, in search order (the multiarch folders first). A name that holds a
// "/" gives no candidates. LD_LIBRARY_PATH and the loader's cache are not used.
std::vector<std::string> system_library_candidates(std::string_view bare_name);

class DynTable;

class DynEntryBase {
 public:
  DynEntryBase(const DynEntryBase&) = delete;
  DynEntryBase& operator=(const DynEntryBase&) = delete;

  const char* name() const noexcept { return name_; }
  bool bound() const noexcept { return address_ != nullptr; }

 protected:
  DynEntryBase(DynTable& table, const char* name);
  void* address_ = nullptr;

 private:
  friend class DynTable;
  const char* name_;
};

template <typename Signature>
class DynEntry;

template <typename R, typename... Args>
class DynEntry<R(Args...)> : public DynEntryBase {
  struct NoValue {};
  using Failure = std::conditional_t<std::is_void_v<R>, NoValue, std::remove_cv_t<R>>;

 public:
  using Function = R (*)(Args...);

  DynEntry(DynTable& table, const char* name, Failure failure_value) requires(!std::is_void_v<R>)
      : DynEntryBase(table, name), failure_(failure_value) {}
  DynEntry(DynTable& table, const char* name) requires(std::is_void_v<R>) : DynEntryBase(table, name) {}

  // Calls the bound entry, or gives the failure value without calling.
  R operator()(Args... args) const {
    if (address_ == nullptr) {
      if constexpr (std::is_void_v<R>)
        return;
      else
        return failure_;
    }
    return reinterpret_cast<Function>(address_)(args...);
  }
  Function get() const noexcept { return reinterpret_cast<Function>(address_); }

 private:
  [[no_unique_address]] Failure failure_{};
};

struct BindReport {
  std::size_t bound = 0;
  std::vector<std::string> missing;  // in table order
  bool complete() const noexcept { return missing.empty(); }
};

class DynTable {
 public:
  // Told of each entry in table order, after its lookup.
  using EntryObserver = std::function<void(const char* name, bool found)>;

  DynTable() = default;
  DynTable(const DynTable&) = delete;
  DynTable& operator=(const DynTable&) = delete;

  // Resolves every entry by name in declaration order; entries that are
  // missing stay unbound. Entries bound before are replaced.
  BindReport bind(const DynLib& library, const EntryObserver& observer = {});
  void unbind() noexcept;

  bool all_bound() const noexcept;
  std::size_t size() const noexcept { return entries_.size(); }
  const std::vector<DynEntryBase*>& entries() const noexcept { return entries_; }

 private:
  friend class DynEntryBase;
  std::vector<DynEntryBase*> entries_;
};

}  // namespace kv
