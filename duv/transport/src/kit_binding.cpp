// Loading the driver kit's library and the thin forwarders to it.
#include <exception>

#include "kit_entries.h"
#include "kv/host_settings.h"
#include "kv/unit_state.h"

namespace kv::transport {
namespace kit_detail {
namespace {

// The entry table stays tied to its state: unloading unbinds it.
void reset_to_unloaded(KitState& s) {
  unload_windriver_usb_library();
  s.library_name.clear();
  s.device = nullptr;
  s.registration = nullptr;
  s.last_status = 0;
  s.transfer_state = {};
  forget_kit_devices(s.devices);
}

}  // namespace

// Built on first use and shared by all the kit files; reset_to_unloaded is handed over as its
// reset routine. The forwarders below fetch it again on each call rather than holding a copy.
KitState& state() {
  static UnitState<KitState> s{&reset_to_unloaded};
  return *s;
}
}  // namespace kit_detail

using kit_detail::state;

// Binds the library at one path and returns whether it can be used. The unload comes first, so a
// failed open returns with loaded already false. The path is kept even when loading fails, because
// open_kit_devices shows it in its notice.
bool load_windriver_usb_library(const std::string& file_name) {
  auto& s = state();
  s.library_name = file_name;
  unload_windriver_usb_library();
  if (!s.library.open(file_name)) {
    wdusb_log("Driver kit library not loaded from " + file_name + " : " + s.library.last_error());
    return false;
  }
  s.loaded = true;
  try {
    std::size_t index = 0;
    s.entries.bind(s.library, [&](const char*, bool found) {
      // Entries are reported in declaration order, so the index alone tells required from
      // optional. A missing required entry clears loaded, while a missing stream call is only
      // counted. The library then stays open but unused, since the forwarders test loaded, and the
      // next load or unload closes it.
      if (!found && index < kKitRequiredEntryCount) s.loaded = false;
      ++index;
    });
  } catch (const std::exception&) {
    // A throw halfway through binding leaves some entries bound, so they are dropped before the
    // library they point into is closed.
    s.entries.unbind();
    s.library.close();
    s.loaded = false;
  }
  return s.loaded;
}

void unload_windriver_usb_library() {
  auto& s = state();
  s.entries.unbind();
  s.library.close();
  s.loaded = false;
}

bool kit_loaded() { return state().loaded; }

std::size_t kit_bound_entry_count() {
  std::size_t n = 0;
  for (const DynEntryBase* entry : state().entries.entries()) n += entry->bound() ? 1 : 0;
  return n;
}
const std::string& kit_library_name() { return state().library_name; }

// Every search path is tried for the first name before the second name is looked at, and the first
// usable library ends the search.
bool start_windriver_usb_path() {
  for (const char* name : {"libwdapi1002.so", "libwdapi920.so"})
    for (const std::string& path : library_search_order(name))
      if (load_windriver_usb_library(path)) return true;
  return false;
}

// The order matters: closing the device and releasing the registration both go through the bound
// Uninit entry, which does nothing once the library is unloaded.
void end_windriver_usb_path() {
  wdusb_close_device();
  auto& s = state();
  if (s.registration != nullptr) wdu_uninit(s.registration);
  s.registration = nullptr;
  kit_detail::forget_kit_devices(s.devices);
  unload_windriver_usb_library();
}

// Gives nullptr without a loaded kit, so a caller must test the text before printing it.
const char* wdu_stat2str(std::uint32_t status) {
  return state().loaded ? state().entries.Stat2Str(status) : nullptr;
}

std::uint32_t wdu_set_interface(WDU_DEVICE_HANDLE device, std::uint32_t interface_number,
                                std::uint32_t alternate) {
  return state().loaded ? state().entries.SetInterface(device, interface_number, alternate) : 0;
}

std::uint32_t wdu_reset_pipe(WDU_DEVICE_HANDLE device, std::uint32_t pipe) {
  return state().loaded ? state().entries.ResetPipe(device, pipe) : 0;
}

std::uint32_t wdu_transfer_bulk(WDU_DEVICE_HANDLE device, std::uint32_t pipe, std::uint32_t read,
                                std::uint32_t options, void* buffer, std::uint32_t size, std::uint32_t& moved,
                                std::uint32_t timeout_ms) {
  moved = 0;
  if (!state().loaded) return kKitNotLoadedStatus;
  WD_DWORD got = 0;
  const std::uint32_t status =
      state().entries.TransferBulk(device, pipe, read, options, buffer, size, &got, timeout_ms);
  // The kit's count is capped at the requested size, so callers can add it to an offset without
  // leaving their buffer: a reported 300 for a 256-byte request becomes 256.
  moved = std::min<std::uint32_t>(got, size);
  return status;
}

void wdu_uninit(WDU_DEVICE_HANDLE device) {
  if (state().loaded) state().entries.Uninit(device);
}

}  // namespace kv::transport
