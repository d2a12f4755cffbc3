#pragma once

#include <string_view>

#include "kv/host_records.h"

namespace kv::session {

// Reads them for the device of that name into the record.
void read_library_load_settings(vesk_data_struct& state, std::string_view device);

}  // namespace kv::session
