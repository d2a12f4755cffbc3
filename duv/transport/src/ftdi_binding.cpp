// Loading the D2XX library and binding its entries by name.
#include <exception>

#include "ftdi_entries.h"
#include "kv/host_services.h"
#include "kv/transport/internal/transport_reset.h"

namespace kv {
namespace ftdi_detail {
FtdiState& state() {
  static FtdiState s;
  return s;
}
}  // namespace ftdi_detail

using ftdi_detail::state;

bool load_ftdi_library(const std::string& file_name) {
  unload_ftdi_library();
  auto& s = state();
  if (!s.library.open(file_name)) return false;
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

std::size_t ftdi_bound_entry_count() {
  std::size_t n = 0;
  for (const DynEntryBase* entry : state().entries.entries()) n += entry->bound() ? 1 : 0;
  return n;
}

void finalize_ftdi_unit() {
  ftdi_close_device();
  unload_ftdi_library();
}

namespace internal {
void reset_ftdi_unit() {
  unload_ftdi_library();
  auto& s = state();
  s.serials = {};
  s.descriptions = {};
  s.device_count = 0;
  s.enumerated = false;
  s.handle = nullptr;
  s.device_open = false;
  s.last_status = kFtStatusNotLoaded;
}
}  // namespace internal

}  // namespace kv
