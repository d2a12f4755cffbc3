/*
 * Answers false for an empty name, a folder or a path that stat cannot reach, and for load names
 * with wildcards.
 */
#include "file_checks.h"

#include <sys/stat.h>

namespace kv::load::detail {

bool regular_file_exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool usable_load_file_name(const std::string& name) {
  return name.find_first_of("*?") == std::string::npos && regular_file_exists(name);
}

}  // namespace kv::load::detail
