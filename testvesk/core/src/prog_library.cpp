// The programming library: loaded on demand in in-circuit debug mode, and a
// resident handle that keeps its file mapped between programming runs.
#include <sys/stat.h>

#include <string>

#include "kv/host_record_binding.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/option_fields.h"
#include "kv/session/session_core.h"
#include "kv/session/trim_settings.h"
#include "kv/trace_log.h"

namespace kv::session {
namespace {

// Any existing path passes, a directory included; whether the file can be loaded shows only when
// it is opened.
bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string trimmed(const kv_short_string_50& text) { return trim_string(text_of(text)); }

// A name from the description file that may be opened beside it.
bool present_in(const std::string& folder, const std::string& name) {
  // The folder and the name are joined as they are, so the folder must end in a slash. Names with
  // a slash or ".." are refused, which keeps the file directly inside that folder.
  return !name.empty() && plain_library_name(name) && file_exists(folder + name);
}

// Writes the line to the host, records the code and returns false, so a failing check can end with
// a single return statement.
bool refuse(std::int32_t code, std::string_view line) {
  host_error_writeln(line);
  session_core().programming_error_code = code;
  return false;
}

// A selected alternative algorithm replaces the device's own ones entirely: if its file is missing
// the load is refused, with no falling back to the description file.
bool algorithm_files_found(const DeviceRecord& device, vesk_data_struct* state) {
  SessionCore& core = session_core();
  if (state != nullptr && use_alternative_algorithm(*state) != 0) {
    if (file_exists(std::string(text_of(alternative_algorithm_path(*state))))) return true;
    return refuse(993, "Selected alternative programming algorithm not found.");
  }
  const std::uint8_t index = state != nullptr ? algorithm_index(*state) : 0;
  // Indexes from 1 to kMaxAlternativeAlgorithms - 1 pick an alternative, stored one place lower:
  // index 1 reads element 0. Index 0, a missing state record and larger values use the main
  // algorithm, which keeps the array access in range.
  const bool main_algorithm = index == 0 || index > kMaxAlternativeAlgorithms - 1;
  const std::string normal =
      trimmed(main_algorithm ? device.flash_algorithm : device.alternative_algorithms[index - 1]);
  const std::string high_speed =
      trimmed(main_algorithm ? device.high_speed_flash_algorithm
                             : device.alternative_high_speed_algorithms[index - 1]);
  if (normal.empty() && high_speed.empty())
    return refuse(993, "Programming algorithm not found for this device.");
  std::string folder = core.description_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // One of the two files is enough. Code 993 above means that the device names no algorithm, 994
  // that neither named file was found.
  if (!present_in(folder, normal) && !present_in(folder, high_speed))
    return refuse(994, "Programming algorithm not found for this device.");
  return true;
}

// Passes the session's log function to the library as a plain pointer, so the library has to call
// it with exactly this signature. Nothing happens while the debug log is off.
void hand_down_debug_log() {
  SessionCore& core = session_core();
  if (!debug_log_active() || !core.prog.prog_special_features.bound()) return;
  debug_log("Special Features UNITVESK(PROG) 77007700 call to lower level - start");
  void (*sink)(const char*) = &session_debug_log_sink;
  core.prog.prog_special_features(KV_PROG_FEATURE_ATTACH_DEBUG_OUTPUT, 1, reinterpret_cast<void*>(sink));
  debug_log("Special Features UNITVESK(PROG) - Call End");
}

}  // namespace

bool load_prog_library() {
  SessionCore& core = session_core();
  // Stands until a refusal puts in its own code or the load succeeds with 0. A failed open or a
  // missing prog_init_interface sets no code, so 998 remains.
  core.programming_error_code = 998;
  if (core.current_debug_mode != DUV) return refuse(990, "PROG Library can only be loaded in DUV Mode.");
  const DeviceRecord* device = device_by_number(static_cast<std::int32_t>(core.Current_device_number));
  if (device == nullptr) return refuse(991, "PROG Library can only be loaded for a valid Device.");
  if (trimmed(device->programming_library).empty()) {
    refuse(992, "Programming not supported by this device mode.");
    hostlink::KVMessageDlg(true, "Error - Flash programming not supported for selected processor.",
                           hostlink::mtError, {hostlink::mbOK}, 0);
    return false;
  }
  if (!algorithm_files_found(*device, core.vesk_data)) return false;
  const std::string name = trimmed(core.expert_programmer_running ? device->interactive_programming_library
                                                                  : device->programming_library);
  // Unlike the description folder, this one gets no slash added and must already end in one.
  const std::string path = core.support_folder + name;
  if (!present_in(core.support_folder, name)) return refuse(995, "Programming DLL " + path + " not found.");
  // The checks that can refuse come before this point, so a refused load leaves the previous
  // library in place. The unload must precede the open, since both libraries use the same handle
  // and entry table.
  unload_prog_library();
  forward_save_connection_information_to_ini();
  if (!core.dll_prog_handle.open(path, SymbolBinding::lazy)) {
    host_error_writeln("Error - Unable to load Programming DLL : " + path);
    return false;
  }
  // Set as soon as the file is open, so that a later unload closes the handle even if the load
  // gives up below for want of prog_init_interface.
  core.prog_loaded = true;
  // A missing entry only produces a warning here; prog_init_interface is the one whose absence
  // ends the load.
  core.prog.bind(core.dll_prog_handle, [](const char* entry, bool found) {
    if (!found) host_error_writeln(std::string("DLL Load Warning : ") + entry + " not assigned().");
  });
  if (!core.prog.prog_init_interface.bound()) return false;
  // Comes before the interface is initialised, so the library already has the log function during
  // its own start.
  hand_down_debug_log();
  core.programming_error_code = 0;
  core.high_speed_algorithm = false;
  core.prog.prog_init_interface(core.callbacks, static_cast<std::int32_t>(core.core_mode));
  if (core.vesk_data != nullptr) Apply_Trim_Parameters(*core.vesk_data);
  core.prog.prog_add_low_level_menus();
  return true;
}

// The order matters: the library closes its interface while its code is still mapped, and the
// entries are unbound before the handle goes, so none is left pointing into unmapped code.
// load_prog_library calls this even when nothing is loaded, hence the test of prog_loaded.
void unload_prog_library() {
  SessionCore& core = session_core();
  debug_log("unload_prog_library");
  debug_log("Calling dll_prog_close_interface...");
  core.prog.prog_close_interface();
  debug_log("Calling freelibrary(dll_prog_handle)...");
  core.prog.unbind();
  if (core.prog_loaded) core.dll_prog_handle.close();
  debug_log("Freelibrary completed.");
  core.prog_loaded = false;
}

// An unknown device or an unusable name ends this without a message or an error code, so the
// caller learns nothing of it. It has a handle of its own, which unload_prog_library does not
// touch.
void open_resident_prog_library(std::uint32_t device_number) {
  SessionCore& core = session_core();
  const DeviceRecord* device = device_by_number(static_cast<std::int32_t>(device_number));
  if (device == nullptr) return;
  const std::string name = trimmed(device->programming_library);
  if (name.empty() || !plain_library_name(name)) return;
  core.resident_prog_library.open(core.support_folder + name, SymbolBinding::lazy);
}

void close_resident_prog_library() { session_core().resident_prog_library.close(); }

}  // namespace kv::session
