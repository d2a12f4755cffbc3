// Loading, binding and unloading kelvane_core3.so.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host_link_state.h"
#include "kv/host_link_library.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/time_base.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::hostlink {
namespace host_link_detail {
namespace {

// dlsym on a handle also searches the library's dependencies: an entry the
// library lacks can come back from libc ("shutdown"). Only the library's own
// definitions count.
bool defined_in(const DynLib& library, const char* name) {
  // dladdr names the file that holds the address. Comparing with equivalent rather than by text
  // accepts two spellings or a symlink of the same file, and the error_code form turns a file
  // system error into false instead of an exception.
  void* address = library.symbol(name);
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  std::error_code error;
  return std::filesystem::equivalent(info.dli_fname, library.path(), error);
}

bool bind_entries(HostLinkState& s) {
  bool complete = true;
  s.entries.bind(s.library, [&](const char* name, bool found) {
    // One missing or foreign entry is enough to reject the library, but the callback does not end
    // the binding, so each entry reported as missing gets its own log line.
    if (found && defined_in(s.library, name)) return;
    debug_log(std::string(name) + " not found in Kelvane USB DLL.");
    complete = false;
  });
  return complete;
}

void close_library(HostLinkState& s) {
  // Entries are unbound while the library they point into is still open.
  s.entries.unbind();
  s.library.close();
}

// Closes the library without its shutdown call.
void reset_to_unloaded(HostLinkState& s) {
  close_library(s);
  // Both folders and the event callback are left as they were; only the link's own progress is
  // reset.
  s.loaded = s.load_failed = s.connected = s.exchange_pause = false;
  s.session_number = 0;
}

}  // namespace

HostLinkState& host_link_state() {
  static UnitState<HostLinkState> state{&reset_to_unloaded};
  return *state;
}

std::string support_folder_of(const HostLinkState& s) {
  return s.support_folder.empty() ? get_support_folder().str() : s.support_folder;
}

// The library folder's two places, the support folder's two, then the system folders.
std::vector<std::string> core3_candidates(const HostLinkState& s) {
  // With library_folder "x/" the relative order is x/name, x/Kelvane/name, name, Kelvane/name. The
  // order matters because load_core3_library keeps the first candidate that opens and binds.
  const std::string name = core3::kLibraryFileName;
  const std::string kelvane = "Kelvane/" + name;
  std::vector<std::string> below_support;
  if (!s.library_folder.empty()) {
    below_support.push_back(s.library_folder + name);
    below_support.push_back(s.library_folder + kelvane);
  }
  below_support.push_back(name);
  below_support.push_back(kelvane);
  const std::string support = support_folder_of(s);
  std::vector<std::string> order;
  // A place for which folder_library gives no path is dropped and is never tried or logged as a
  // candidate.
  for (const std::string& relative : below_support)
    if (std::optional<std::string> candidate = folder_library(support, relative)) order.push_back(*candidate);
  for (std::string& candidate : system_library_candidates(name)) order.push_back(std::move(candidate));
  return order;
}

// A candidate counts only when it opens and all its entries bind; otherwise it is closed again
// before the next is tried. Success sets loaded but makes no connection, which is left to
// host_link_connect.
bool load_core3_library() {
  HostLinkState& s = host_link_state();
  for (const std::string& candidate : core3_candidates(s)) {
    close_library(s);
    debug_log("Loading Javalink DLL (" + candidate + ")...");
    if (s.library.open(candidate) && bind_entries(s)) {
      debug_log("Load Java Library Successful!!!! (" + candidate + ").");
      s.loaded = true;
      return true;
    }
    // Has to come before the close: a library still open here failed for its entries, already
    // logged by bind_entries, so last_error is added only when the opening itself failed.
    debug_log("Load Java Library Failed (" + candidate + ")." +
              (s.library.is_open() ? std::string() : " " + s.library.last_error()));
    close_library(s);
  }
  debug_log("Javalink : DLL Load has failed (all attempts)");
  debug_log("Javalink : location = " + support_folder_of(s));
  debug_log("Javalink : location = " + support_folder_of(s) + "Kelvane/");
  debug_log(std::string("Javalink : location = ") + core3::kLibraryFileName);
  // Makes host_link_connect give up at once from now on, instead of searching all the places again
  // for each dialog.
  s.load_failed = true;
  return false;
}

}  // namespace host_link_detail

// Takes effect at the next load; a library already loaded stays. The support folder is kept even
// when the second folder is refused, and that folder is cleared first, so a refused or blank one
// leaves none set.
bool set_host_link_library_folders(std::string_view support_folder, std::string_view folder) {
  host_link_detail::HostLinkState& s = host_link_detail::host_link_state();
  s.support_folder = std::string(support_folder);
  std::string& kept = s.library_folder;
  kept.clear();
  const std::string text = trim_string(folder);
  if (text.empty()) return true;
  const std::filesystem::path path(text);
  // Compares whole path components: "a/../b" is refused, while "a..b" is an ordinary name.
  const bool climbs =
      std::any_of(path.begin(), path.end(), [](const std::filesystem::path& part) { return part == ".."; });
  if (path.has_root_path() || climbs) {
    debug_log("Javalink : library folder refused (absolute or with \"..\"): " + text);
    return false;
  }
  // core3_candidates appends the file name directly, so the kept folder must end in a slash: "x"
  // becomes "x/".
  kept = text.back() == '/' ? text : text + "/";
  return true;
}

// The order is shutdown, wait, close, since the shutdown entry lies in the library being closed.
// An exception from shutdown does not stop the unload. Clearing load_failed at the end lets a
// later host_link_connect try again, even when nothing was loaded.
void unload_javalink_library() {
  host_link_detail::HostLinkState& s = host_link_detail::host_link_state();
  if (s.loaded) {
    debug_log("CORBA DLL shutdown call - start");
    try {
      s.entries.shutdown(s.session_number);
    } catch (...) {
      s.session_number = 0;
    }
    // The service needs the time to let go of the session before the code goes.
    sleep_ms(500);
    debug_log("CORBA DLL shutdown call - end");
    debug_log("CORBA DLL unload call - start");
    host_link_detail::close_library(s);
    debug_log("CORBA DLL unload call - end");
  }
  s.session_number = 0;
  s.loaded = false;
  s.connected = false;
  s.load_failed = false;
}

}  // namespace kv::hostlink
