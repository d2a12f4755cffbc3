// Reading one device entry from its section of a device description file.
// Every key is optional: a missing key gives its default, a text that is no
// number gives 0, and a count outside its range gives what the record holds
// (the value modulo one more than the capacity; a negative count gives 0).
#pragma once

#include <string>
#include <string_view>

#include "kv/ini_file.h"
#include "kv/session/device_record.h"

namespace kv::session {

// The text without surrounding blanks; a non-empty name without an
// extension gets ".so". A name whose text after its last "." holds no "/"
// has an extension.
std::string Library_File_Name(std::string_view text);

// Fills the record (cleared first) for the device `device_name` from `file`:
// its section, or the one its SIMULATIONVERIFY key names, whose name becomes
// the record's name (the requested name keeps `device_name`). `path` is
// stored as the source file. Every library field gets the "eclipse_" prefix.
void read_device_entry(const IniFile& file, std::string_view path, std::string_view device_name,
                       DeviceRecord& record);

}  // namespace kv::session
