// The folders and files that probe images may be taken from: the same rules
// as for the libraries of the support folder.
#include <optional>
#include <string>

#include "kv/probe/probe_contact.h"
#include "kv/trusted_path.h"

namespace kv::probe {

std::optional<std::string> trusted_firmware_folder(const std::string& folder, std::string& why) {
  // A relative folder would let the current directory decide what is flashed.
  if (folder.empty() || folder.front() != '/') {
    why = folder + " is no absolute path";
    return std::nullopt;
  }
  std::optional<std::string> resolved = resolve_trusted_folder(folder, why);
  if (resolved && resolved->back() != '/') resolved->push_back('/');
  return resolved;
}

bool firmware_file_is_trusted(const std::string& path) {
  std::string why;
  return trusted_file(path, why);
}

}  // namespace kv::probe
