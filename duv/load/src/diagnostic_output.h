// The front end's diagnostic files: the load log and the object dump.
#pragma once

#include <string_view>

#include "kv/diagnostic_file.h"

namespace kv::load::detail {

// Opens `name` in `preferred` or, when that folder is open to others, in the
// user's private diagnostic folder, and says on the status output where the
// file went in that case or that it could not be written.
bool open_diagnostic_file(DiagnosticFile& file, std::string_view preferred, std::string_view name);

}  // namespace kv::load::detail
