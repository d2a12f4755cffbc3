// File tests of the readers.
#pragma once

#include <string>

namespace kv::load::detail {

// An existing regular file (links followed).
bool regular_file_exists(const std::string& path);

}  // namespace kv::load::detail
