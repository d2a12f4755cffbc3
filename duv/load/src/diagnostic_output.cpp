#include "diagnostic_output.h"

#include <string>

#include "kv/host_services.h"

namespace kv::load::detail {

bool open_diagnostic_file(DiagnosticFile& file, std::string_view preferred, std::string_view name) {
  const std::string folder = diagnostic_folder(preferred);
  if (!file.open(folder, name)) {
    write_status_line("The diagnostic file " + std::string(name) + " could not be written.");
    return false;
  }
  std::string wanted(preferred);
  if (!wanted.empty() && wanted.back() != '/') wanted += '/';
  if (folder != wanted)
    write_status_line("Diagnostic file " + file.path() + " (" + std::string(preferred) +
                      " is not a folder of this user closed to others).");
  return true;
}

}  // namespace kv::load::detail
