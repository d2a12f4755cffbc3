// The optional check that the files a device entry names are there.
#pragma once

#include <string_view>

#include "kv/session/device_record.h"

namespace kv::session {

// Shows one information message per failed test and goes on; the entry is
// used whatever it finds. Files are looked for inside `folder`.
void check_dependencies(const DeviceRecord& record, std::string_view folder);

}  // namespace kv::session
