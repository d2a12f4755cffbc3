// The session's device database: CPU types, their families and devices, and
// the flat list of every device in load order (device numbers count from 1
// and index it). A load always starts from an empty database and enters one
// CPU type "ARM" with one family "family" holding the session's current
// device, so the database holds at most the device loaded last.
//
// Runs under the session library's API lock; nothing else guards it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/session/device_record.h"
#include "kv/short_str.h"

namespace kv::session {

struct FamilyEntry {
  ShortStr50 name;
  std::vector<DeviceRecord*> devices;  // 1-based device i is devices[i - 1]; owned by the database
  std::int32_t menu_handle = 0;
};

struct CpuTypeEntry {
  ShortStr50 name;
  ShortStr50 second_name;
  std::vector<FamilyEntry> families;
  std::int32_t menu_handle = 0;
};

// The device the session selected (settings key CURRENTDEVICE); the loader
// reads its entry.
void set_session_device_name(std::string_view name);
const ShortStr255& session_device_name();

// Reads the session device's entry from folder + file name (joined as they
// are: the folder ends with "/"), optionally checks the files it names, and
// enters it. False when the file is missing, the device name is blank or
// the file cannot be read; the host gets the line that says which.
bool Load_Supported_Devices(std::string_view folder, std::string_view file_name, bool check_dependencies);
// Releases every record; no CPU types and no devices remain.
void Free_Supported_Devices();

const std::vector<CpuTypeEntry>& cpu_types();
std::int32_t device_count();
// The device of that number (from 1), or nullptr.
DeviceRecord* device_by_number(std::int32_t number);

}  // namespace kv::session
