// Finding, loading and binding libusb 0.1, and the wrappers of the calls the
// probe stack makes.
#include "kv/usb/libusb_binding.h"

#include "kv/dyn_lib.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"
#include "kv/usb/usb_device_access.h"
#include "libusb_entries.h"

namespace kv::usb {
namespace {

// Keeps one process-wide record of the loaded libusb file and its bound entries, and sends each
// library call through it. Loading tries candidate paths in turn; each attempt starts from the
// unloaded state, opens the file, binds its entries and marks it usable only if none is missing.
// The wrappers at the end check that mark before they touch the entry table, so calling them
// before a load or after an unload is harmless and gives the failure value.
struct LibusbBindingState {
  DynLib library;
  LibusbEntries entries;
  bool loaded = false;
  bool usable = false;
  std::size_t bound = 0;
};

// The entry table stays tied to its state: the library closes, the entries unbind.
void reset_to_unloaded(LibusbBindingState& s) {
  // Unbinding comes before closing, so no entry is left pointing into a library that is already
  // gone.
  s.entries.unbind();
  s.library.close();
  s.loaded = false;
  s.usable = false;
  s.bound = 0;
}

LibusbBindingState& state() {
  static UnitState<LibusbBindingState> s{&reset_to_unloaded};
  return *s;
}

const LibusbEntries& api() { return state().entries; }

void append(std::vector<std::string>& order, std::vector<std::string> more) {
  for (std::string& candidate : more) order.push_back(std::move(candidate));
}

}  // namespace

std::vector<std::string> libusb_search_order(bool libusb1_present) {
  std::vector<std::string> order;
  if (libusb1_present) append(order, system_library_candidates(kOwnLibusbFileName));
  append(order, library_search_order(kLibusbFileName));
  return order;
}

bool libusb1_available() {
  for (const std::string& candidate : system_library_candidates(kLibusb1FileName))
    if (DynLib::loadable(candidate)) return true;
  return false;
}

bool load_libusb_from(const std::vector<std::string>& candidates) {
  // A rejected file needs no cleanup here, since the next attempt unloads it first. When the last
  // candidate opens but lacks an entry, it stays loaded though not usable.
  for (const std::string& candidate : candidates)
    if (load_libusb_file(candidate)) return true;
  write_status_line("Unable to load libusb-0.1.so.4");
  return false;
}

void load_libusb() { load_libusb_from(libusb_search_order(libusb1_available())); }

bool load_libusb_file(const std::string& file_name) {
  unload_libusb();
  LibusbBindingState& s = state();
  if (s.library.open(file_name)) {
    s.loaded = true;
    // Set before binding because the callback only ever clears it. With one of the 24 entries
    // missing, one line is written and the file ends loaded, not usable, with 23 bound.
    s.usable = true;
    BindReport report = s.entries.bind(s.library, [&s](const char* name, bool found) {
      if (found) return;
      write_status_line(std::string("FUNCTION NOT FOUND : ") + name);
      s.usable = false;
    });
    s.bound = report.bound;
  } else if (debug_log_active()) {
    debug_log("LIBUSB Error " + std::to_string(s.library.last_errno()) +
              " while loading library : " + file_name);
    debug_log("LIBUSB loader : " + s.library.last_error());
  }
  // Reached on both paths: a file that opened but lacks an entry logs the failure line without the
  // loader's error lines.
  if (debug_log_active())
    debug_log((s.usable ? "LIBUSB Load Successful.(" : "LIBUSB Load Failure.(") + file_name + ")");
  return s.usable;
}

// Opened devices are not closed here; close_libusb does that first.
void unload_libusb() { reset_to_unloaded(state()); }

void close_libusb() {
  // Must precede the unload: closing a device goes through the bound entries, and afterwards
  // libusb_close would return -1 without reaching the library.
  libusb_close_all_devices();
  unload_libusb();
}

bool libusb_loaded() { return state().loaded; }
bool libusb_usable() { return state().usable; }
std::string libusb_loaded_path() { return state().loaded ? state().library.path() : std::string(); }
std::size_t libusb_bound_entry_count() { return state().bound; }

void libusb_init() {
  if (libusb_usable()) api().usb_init();
}

// The library returns the number of changes since the last call, so 0 from an unusable library
// reads as nothing new.
int libusb_find_busses() { return libusb_usable() ? api().usb_find_busses() : 0; }

int libusb_find_devices() { return libusb_usable() ? api().usb_find_devices() : 0; }

// Null is also how an empty bus list looks, so a walk over it simply ends.
LibusbBus* libusb_get_busses() { return libusb_usable() ? api().usb_get_busses() : nullptr; }

LibusbDeviceHandle* libusb_open(LibusbDevice* device) {
  return libusb_usable() ? api().usb_open(device) : nullptr;
}

int libusb_close(LibusbDeviceHandle* handle) { return libusb_usable() ? api().usb_close(handle) : -1; }

// The 0.1 API takes a non-const buffer for writes too; it only reads it.
int libusb_bulk_write(LibusbDeviceHandle* handle, int endpoint, const std::uint8_t* bytes, int size,
                      int timeout_ms) {
  if (!libusb_usable()) return -1;
  return api().usb_bulk_write(handle, endpoint, reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes)),
                              size, timeout_ms);
}

int libusb_bulk_read(LibusbDeviceHandle* handle, int endpoint, std::uint8_t* bytes, int size,
                     int timeout_ms) {
  // The library returns the bytes moved or a negative error, so -1 stays distinct from a transfer
  // of 0 bytes.
  if (!libusb_usable()) return -1;
  return api().usb_bulk_read(handle, endpoint, reinterpret_cast<char*>(bytes), size, timeout_ms);
}

int libusb_claim_interface(LibusbDeviceHandle* handle, int interface_number) {
  return libusb_usable() ? api().usb_claim_interface(handle, interface_number) : -1;
}

int libusb_release_interface(LibusbDeviceHandle* handle, int interface_number) {
  return libusb_usable() ? api().usb_release_interface(handle, interface_number) : -1;
}

int libusb_clear_halt(LibusbDeviceHandle* handle, std::uint16_t endpoint) {
  return libusb_usable() ? api().usb_clear_halt(handle, endpoint) : -1;
}

}  // namespace kv::usb
