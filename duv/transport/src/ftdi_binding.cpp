// Loading the D2XX library and binding its entries by name.
#include <exception>

#include "ftdi_entries.h"
#include "kv/host_services.h"
#include "kv/unit_state.h"

namespace kv::transport {
namespace ftdi_detail {
namespace {

// The entry table stays tied to its state: unloading unbinds it.
void reset_to_unloaded(FtdiState& s) {
  unload_ftdi_library();
  s.serials = {};
  s.descriptions = {};
  s.device_count = 0;
  s.enumerated = false;
  s.handle = nullptr;
  s.device_open = false;
  s.last_status = kFtStatusNotLoaded;
}

}  // namespace

FtdiState& state() {
  static UnitState<FtdiState> s{&reset_to_unloaded};
  return *s;
}
}  // namespace ftdi_detail

using ftdi_detail::state;

bool load_ftdi_library(const std::string& file_name) {
  // Loading again starts from an unbound, closed library, so a failed open leaves the old one
  // unloaded too.
  unload_ftdi_library();
  auto& s = state();
  if (!s.library.open(file_name)) return false;
  // Set before binding because the callback below only ever clears it. One missing entry is enough
  // to make the load fail: call() then refuses to run an entry, although the library itself stays
  // open.
  s.loaded = true;
  try {
    s.entries.bind(s.library, [&](const char* name, bool found) {
      if (found) return;
      write_status_line(std::string(name) + std::string(kFtdiMissingEntrySuffix));
      s.loaded = false;
    });
  } catch (const std::exception&) {
    s.entries.unbind();
    s.library.close();
    s.loaded = false;
  }
  return s.loaded;
}

void unload_ftdi_library() {
  auto& s = state();
  s.entries.unbind();
  s.library.close();
  s.loaded = false;
}

bool ftdi_loaded() { return state().loaded; }

// Counts table entries, not distinct names: FT_ListDevices is bound twice and counts as two.
std::size_t ftdi_bound_entry_count() {
  std::size_t n = 0;
  for (const DynEntryBase* entry : state().entries.entries()) n += entry->bound() ? 1 : 0;
  return n;
}

void finalize_ftdi_unit() {
  // The device is closed first because FT_Close is reached through the library; after the unload
  // call() would no longer run it.
  ftdi_close_device();
  unload_ftdi_library();
}

}  // namespace kv::transport
