/*
 * Finds device description files and keeps the list of known devices. Paths and folder scans are
 * delegated to the command library; this code adds the vendor renaming, the existence check and a
 * list that is scanned on first use and then kept.
 */
#include "kv/gdbserver/support_files.h"

#include "kv/command/support_files.h"
#include "kv/gdbserver/program_folder.h"
#include "kv/gdbserver/target_settings.h"
#include "kv/host_services.h"
#include "kv/kstring.h"
#include "kv/unit_state.h"

namespace kv::gdbserver {
namespace {

constexpr std::string_view kRenamedVendorMark = "SOVREK";
constexpr std::string_view kRenamedVendorFolder = "Brovik";

struct SupportFilesState {
  // Empty until the first scan, which keeps "not scanned yet" apart from a scan that found no
  // devices.
  std::optional<std::vector<std::string>> devices;
};

SupportFilesState& state() {
  static UnitState<SupportFilesState> s;
  return *s;
}

}  // namespace

std::string find_support_folder(std::string folder) {
  return command::resolve_support_folder(std::move(folder));
}

std::vector<std::string> scan_device_list(std::string folder) {
  return command::list_device_description_files(std::move(folder));
}

std::optional<std::string> device_description_path(std::string_view device_name, std::string_view folder) {
  const std::size_t first = device_name.find('_');
  // The renaming needs both an underscore and the old mark somewhere in the name, in any case.
  // Everything before the first underscore is then replaced: "Sovrek_A_1" becomes "Brovik_A_1".
  if (first == std::string_view::npos ||
      upper_case(device_name).find(kRenamedVendorMark) == std::string::npos)
    return command::support_file_path(device_name, folder);
  const std::string renamed = std::string(kRenamedVendorFolder) + std::string(device_name.substr(first));
  return command::support_file_path(renamed, folder);
}

bool find_device_description(std::string_view device_name, std::string folder,
                             const std::function<void(const std::string&)>& found) {
  const std::optional<std::string> path =
      device_description_path(device_name, find_support_folder(std::move(folder)));
  // The callback runs only for a file that exists, so on false the caller's own value stays as it
  // was.
  if (!path || !valid_file_exists(*path)) return false;
  found(*path);
  return true;
}

void scan_program_device_list(const std::string& folder) {
  state().devices = scan_device_list(folder + kSupportFilesSubfolder);
}

// The reference points into the stored list; a later scan_program_device_list replaces the
// contents behind it.
const std::vector<std::string>& device_list() {
  if (!state().devices) scan_program_device_list(program_folder());
  return *state().devices;
}

std::optional<std::string> device_list_entry(std::string_view name) {
  const std::string wanted = upper_case(name);
  // Returns the list's own spelling, not the caller's, so later lookups use the exact entry.
  for (const std::string& entry : device_list())
    if (upper_case(entry) == wanted) return entry;
  return std::nullopt;
}

}  // namespace kv::gdbserver
