// Load_Supported_Devices and the database it fills.
#include "kv/session/device_database.h"

#include <memory>
#include <string>

#include "dependency_check.h"
#include "kv/host_services.h"
#include "kv/ini_file.h"
#include "kv/session/device_entry.h"
#include "kv/trace_log.h"
#include "kv/unit_state.h"

namespace kv::session {
namespace {

constexpr std::string_view kCpuTypeName = "ARM";
constexpr std::string_view kFamilyName = "family";

// The records vector owns the devices; flat_list and the families hold plain pointers to them.
// Each record has its own allocation, so those pointers stay valid when a vector grows.
struct Database {
  ShortStr255 session_device_name;
  std::vector<CpuTypeEntry> cpu_types;
  std::vector<DeviceRecord*> flat_list;
  // Every record allocated since the last free, also one that never reached the flat list.
  std::vector<std::unique_ptr<DeviceRecord>> records;
};

Database& database() {
  // Built on the first call, so use from another file's start-up code does not depend on
  // initialization order.
  static UnitState<Database> s;
  return *s;
}

void log_line(std::string_view label, std::string_view value) {
  if (debug_log_active()) debug_log(std::string(label) + std::string(value));
}

// A failed read of an existing file: the host hears it, the trace says why.
bool report_read_failure(const std::string& path, std::string_view why) {
  host_status_writeln("Exception occured while reading from INI File");
  log_line("Load_Supported_Devices : " + path + " : ", why);
  return false;
}

// Expects the empty database that Load_Supported_Devices prepares, since it appends its CPU type
// without looking for an existing one. The file is loaded before anything is entered, so a read
// failure leaves the database empty.
bool load_entry(std::string_view folder, const std::string& path, bool check) {
  Database& db = database();
  IniLoadError error = IniLoadError::none;
  std::optional<IniFile> file = IniFile::load(path, &error);
  if (!file) return report_read_failure(path, ini_load_error_text(error));

  log_line("temp_cpus=", "1");
  log_line("Number of CPUs is ", "1");
  CpuTypeEntry& cpu = db.cpu_types.emplace_back();
  cpu.name = kCpuTypeName;
  log_line("CPU : ", cpu.name.view());
  FamilyEntry& family = cpu.families.emplace_back();
  family.name = kFamilyName;
  log_line("Family = ", family.name.view());

  // Ownership is settled before the record is filled, so an exception later on leaks nothing; the
  // next free releases it.
  DeviceRecord* record = db.records.emplace_back(std::make_unique<DeviceRecord>()).get();
  *record = DeviceRecord{};
  family.devices.push_back(record);
  assign(record->name, db.session_device_name.view());
  // On this path the record stays in the family but not in flat_list, so device_count() gives 0
  // although cpu_types() has an entry.
  if (db.session_device_name.empty()) {
    host_error_writeln("VESK_DEVICES.INI: Devicename is blank.");
    log_line("i=", "1");
    log_line("j=", "1");
    log_line("k=", "1");
    return false;
  }
  log_line("Device = ", text_of(record->name));

  read_device_entry(*file, path, db.session_device_name.view(), *record);
  // Set after read_device_entry, which zeroes the whole record. The size is taken before the push,
  // so the first device gets number 1 and sits at element 0.
  record->device_number = static_cast<std::int32_t>(db.flat_list.size() + 1);
  if (check) check_dependencies(*record, folder);
  db.flat_list.push_back(record);
  return true;
}

}  // namespace

void set_session_device_name(std::string_view name) { database().session_device_name = name; }
const ShortStr255& session_device_name() { return database().session_device_name; }

bool Load_Supported_Devices(std::string_view folder, std::string_view file_name, bool check_dependencies) {
  DebugLogScope scope("Load_Supported_Devices (Internal)");
  // Runs before the file test, so a failed load also drops the previous device, and pointers to it
  // become invalid. The session device name is kept.
  Free_Supported_Devices();
  const std::string path = std::string(folder) + std::string(file_name);
  if (!valid_file_exists(path)) {
    host_error_writeln("VESK configuration file not found.(" + path + ")");
    return false;
  }
  // Exceptions end here and become a false result with a message to the host.
  try {
    return load_entry(folder, path, check_dependencies);
  } catch (const std::exception& e) {
    return report_read_failure(path, e.what());
  } catch (...) {
    return report_read_failure(path, "unknown exception");
  }
}

void Free_Supported_Devices() {
  Database& db = database();
  // The lists of plain pointers are emptied before the records they point to are destroyed.
  db.flat_list.clear();
  db.cpu_types.clear();
  db.records.clear();
}

const std::vector<CpuTypeEntry>& cpu_types() { return database().cpu_types; }

std::int32_t device_count() { return static_cast<std::int32_t>(database().flat_list.size()); }

DeviceRecord* device_by_number(std::int32_t number) {
  const std::vector<DeviceRecord*>& list = database().flat_list;
  // With one device loaded, 1 gives element 0, while 0, 2 and negative numbers give nullptr. The
  // test for less than 1 comes first because the cast would turn a negative number into a huge
  // one.
  if (number < 1 || static_cast<std::size_t>(number) > list.size()) return nullptr;
  return list[static_cast<std::size_t>(number) - 1];
}

}  // namespace kv::session
