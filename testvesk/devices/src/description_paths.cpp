/*
 * Turns a name from a description file into a resolved path, or into nothing if it leaves the
 * folder. The text is tested first, then the resolved paths are compared, because a link can lead
 * outside without any ".." in the name.
 */
#include "kv/session/description_paths.h"

#include <climits>
#include <cstdlib>

#include "kv/host_services.h"
#include "kv/kstring.h"

namespace kv::session {
namespace {

// Compares whole components: "a/../b" is refused, "a..b" is not.
bool climbs_out(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find(kPathDelimiter, start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  // realpath fails for a path that does not exist, which gives nothing here.
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

}  // namespace

std::optional<std::string> file_inside_folder(std::string_view folder, std::string_view name) {
  const std::string file = trim_string(name);
  if (file.empty() || file.front() == kPathDelimiter || climbs_out(file) || folder.empty())
    return std::nullopt;
  std::string base(folder);
  if (base.back() != kPathDelimiter) base += kPathDelimiter;
  if (!valid_file_exists(base + file)) return std::nullopt;
  const std::optional<std::string> real_folder = resolved(base);
  const std::optional<std::string> real_file = resolved(base + file);
  if (!real_folder || !real_file) return std::nullopt;
  // The closing delimiter keeps folder "/opt/dev" from matching "/opt/dev2/x"; the root already
  // ends with one.
  const std::string inside = *real_folder == "/" ? *real_folder : *real_folder + kPathDelimiter;
  if (!real_file->starts_with(inside)) return std::nullopt;
  return real_file;
}

}  // namespace kv::session
