// Selecting the device and mode, and loading the debug library for them.
#include <sys/stat.h>

#include <string>

#include "kv/engine/target_state.h"
#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/session/session_menu_hooks.h"
#include "kv/session/trim_settings.h"
#include "kv/trace_log.h"
#include "load_settings.h"

namespace kv::session {
namespace {

// Shown when a session numbered above 1 can't open its library even after copying it.
constexpr const char* kSecondSessionRefused =
    "Can't create debug session. Only two simultaneous in-circuit debug sessions may be run concurrently. "
    "Only "
    "one simulation session may be run at a time.";

// Both sides of a device name comparison go through this, so case and outer blanks don't matter.
std::string upper_trimmed(std::string_view text) { return upper_case(trim_string(text)); }

// Returns null for NONE, NOMODE and out-of-range modes. Callers that dereference the result must
// first make sure the mode lies between FULLSIM and DUV.
const kv_short_string_50* library_name_of(const DeviceRecord& device, current_debug_mode_type mode) {
  switch (mode) {
    case FULLSIM:
      return &device.full_simulation_library;
    case GENSIM:
      return &device.cpu_simulation_library;
    case ICS:
      return &device.in_circuit_simulation_library;
    case DUV:
      return &device.in_circuit_debug_library;
    default:
      return nullptr;
  }
}

// Only the success of stat counts, so a directory of that name also passes.
bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A name that may not be opened counts as present, so the open refuses it with its error line.
bool library_present(const DeviceRecord& device, current_debug_mode_type mode) {
  // An empty name means the device has no library for this mode. The file is looked up under its
  // unnumbered name even in later sessions, because their numbered copies are made from it.
  const std::string_view name = text_of(*library_name_of(device, mode));
  if (name.empty()) return false;
  if (!plain_library_name(name)) return true;
  return file_exists(session_core().support_folder + std::string(name));
}

// The two simulation modes stand in for each other: FULLSIM requested with only the CPU simulation
// library present becomes GENSIM, and the reverse. With neither present the request comes back
// unchanged, and settle_mode then refuses it.
current_debug_mode_type settle_simulation_mode(const DeviceRecord& device, current_debug_mode_type mode) {
  if (mode == FULLSIM && !library_present(device, FULLSIM) && library_present(device, GENSIM)) return GENSIM;
  if (mode == GENSIM && !library_present(device, GENSIM) && library_present(device, FULLSIM)) return FULLSIM;
  return mode;
}

// The fatal flag makes the forwarding routines inactive; Do_Load_Library clears it once a later
// load has bound its init_interface.
void fail_load() {
  session_core().init_failed = true;
  set_vesk_fatal_error(true);
}

bool settle_mode(const DeviceRecord& device, current_debug_mode_type requested) {
  SessionCore& core = session_core();
  const current_debug_mode_type mode = settle_simulation_mode(device, requested);
  // This test and the NONE test below keep library_present away from modes without a library name,
  // where it would dereference null.
  if (mode > DUV) {
    host_error_writeln("No Mode currently loaded.");
    fail_load();
    return false;
  }
  if (mode != NONE && !library_present(device, mode)) {
    debug_log("Error Finding DLL for " + debug_mode_long_name(mode) +
              " mode, switching to different debug mode.");
    fail_load();
    return false;
  }
  // Stored only after both checks, so a refused request leaves the previous mode in place.
  core.current_debug_mode = mode;
  // NONE is a valid choice that needs no library; the target state reports that no debug interface
  // is there.
  if (mode == NONE) engine::push_target_state(engine::tgt_DebugInterfaceNotDetected, "");
  return true;
}

bool open_debug_library(const std::string& name) {
  SessionCore& core = session_core();
  const std::string path = core.support_folder + name;
  const std::string numbered = numbered_library_path(path, core.session_number);
  debug_log("Actual Loading library " + numbered);
  // A name that isn't a plain file name is never opened or copied; it falls through to the error
  // line below.
  const bool allowed = plain_library_name(name);
  bool opened = allowed && core.debug_library.open(numbered, SymbolBinding::lazy);
  // A later session needs its own file. The first open succeeds if the numbered copy already
  // exists; otherwise the copy is made from the unnumbered library and opened once more. Session 1
  // has nothing to copy, so its failure gives just the error line.
  if (allowed && !opened && core.session_number > 1) {
    copy_library_file(path, numbered);
    opened = core.debug_library.open(numbered, SymbolBinding::lazy);
    if (!opened) hostlink::KVMessageDlg(true, kSecondSessionRefused, hostlink::mtError, {hostlink::mbOK}, 0);
  }
  // Runs whether or not the debug library opened; unload_library closes it again.
  open_resident_prog_library(core.Current_device_number);
  if (!opened) host_error_writeln("Error  while loading DLL : " + path);
  return opened;
}

// A missing entry is only warned about here. The caller decides whether the load can go on, by
// checking init_interface. The dialog entries are bound for the in-circuit modes alone, so a
// simulation library gives no warnings about them.
void bind_debug_entries() {
  SessionCore& core = session_core();
  const auto warn_missing = [](const char* name, bool found) {
    if (!found && !debug_entry_is_optional(name))
      host_error_writeln(std::string("DLL Load Warning : ") + name + " not assigned().");
  };
  core.debug.bind(core.debug_library, warn_missing);
  if (core.current_debug_mode != FULLSIM && core.current_debug_mode != GENSIM)
    core.dialog.bind(core.debug_library, warn_missing);
}

// Entries are unbound before the library closes, so that none of them still points into unloaded
// code.
void close_debug_library() {
  SessionCore& core = session_core();
  core.debug.unbind();
  core.dialog.unbind();
  core.debug_library.close();
  core.debug_loaded = false;
}

// Called before init_interface, so the library can already write to the session's log while it
// starts. Does nothing when the log is off or the library lacks special_features, which is an
// optional entry.
void hand_down_debug_log() {
  SessionCore& core = session_core();
  if (!debug_log_active() || !core.debug.special_features.bound()) return;
  debug_log("Special Features UNITVESK(DEBUG) 77007700 call to lower level - start");
  void (*sink)(const char*) = &session_debug_log_sink;
  // The feature takes a void pointer, so the sink's address is cast; the library must call it with
  // the sink's exact signature.
  core.debug.special_features(KV_FEATURE_ATTACH_DEBUG_OUTPUT, 1, reinterpret_cast<void*>(sink));
  debug_log("Special Features UNITVESK(DEBUG) - Call End");
}

void announce_mode(current_debug_mode_type mode) {
  switch (mode) {
    case FULLSIM:
      host_status_writeln("Mode is Full Chip Simulation.");
      break;
    case GENSIM:
      host_status_writeln("Mode is CPU Only Simulation.");
      break;
    case ICS:
      host_status_writeln("Mode is In-Circuit Simulation.");
      break;
    case DUV:
      host_status_writeln("Mode is In-Circuit Debug.");
      break;
    default:
      break;
  }
}

}  // namespace

// Returns a number counted from 1, or 0 when nothing matches. Either the device's name or its
// requested name may match.
std::uint32_t find_device_number(std::string_view name) {
  const std::int32_t count = device_count();
  // An empty name is turned away early, since it would otherwise match a record with an empty
  // requested name.
  if (name.empty() || count <= 0) return 0;
  debug_log("devices_flat_list.numitem=" + std::to_string(count));
  debug_log("Looking for device name '" + std::string(name) + "' :");
  const std::string wanted = upper_trimmed(name);
  std::uint32_t found = 0;
  // The scan goes on after a match, so if devices 3 and 7 both match, the result is 7.
  for (std::int32_t i = 1; i <= count; ++i) {
    const DeviceRecord* device = device_by_number(i);
    const std::string device_name(text_of(device->name));
    if (upper_trimmed(device_name) == wanted || upper_trimmed(text_of(device->requested_name)) == wanted) {
      found = static_cast<std::uint32_t>(i);
      debug_log("FOUND! Device name is '" + device_name + "' , number should be  " + std::to_string(i));
    } else {
      debug_log("Not a match for '" + device_name + "' , number is " + std::to_string(found));
    }
  }
  return found;
}

bool Do_Load_Library(std::string_view device_name, current_debug_mode_type requested_mode) {
  SessionCore& core = session_core();
  debug_log("Do_Load_Library(" + std::string(device_name) + ") - (internal)");
  // The old library must go first: the steps below replace the device and mode that it was loaded
  // for.
  unload_library();
  core.Current_device_number = find_device_number(device_name);
  debug_log("Current_device_number is " + std::to_string(core.Current_device_number));
  DeviceRecord* device = device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  if (device == nullptr) {
    host_error_writeln("No Device currently loaded.");
    return false;
  }
  if (core.vesk_data != nullptr) {
    // The libraries and the trim settings read the selected device through the record.
    core.vesk_data->device = as_shared_device(device);
    read_library_load_settings(*core.vesk_data, text_of(device->name));
  }
  rename_first_menu_entry("Device : " + std::string(text_of(device->requested_name)) + '\0');
  // Must come before the library is opened, because it may swap the simulation mode, and the
  // library name is then taken from the settled mode.
  if (!settle_mode(*device, requested_mode)) return false;
  rebuild_session_menus();
  host_write_setting("", "DEVICE", "CHIPMODE", text_of(device->name));
  // Success without a library: debug_loaded stays false, so the forwarding routines remain
  // inactive.
  if (core.current_debug_mode == NONE) return true;

  if (!open_debug_library(std::string(text_of(*library_name_of(*device, core.current_debug_mode)))))
    return false;
  bind_debug_entries();
  // Nothing can start this library: leave no file and no entries behind.
  if (!core.debug.init_interface.bound()) {
    close_debug_library();
    return false;
  }
  hand_down_debug_log();
  // Both flags are set before init_interface runs, so forwarding routines called during start-up
  // are already active.
  core.debug_loaded = true;
  set_vesk_fatal_error(false);
  // Trim settings apply to in-circuit debugging only and go in before the library starts.
  if (core.current_debug_mode == DUV && core.vesk_data != nullptr) Apply_Trim_Parameters(*core.vesk_data);
  if (!core.debug.init_interface(core.callbacks, core.core_mode)) {
    remove_session_menus();
    host_status_writeln("Unable to initialize KVDebug.");
    return false;
  }
  // Needs a started library, so it waits until init_interface has succeeded.
  forward_debug_add_low_level_menus();
  host_status_writeln("Device is " + std::string(text_of(device->name)));
  announce_mode(core.current_debug_mode);
  return true;
}

void unload_library() {
  SessionCore& core = session_core();
  debug_log("unload_library  search key = 382134");
  // The library gets its closing call while it is still loaded and its entries are bound; after
  // close_debug_library that call could no longer reach it.
  core.debug.close_interface();
  close_debug_library();
  remove_session_menus();
  unload_prog_library();
  close_resident_prog_library();
  debug_log("Finished unload_library 382134");
}

}  // namespace kv::session
