#include "file_checks.h"

#include <sys/stat.h>

namespace kv::load::detail {

bool regular_file_exists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kv::load::detail
