// Writing a whole file so that a crash never leaves it half written.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace kv {

// Writes `contents` to a new file beside `path` with the permission bits
// `mode`, flushes it to the disk and renames it over `path`. On failure the
// old file is untouched and no temporary file stays behind.
bool replace_file_contents(const std::string& path, std::string_view contents, mode_t mode);

}  // namespace kv
