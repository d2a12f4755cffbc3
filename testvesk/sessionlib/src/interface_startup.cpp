// Init_Interface: from the host's record to a loaded debug library.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "config_callbacks.h"
#include "device_selection.h"
#include "erase_command.h"
#include "export_log.h"
#include "interface_lifecycle.h"
#include "kv/command/support_files.h"
#include "kv/engine/host_interface.h"
#include "kv/engine/target_state.h"
#include "kv/host_services.h"
#include "kv/host_settings.h"
#include "kv/kstring.h"
#include "kv/kvdialogs.h"
#include "kv/session/device_database.h"
#include "kv/session/forwarding.h"
#include "kv/session/session_core.h"
#include "kv/trace_log.h"
#include "session_host_link.h"
#include "session_log_tag.h"
#include "session_record.h"
#include "session_settings.h"

namespace kv::sessionlib {
namespace {

namespace core_ns = kv::session;

constexpr std::string_view kSection = "KVDEBUG";
constexpr std::string_view kDevicesFile = "vesk_devices_arm.ini";
constexpr std::string_view kMakerSubfolder = "Kelvane/";
// The support files sit below the host's folder here, as the shared units find them.
constexpr std::string_view kPluginSubfolder = "dbgplug/";
constexpr std::string_view kDescriptionSubfolder = "supportFiles_ARM/";
constexpr std::string_view kDefaultDevice = "DEFAULT";
constexpr std::uint32_t kFolderQueryApiLevel = 2;
constexpr std::size_t kRecordTailSize = sizeof(vesk_data_struct::field_1214);

// True for whatever stat can reach, folders included.
bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Direct from the INI file: an empty text gives the default, else true when it starts with "1".
bool ini_boolean(const std::string& file, std::string_view section, std::string_view key,
                 bool default_value) {
  ShortStr255 text;
  GET_INI_STRING_REAL(text, file, section, key, "");
  if (text.empty()) return default_value;
  return text.view().front() == '1';
}

std::string ini_string(const std::string& file, std::string_view section, std::string_view key,
                       std::string_view default_value) {
  ShortStr255 text;
  GET_INI_STRING_REAL(text, file, section, key, default_value);
  return text.str();
}

// Builds the session's own callback table from the host's. Logging, slot_1 and the abort request
// go straight to the host, while settings and host link calls go to the session's routines. Slots
// that are not filled stay null from the memset.
void take_over_host_record(callback_struct_type& host) {
  SessionRecord& record = session_record();
  callback_struct_type& own = record.callbacks;
  std::memset(&own, 0, sizeof own);
  own.log_output = host.log_output;
  own.slot_1 = host.slot_1;
  own.write_setting = &CALLBACK_WRITE_CONFIG_DATA;
  own.read_setting = &CALLBACK_READ_CONFIG_DATA;
  // With a host API level below 2 the slot stays null, so users of the table must test it before a
  // call.
  if (session_settings().host_api_level >= kFolderQueryApiLevel) own.get_folder = host.get_folder;
  own.javalink_connected = &connect_to_javalink_service;
  own.javalink_shutdown = &disconnect_from_javalink_service;
  own.javalink_exchange = &session_javalink_transmit;
  own.abort_requested = host.abort_requested;
  own.vesk_data_struct_ptr = &record.state;
  // Every host record has all 15 slots.
  if (record.test_interface) host.vesk_data_struct_ptr = &record.state;
  // The table must be complete by this point, since it is handed to the engine here and the core
  // keeps a pointer to it, not a copy.
  engine::store_host_callbacks(own);
  core_ns::SessionCore& core = core_ns::session_core();
  core.callbacks = &own;
  core.vesk_data = &record.state;
  set_tagged_session(core.session_number);
}

// Gives the folder that all support paths start from: a host folder of "/opt/tool/" leads to
// "/opt/tool/dbgplug/". A missing callback or a null answer counts as an empty host folder.
std::string base_folder(const callback_struct_type& host) {
  const char* folder = host.get_folder != nullptr ? host.get_folder() : nullptr;
  const std::string host_folder = folder != nullptr ? copied_text(folder) : std::string();
  return add_path_delimiter(just_pathname(host_folder)).str() + std::string(kPluginSubfolder);
}

// Prefers the maker's subfolder and uses the base itself only when the devices file is missing
// from the subfolder and present in the base. If it is in neither, the subfolder stands. The
// folders are joined as plain text, so base must end with a slash.
void find_folders(const std::string& base) {
  core_ns::SessionCore& core = core_ns::session_core();
  std::string support = base + std::string(kMakerSubfolder);
  const std::string devices_file(kDevicesFile);
  if (!file_exists(support + devices_file) && file_exists(base + devices_file)) support = base;
  core.support_folder = support;
  core.description_folder = support + std::string(kDescriptionSubfolder);
}

// Decides whether to write a debug log and reads further settings on the way. The argument is the
// default, the devices file can override it either way, and the host's setting can then only
// switch it on: "0" in the file with true from the host gives true. It needs support_folder, so
// find_folders must have run.
bool read_debug_output_settings(bool debug_output) {
  SessionRecord& record = session_record();
  const std::string devices_file = core_ns::session_core().support_folder + std::string(kDevicesFile);
  debug_output = ini_boolean(devices_file, kSection, "DO_DEBUG_OUTPUT", debug_output);
  record.host_link_library = ini_string(devices_file, "GENERAL", "PATHTOCORBADLL", "");
  record.host_link_identifier = host_read_setting("", "GENERAL", "CORBA_IDENTIFIER0", "").str() +
                                host_read_setting("", "GENERAL", "CORBA_IDENTIFIER1", "").str();
  if (!debug_output) debug_output = host_read_setting_boolean("", kSection, "DO_DEBUG_OUTPUT", false);
  record.dependency_check = host_read_setting_boolean("", kSection, "DEPENDENCY_CHECK", false);
  SessionSettings& settings = session_settings();
  // The present value is passed as the default, so a missing setting keeps it.
  settings.project_identifier = host_read_setting("", kSection, "UUID", settings.project_identifier).str();
  return debug_output;
}

// One character tells the sessions apart: session 3 writes "VESK-A8-3.OUT". Remainders 10 to 15
// give the characters ":" to "?", and numbers 16 apart, such as 1 and 17, share a name.
std::string debug_log_file_name(const std::string& base) {
  const std::uint32_t session = core_ns::session_core().session_number;
  return base + "VESK-A8-" + static_cast<char>('0' + session % 16) + ".OUT";
}

// Gives the name as its result and the debug mode through the reference. An empty stored name is
// reported to select_device as no stored device.
std::string selected_device_name(std::uint32_t core_mode, core_ns::current_debug_mode_type& mode) {
  const std::string stored = host_read_setting("", kSection, "CURRENTDEVICE", "").str();
  const DeviceSelection selection = select_device(core_mode, stored, !stored.empty());
  mode = selection.mode;
  return renamed_vendor(selection.name);
}

// The description file's path, or nothing when it is not found.
std::optional<std::string> load_description(const std::string& name) {
  std::optional<std::string> found;
  // The lambda runs when a file is found: it notes the path for the caller and loads the device
  // database from it. If it is not called, found stays empty, which Init_Interface treats as an
  // unknown device.
  command::load_support_file(name, core_ns::session_core().description_folder, [&](const std::string& path) {
    found = path;
    load_device_description_file(path);
  });
  return found;
}

// The description mask with the device name for "*", in lower case.
std::string default_description_file(std::string_view name) {
  std::string file = std::string(name) + ".DDF";
  // The characters go in as unsigned char because tolower is undefined for negative values.
  // "DEFAULT" becomes "default.ddf".
  std::transform(file.begin(), file.end(), file.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return file;
}

// Device number 0 means that the name is not in the loaded database. Then the database is loaded
// again from the default description in the support folder, and name itself is changed, so that
// the caller loads the library for "DEFAULT" as well.
bool fall_back_to_default_device(std::string& name) {
  if (core_ns::find_device_number(name) != 0) return true;
  name = kDefaultDevice;
  core_ns::set_session_device_name(name);
  core_ns::Load_Supported_Devices(core_ns::session_core().support_folder, default_description_file(name),
                                  session_record().dependency_check);
  if (core_ns::find_device_number(name) != 0) return true;
  // Neither the selected device nor the default is known, so the user is told and the start fails.
  hostlink::KVMessageDlg(true,
                         "The eclipse project is missing necessary device information. Terminating debug "
                         "session. KV721143.",
                         hostlink::mtError, {hostlink::mbOK}, 0);
  return false;
}

void mark_record_ready() {
  SessionRecord& record = session_record();
  // The current value serves as the default here, while AUTO_SYNC is on unless the host's settings
  // say otherwise.
  record.erase_without_asking =
      host_read_setting_boolean("", kSection, "ERASE_PROGRAM_WITHOUT_ASKING", record.erase_without_asking);
  record.auto_sync = host_read_setting_boolean("", kSection, "AUTO_SYNC", true);
  record.record_tag = kRecordTag;
  record.api_version = kApiVersion;
  record.core_version = kSessionCoreVersion;
  record.feature_gate = false;
  core_ns::session_core().download_in_progress = false;
  record.ready = true;
  std::memset(record.state.field_1214, 0, kRecordTailSize);
}

void log_flag(std::string_view name, bool value) {
  debug_log(std::string(name) + (value ? "true" : "false"));
}

}  // namespace

// Splits at the last slash and keeps it in the folder, because other paths are made by appending
// to it: "/a/b/x.ddf" gives "/a/b/" and "x.ddf". A path without a slash gives an empty folder.
void load_device_description_file(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  core_ns::Load_Supported_Devices(folder, file, session_record().dependency_check);
  core_ns::session_core().description_folder = folder;
}

// Runs in dependent steps: the host's record first, then the folders, the log, the device and its
// description, and last the debug library. A null record or missing device information returns at
// once, while a failed load or an unreachable target is noted in init_failed and logged before the
// answer. After false, the init_interface export runs the close sequence.
bool Init_Interface(callback_struct_type* host, std::uint32_t core_mode) {
  if (host == nullptr) {
    host_error_writeln("No host callback record given.");
    return false;
  }
  core_ns::SessionCore& core = core_ns::session_core();
  SessionRecord& record = session_record();
  core.init_failed = false;
  record.erase_command = "EM";
  record.unlock_before_erase = false;
  core.closing = false;
  core.core_mode = core_mode;
  record.state.suppress_output = 0;
  // The host's own setting functions are kept here because the table built next holds the
  // session's routines in those two slots.
  record.host_read_setting = host->read_setting;
  record.host_write_setting = host->write_setting;
  take_over_host_record(*host);

  const std::string base = base_folder(*host);
  find_folders(base);
  // An already open log is the default, so it stays in use unless the devices file switches it
  // off.
  if (read_debug_output_settings(debug_log_file_open())) {
    open_debug_log_file(debug_log_file_name(base));
    debug_log("Init_Interface");
  }

  core_ns::current_debug_mode_type mode = core_ns::NONE;
  std::string name = selected_device_name(core_mode, mode);
  core_ns::set_session_device_name(name);
  const std::optional<std::string> description = load_description(name);
  if (!description) {
    hostlink::KVMessageDlg(true, "Unable to find device information. KV34298", hostlink::mtError,
                           {hostlink::mbOK}, 0);
    host_error_writeln("Unable to find device information for " + name + ". KV34298");
    return false;
  }
  // The description file may name its own erase command, with "EM" when it has none. A text that
  // is_erase_command_line does not accept is replaced by the default, so later code finds a usable
  // command in the record.
  record.erase_command = ini_string(*description, "RUNCONTROL", "ERASEDEFAULTCOMMAND", "EM");
  if (!is_erase_command_line(record.erase_command)) record.erase_command = kDefaultEraseCommand;
  init_session_state_record();
  if (!fall_back_to_default_device(name)) return false;
  mark_record_ready();

  // Does not return on failure, so that the flags below still reach the log.
  if (!core_ns::Do_Load_Library(name, mode)) core.init_failed = true;
  // In a mode other than NONE, a library without a bound init_interface leaves the session with no
  // device, which is number 0.
  if (!core.debug.init_interface.bound() && mode != core_ns::NONE) core.Current_device_number = 0;
  if (!core.init_failed) {
    // Asked only after a successful load, as the query goes to the debug library. A library that
    // loads but finds no target or no debug interface still counts as a failed start.
    const std::uint32_t state = core_ns::forward_get_target_state();
    if (state == engine::tgt_NotConnected || state == engine::tgt_DebugInterfaceNotDetected)
      core.init_failed = true;
  }
  log_flag("init_failed := ", core.init_failed);
  log_flag("pre result := ", true);
  const bool result = !core.init_failed;
  log_flag("result := ", result);
  return result;
}

}  // namespace kv::sessionlib
