// Starting and closing the session's interface: the routines behind
// init_interface and close_interface.
#pragma once

#include <cstdint>
#include <string>

#include "kv/host_records.h"

namespace kv::sessionlib {

// Takes over the host's record, finds the folders and the device, prepares
// the session's records and loads the debug library. False for a nil
// record, an unknown device or a failed load.
bool Init_Interface(callback_struct_type* host, std::uint32_t core_mode);
// Unloads the libraries and stores the device and mode in the host's
// settings; always true.
bool Close_Interface();
// The close sequence behind close_interface and a failed init_interface.
bool INTERNAL_DPR_CLOSE_INTERFACE();

// The loader that load_support_file calls with a description file's path:
// the device database is read from it and its folder becomes the description folder.
void load_device_description_file(const std::string& path);

}  // namespace kv::sessionlib
