// File tests of the readers.
#pragma once

#include <string>

namespace kv::load::detail {

// An existing regular file (links followed).
bool regular_file_exists(const std::string& path);
// A load file name: an existing regular file whose name holds neither "*"
// nor "?".
bool usable_load_file_name(const std::string& name);

}  // namespace kv::load::detail
