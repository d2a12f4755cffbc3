// Loading of kelvane_serialcm2.so and its process-wide binding state.
#include "serial_library_state.h"

#include <exception>

#include "kv/host_settings.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::serial {

using serial_detail::state;

namespace {

// Entries are unbound before the library closes, because a DynLib does not know the tables bound
// to it; in the other order they would briefly hold addresses into an unloaded library.
void forget_library(serial_detail::SerialLibraryState& s) {
  s.entries.unbind();
  s.library.close();
}

// The entry table stays tied to its state: the library closes, the entries unbind.
void reset_to_unloaded(serial_detail::SerialLibraryState& s) {
  forget_library(s);
  s.loaded = false;
  s.load_failed = false;
  s.pending_rts.reset();
  s.pending_dtr.reset();
}

}  // namespace

namespace serial_detail {

SerialLibraryState& state() {
  static UnitState<SerialLibraryState> s{&reset_to_unloaded};
  return *s;
}

}  // namespace serial_detail

namespace {

bool attempt_load(serial_detail::SerialLibraryState& s, const std::string& path) {
  // Drops what the previous candidate left behind, since one that opened with entries missing is
  // still open at this point.
  forget_library(s);
  try {
    if (!s.library.open(path)) {
      debug_log("Serial library not loaded from " + path + " : " + s.library.last_error());
      return false;
    }
    BindReport report = s.entries.bind(s.library, [](const char* name, bool found) {
      if (!found) debug_log(std::string("FUNCTION NOT FOUND : ") + name);
    });
    // One missing entry is enough to reject the file, so after a successful load every entry is
    // bound.
    return report.complete();
  } catch (const std::exception& e) {
    debug_log(std::string("Serial library load exception : ") + e.what());
    forget_library(s);
    return false;
  }
}

}  // namespace

bool load_serial_library() {
  serial_detail::SerialLibraryState& s = state();
  if (s.loaded) return true;
  // A failed search is remembered, so later calls return at once instead of walking the paths
  // again.
  if (s.load_failed) return false;
  for (const std::string& path : library_search_order(kSerialLibraryName)) {
    if (attempt_load(s, path)) {
      s.loaded = true;
      debug_log("Serial library loaded : " + path);
      return true;
    }
  }
  // The last candidate may have opened and then been rejected for a missing entry.
  forget_library(s);
  s.load_failed = true;
  debug_log(std::string("Serial library not loaded : ") + kSerialLibraryName);
  return false;
}

bool serial_library_loaded() { return state().loaded; }

void finish_serial_library() {
  serial_detail::SerialLibraryState& s = state();
  forget_library(s);
  s.loaded = false;
  s.pending_rts.reset();
  s.pending_dtr.reset();
  // Marking the load as failed makes a later load_serial_library return false rather than open the
  // library again.
  s.load_failed = true;
}

std::vector<std::string> serial_entry_names() {
  std::vector<std::string> names;
  for (const DynEntryBase* entry : state().entries.entries()) names.emplace_back(entry->name());
  return names;
}

}  // namespace kv::serial
